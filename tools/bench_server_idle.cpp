// Benchmark: CPU of the real main window in server mode while nobody asks (the server switch
// blinking, the presence going out once a second), against a Prosody of its own, beside a
// minimal Qt Widgets window (tools/minimal_window) sitting idle over the same stretch.
// Usage: bench_server_idle [SECONDS]   (default 60; needs a display: DISPLAY=:96 or xvfb-run)
#include "app/tform1.h"
#include "dashboard/card.h"
#include "dialogs/tform2.h"
#include "dialogs/tform3.h"
#include "dialogs/tform4.h"
#include "dialogs/tfrxmpplogin.h"
#include "platform/widgets/tpanel.h"
#include "xmpp/xmpp.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>
#include <ctime>
#include <unistd.h>

#ifndef KIVOTEC_SOURCE_DIR
#error "KIVOTEC_SOURCE_DIR must name the source tree"
#endif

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

bool Wait(const std::function<bool()>& done, int msecs)
{
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > msecs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    }
    return true;
}

QString ReadLine(QProcess& p, const QByteArray& prefix)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < 30000) {
        while (p.canReadLine()) {
            const QByteArray line = p.readLine().trimmed();
            if (line.startsWith(prefix))
                return QString::fromLocal8Bit(line.mid(prefix.size()));
        }
        if (!p.waitForReadyRead(1000) && p.state() == QProcess::NotRunning && !p.canReadLine())
            break;
    }
    return QString();
}

}

int main(int argc, char* argv[])
{
    qputenv("KIVOTEC_NO_KEYRING", "1");
    QApplication app(argc, argv);
    const int seconds = argc > 1 ? std::max(2, atoi(argv[1])) : 60;
    const QString tools = QCoreApplication::applicationDirPath();
    const QString scripts = QStringLiteral(KIVOTEC_SOURCE_DIR "/scripts");

    QTemporaryDir dir;
    QDir(dir.path()).mkdir(QStringLiteral("xmpp"));
    QDir::setCurrent(dir.path());

    QProcess sim;
    sim.start(tools + QStringLiteral("/board-sim/board-sim"),
        { QStringLiteral("--frozen"), QStringLiteral("--exit-with-parent") });
    const QString port = sim.waitForStarted() ? ReadLine(sim, "/") : QString();
    if (port.isEmpty()) {
        std::fprintf(stderr, "board-sim did not start\n");
        return 1;
    }
    const QString path = QLatin1Char('/') + port;

    QProcess server;
    server.start(scripts + QStringLiteral("/xmpp-server.sh"),
        { QStringLiteral("start"), dir.path() + QStringLiteral("/xmpp"), QStringLiteral("notls") });
    const QString xmppPort = ReadLine(server, "port=");
    if (xmppPort.isEmpty()) {
        std::fprintf(stderr, "the XMPP server did not start\n");
        return 1;
    }

    QProcess demo;
    demo.start(scripts + QStringLiteral("/make-demo-folder.sh"), { dir.path(), path });
    demo.waitForFinished(30000);
    QFile config(QStringLiteral("Konfiguracja.ini"));
    if (!config.open(QIODevice::WriteOnly)
        || config.write("[XMPP]\r\nusername=alice\r\nserver=localhost\r\nport="
               + xmppPort.toLatin1() + "\r\nrequire_tls=0\r\n")
            < 0)
        return 1;
    config.close();

    int result = 0;
    {
        XMPP client;
        Card dashboard;
        TForm1 form(client, dashboard);
        TFrXMPPLogin login(&form);
        form.FrXMPPLogin = &login;
        TForm2 form2(&form);
        form.Form2 = &form2;
        TForm3 form3(&form);
        form.Form3 = &form3;
        TForm4 form4(dashboard.GbxList, &form);
        form.Form4 = &form4;
        client.Password = QStringLiteral("alice-secret");
        form.show();

        form.SerialModeClick();
        form.PlServerClick();
        if (!Wait([&] { return form.Timer2->isActive(); }, 30000)) {
            std::fprintf(stderr, "server mode did not start\n");
            return 1;
        }

        QProcess minimal;
        minimal.start(tools + QStringLiteral("/minimal_window"));
        minimal.waitForStarted();
        // Both settle (the roster, the first paints) before the stretch measured.
        Wait([] { return false; }, 2000);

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
        std::printf(
            "  minimal window : %.1f ms CPU, %.4f %% of a core\n", minimalCpu, minimalShare);
        if (minimalCpu > 0)
            std::printf("  ratio          : %.1f x\n", cpu / minimalCpu);
        if (blinks == 0)
            result = 1;
        form.MnDisconnectClick();
    }

    QProcess::execute(scripts + QStringLiteral("/xmpp-server.sh"),
        { QStringLiteral("stop"), dir.path() + QStringLiteral("/xmpp") });
    sim.terminate();
    sim.waitForFinished();
    return result;
}
