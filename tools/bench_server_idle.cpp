// Benchmark: CPU of the real main window in server mode while nobody asks (the server switch
// blinking, the presence going out once a second), against a Prosody of its own, beside a
// minimal Qt Widgets window (tools/minimal_window) sitting idle over the same stretch.
// Usage: bench_server_idle [SECONDS [XMPP-PORT]]   (default 60 s and a free port; needs a
// display: DISPLAY=:96 or xvfb-run)
// What the session drives, named here too: the benchmarks link what their sources include.
#include "app/tform1.h"
#include "dashboard/card.h"
#include "dialogs/tform2.h"
#include "dialogs/tform3.h"
#include "dialogs/tform4.h"
#include "dialogs/tfrxmpplogin.h"
#include "tools/server_session.h"
#include "xmpp/xmpp.h"

#include <QApplication>
#include <QFile>
#include <QProcess>
#include <QTimer>
#include <cstdio>
#include <ctime>
#include <unistd.h>

namespace {

double CpuMs()
{
    timespec ts;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
}

// User and system time of another process, from /proc.
double ChildCpuMs(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray line = stat.readAll();
    // Fields after the command's closing parenthesis; utime and stime are the 12th and 13th.
    const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
    if (fields.size() < 13)
        return -1;
    return double(fields[11].toLongLong() + fields[12].toLongLong()) * 1000.0
        / double(sysconf(_SC_CLK_TCK));
}

}

int main(int argc, char* argv[])
{
    qputenv("KIVOTEC_NO_KEYRING", "1");
    QApplication app(argc, argv);
    const int seconds = argc > 1 ? std::max(2, atoi(argv[1])) : 60;
    const QString tools = QCoreApplication::applicationDirPath();

    int result = 0;
    {
        ServerSession session(argc > 2 ? QString::fromLocal8Bit(argv[2]) : QString());
        if (*session.Error()) {
            std::fprintf(stderr, "%s\n", session.Error());
            return 1;
        }
        TForm1& form = *session.form;

        QProcess minimal;
        minimal.start(tools + QStringLiteral("/minimal_window"));
        minimal.waitForStarted();
        // Both settle (the roster, the first paints) before the stretch measured.
        WaitFor([] { return false; }, 2000);

        int blinks = 0;
        QObject::connect(form.Timer2, &QTimer::timeout, &form, [&] { ++blinks; });
        const double minimalStart = ChildCpuMs(minimal.processId());
        const double start = CpuMs();
        QTimer::singleShot(seconds * 1000, &app, &QApplication::quit);
        app.exec();
        const double cpu = CpuMs() - start;
        const double minimalCpu = ChildCpuMs(minimal.processId()) - minimalStart;
        minimal.kill();
        minimal.waitForFinished();

        const double share = cpu / (seconds * 10.0);
        const double minimalShare = minimalCpu / (seconds * 10.0);
        std::printf("%d s in server mode, nobody asking, %d blinks\n", seconds, blinks);
        std::printf("  Kivotec        : %.1f ms CPU, %.4f %% of a core, %.3f ms a blink\n", cpu,
            share, blinks ? cpu / blinks : 0.0);
        std::printf("                   %.1f ms CPU a minute\n", cpu * 60.0 / seconds);
        std::printf(
            "  minimal window : %.1f ms CPU, %.4f %% of a core\n", minimalCpu, minimalShare);
        if (minimalCpu > 0)
            std::printf("  ratio          : %.1f x\n", cpu / minimalCpu);
        if (blinks == 0)
            result = 1;
    }
    return result;
}
