// SPDX-License-Identifier: GPL-3.0-or-later
// Benchmark: the real window (offscreen unless a display is set) when a board answers the demo's
// first chart button with far too much: lines without end at the pseudo-terminal's full speed,
// the same at a 9600-baud line's pace, and 1 MB of lines; each beside the same press answered
// with the board's ordinary twelve lines, in the same run. For each: the longest freeze of the
// event loop (the largest gap between ticks of a 5 ms timer) from the press to SECONDS later, while
// the window polls on and the board keeps sending, and the peak resident memory over that time
// above what the window held idle just before.
// Usage: bench_board_flood [SECONDS]   (default 10)
#include "app/tform1.h"
#include "app/window_set.h"
#include "charts/tfrchart.h"
#include "platform/com_port.h"
#include "platform/widgets/message_box.h"
#include "tools/bench_support.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <chrono>
#include <cstdio>

namespace {

long StatusKiB(const char* field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith(field))
            return line.mid(int(qstrlen(field))).trimmed().split(' ').first().toLong();
    }
    return -1;
}

// The peak so far forgotten (Linux 4.0 and later): VmHWM starts again from now.
bool ResetPeak()
{
    QFile refs(QStringLiteral("/proc/self/clear_refs"));
    return refs.open(QIODevice::WriteOnly) && refs.write("5") == 1;
}

struct Result
{
    double freezeMs = -1;
    long idleKiB = -1;
    long peakKiB = -1;
    QStringList boxes;
};

// One window on one board: the press, then seconds of polling.
bool Measure(const QString& simProgram, const QStringList& simArgs, int seconds, Result& r)
{
    bench::Sim sim;
    if (!sim.Start(simProgram, QStringList { QStringLiteral("--frozen") } + simArgs))
        return false;
    QTemporaryDir dir;
    if (QProcess::execute(QStringLiteral(KIVOTEC_SOURCE_DIR "/scripts/make-demo-folder.sh"),
            { dir.path(), sim.path })
        != 0)
        return false;
    const QString previous = QDir::currentPath();
    QDir::setCurrent(dir.path());
    bool ok = false;
    {
        MessageBoxRecorder boxes;
        WindowSet windows;
        TForm1& form = *windows.form;
        TFrChart& chartWindow = *windows.frChart;
        // A chart that opens is closed at once; only the wait before it counts.
        QTimer closer;
        QObject::connect(&closer, &QTimer::timeout, &chartWindow, [&chartWindow] {
            if (chartWindow.isVisible())
                chartWindow.done(0);
        });
        closer.start(20);
        form.SerialMode->trigger();
        auto* button = form.findChild<QPushButton*>(QStringLiteral("btn1hchart0"));
        // Three polls of the dashboard first: the window as it idles along with its board.
        ok = button
            && bench::Wait(
                [button] { return button->isEnabled(); }, 10000, QEventLoop::AllEvents, 10);
        bench::Wait([] { return false; }, 3000, QEventLoop::AllEvents, 10);
        r.idleKiB = StatusKiB("VmRSS:");
        ok = ok && ResetPeak();

        std::chrono::steady_clock::time_point last = std::chrono::steady_clock::now();
        double longest = 0;
        QTimer ticker;
        ticker.setTimerType(Qt::PreciseTimer);
        QObject::connect(&ticker, &QTimer::timeout, [&] {
            const auto now = std::chrono::steady_clock::now();
            longest = std::max(longest, bench::Ms(now - last));
            last = now;
        });
        ticker.start(5);
        // Pressed from the event loop, as a click is.
        QTimer::singleShot(0, button, [button] { button->click(); });
        bench::Wait([] { return false; }, seconds * 1000, QEventLoop::AllEvents, 5);
        ticker.stop();
        r.freezeMs = longest;
        r.peakKiB = StatusKiB("VmHWM:");
        r.boxes = boxes.Texts();
        form.close();
    }
    QDir::setCurrent(previous);
    return ok;
}

}

int main(int argc, char** argv)
{
    qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& text) {
        if (!text.contains(QLatin1String("does not support raise"))
            && !text.contains(QLatin1String("propagateSizeHints")))
            std::fprintf(stderr, "%s%s\n", type == QtDebugMsg ? "" : "warning: ", qPrintable(text));
    });
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("KIVOTEC_NO_KEYRING", "1");
    QApplication app(argc, argv);
    const int seconds = argc > 1 ? std::max(4, std::atoi(argv[1])) : 10;
    const QString simProgram
        = QCoreApplication::applicationDirPath() + QStringLiteral("/board-sim/board-sim");

    struct Row
    {
        const char* name;
        QStringList args;
    };
    const Row rows[] = {
        { "ordinary answer (12 lines)", {} },
        { "lines without end, full speed", { "--endless-log" } },
        { "lines without end, 9600 baud", { "--endless-log", "--rate", "960" } },
        { "1 MB of lines, full speed", { "--log-lines", "90000" } },
    };
    std::printf("the window pressing the demo's first chart button, then polling on for %d s; "
                "freeze: the longest gap of its event loop; memory: peak above idle\n",
        seconds);
    Result baseline;
    for (const Row& row : rows) {
        Result r;
        if (!Measure(simProgram, row.args, seconds, r)) {
            std::fprintf(stderr, "%s: the window or the board did not come up\n", row.name);
            return 1;
        }
        if (baseline.freezeMs < 0)
            baseline = r;
        std::printf("%-32s freeze %7.0f ms (%5.2f x the ordinary press; goal <= 3000)   memory "
                    "+%6.1f MiB over idle %6.1f MiB (goal < 10)   box: %s\n",
            row.name, r.freezeMs, r.freezeMs / baseline.freezeMs,
            double(r.peakKiB - r.idleKiB) / 1024.0, double(r.idleKiB) / 1024.0,
            r.boxes.isEmpty() ? "none" : qPrintable(r.boxes.join(QStringLiteral(" | "))));
    }
    return 0;
}
