// SPDX-License-Identifier: GPL-3.0-or-later
// Benchmark: CPU of the real main window in server mode while nobody asks (the server switch
// blinking, the presence going out once a second), against a Prosody of its own, beside a
// minimal Qt Widgets window (tools/minimal_window) sitting idle over the same stretch and one
// woken as often as the switch blinks (tools/ticking_window), the floor of any blink.
// Usage: bench_server_idle [SECONDS [XMPP-PORT]]   (default 60 s and a free port; needs a
// display: DISPLAY=:96 or xvfb-run)
#include "app/tform1.h"
#include "tools/bench_support.h"
#include "tools/server_session.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTimer>
#include <cstdio>
#include <ctime>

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
        QProcess ticking;
        ticking.start(tools + QStringLiteral("/ticking_window"));
        ticking.waitForStarted();
        // Both settle (the roster, the first paints) before the stretch measured.
        bench::Wait([] { return false; }, 2000);

        int blinks = 0;
        QObject::connect(form.Timer2, &QTimer::timeout, &form, [&] { ++blinks; });
        const double minimalStart = bench::ChildCpuMs(minimal.processId());
        const double tickingStart = bench::ChildCpuMs(ticking.processId());
        const double start = bench::CpuMs();
        QTimer::singleShot(seconds * 1000, &app, &QApplication::quit);
        app.exec();
        const double cpu = bench::CpuMs() - start;
        const double minimalCpu = bench::ChildCpuMs(minimal.processId()) - minimalStart;
        const double tickingCpu = bench::ChildCpuMs(ticking.processId()) - tickingStart;
        for (QProcess* p : { &minimal, &ticking }) {
            p->kill();
            p->waitForFinished();
        }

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
        std::printf("  ticking window : %.1f ms CPU, %.4f %% of a core (a minimal window woken "
                    "every 500 ms)\n",
            tickingCpu, tickingCpu / (seconds * 10.0));
        if (tickingCpu > 0)
            std::printf("  ratio          : %.1f x\n", cpu / tickingCpu);
        if (blinks == 0)
            result = 1;
    }
    return result;
}
