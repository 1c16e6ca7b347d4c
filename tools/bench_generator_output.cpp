// SPDX-License-Identifier: GPL-3.0-or-later
// Benchmark: a chart button's press whose generator writes 100 MB to its error output, failing
// and succeeding, beside the same press with a generator that writes nothing, in turns in the
// same run. For each: the peak resident memory above what the process held idle just before the
// press, the longest the window went unserved (the largest gap between the ticks of a 5 ms timer
// from the press to its end; against the same timer's longest gap with nothing to do), the
// press's whole time and the length of the warning box's text.
// Usage: bench_generator_output [ROUNDS]   (default 3; QT_QPA_PLATFORM=offscreen without a
// display)
#include "charts/chart_command.h"
#include "charts/tfrchart.h"
#include "dashboard/chart_press.h"
#include "platform/widgets/message_box.h"
#include "tools/bench_support.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QTimer>
#include <QWidget>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

struct Host : ChartHost
{
    void StopPolling() override { }
    void StartPolling() override { }
    bool LogRequest(const QString&, QString& reply, bool&) override
    {
        reply = QStringLiteral("LOG\n12:00 21.5\n12:05 21.6\nOK\n");
        return true;
    }
};

struct Kind
{
    const char* name;
    QByteArray body;
};

struct Figures
{
    std::vector<double> peakMb, freezeMs, pressMs, boxChars;
};

void WriteGenerator(const QByteArray& body)
{
    QFile file(QStringLiteral("charts/php/php"));
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write("#!/bin/sh\n" + body + "\n");
    file.close();
    file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

}

int main(int argc, char** argv)
{
    bench::WindowsWithoutDisplay();
    QApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    const qint64 self = QCoreApplication::applicationPid();

    QTemporaryDir dir;
    QDir::setCurrent(dir.path());
    QDir().mkpath(QStringLiteral("charts/php"));
    QFile::copy(
        QStringLiteral(KIVOTEC_SOURCE_DIR "/charts/chart.php"), QStringLiteral("charts/chart.php"));
    QImage picture(954, 331, QImage::Format_RGB32);
    picture.fill(Qt::darkCyan);
    if (!picture.save(QStringLiteral("picture.jpg")))
        return bench::Fail("bench_generator_output", "cannot write the picture");

    // The main window the user looks at, and the chart window of the press.
    QWidget mainWindow;
    mainWindow.resize(400, 300);
    mainWindow.show();
    TFrChart chart(&mainWindow);
    int boxChars = 0;
    SetMessageBoxHook([&boxChars](const MessageBoxRecord& r) {
        boxChars = int(r.text.size());
        return MbAnswer::Ok;
    });
    // The chart window closes as soon as it shows.
    QTimer closer;
    closer.setInterval(1);
    QObject::connect(&closer, &QTimer::timeout, &chart, [&chart] {
        if (chart.isVisible())
            chart.done(0);
    });
    closer.start();

    Clock::time_point lastTick;
    double longestGap = 0;
    QTimer ticker;
    ticker.setInterval(5);
    ticker.setTimerType(Qt::PreciseTimer);
    QObject::connect(&ticker, &QTimer::timeout, &mainWindow, [&] {
        const Clock::time_point now = Clock::now();
        longestGap = std::max(longestGap, bench::Ms(now - lastTick));
        lastTick = now;
        mainWindow.update();
    });

    // The event loop's own gaps with nothing to do, over about as long as the slowest press.
    ticker.start();
    lastTick = Clock::now();
    bench::Wait([] { return false; }, 300);
    ticker.stop();
    const double idleGap = longestGap;

    const std::vector<Kind> kinds = {
        { "quiet, failing", "exit 3" },
        { "100 MB to stderr, failing", "head -c 100000000 /dev/zero | tr '\\0' x >&2\nexit 3" },
        { "quiet, succeeding", "cp picture.jpg charts/chart.jpg" },
        { "100 MB to stderr, succeeding",
            "yes 'PHP Deprecated: old call' | head -c 100000000 >&2\n"
            "cp picture.jpg charts/chart.jpg" },
    };
    std::vector<Figures> figures(kinds.size());
    Host host;
    long idleKiB = 0;
    // The first round warms up and is not counted.
    for (int round = 0; round <= rounds; ++round) {
        for (std::size_t k = 0; k < kinds.size(); ++k) {
            WriteGenerator(kinds[k].body);
            bench::Wait([] { return false; }, 20);
            boxChars = 0;
            idleKiB = bench::RssKiB(self);
            bench::ResetPeakRss(self);
            ticker.start();
            const Clock::time_point start = Clock::now();
            lastTick = start;
            longestGap = 0;
            RunChartCommand({ QStringLiteral("T"), QStringLiteral("at+log1h?") }, host, chart);
            const Clock::time_point end = Clock::now();
            ticker.stop();
            longestGap = std::max(longestGap, bench::Ms(end - lastTick));
            const long peakKiB = bench::PeakRssKiB(self);
            if (round == 0)
                continue;
            figures[k].peakMb.push_back(double(peakKiB - idleKiB) / 1024);
            figures[k].freezeMs.push_back(longestGap);
            figures[k].pressMs.push_back(bench::Ms(end - start));
            figures[k].boxChars.push_back(boxChars);
        }
    }

    std::printf("chart press, generator output, median of %d rounds (peak: MiB above idle; "
                "freeze: longest the event loop went unserved)\n",
        rounds);
    std::printf("  %-30s %10s %12s %10s %10s\n", "generator", "peak MiB", "freeze ms", "press ms",
        "box chars");
    for (std::size_t k = 0; k < kinds.size(); ++k) {
        std::printf("  %-30s %10.1f %12.1f %10.1f %10.0f\n", kinds[k].name,
            bench::Median(figures[k].peakMb), bench::Median(figures[k].freezeMs),
            bench::Median(figures[k].pressMs), bench::Median(figures[k].boxChars));
    }
    std::printf("  idle: %.1f MiB resident, longest gap of the event loop over 300 ms %.1f ms; the "
                "100 MB presses' freezes are %.1f x and %.1f x that   (goal: peak < 10 MB above "
                "idle)\n",
        double(idleKiB) / 1024, idleGap, bench::Median(figures[1].freezeMs) / idleGap,
        bench::Median(figures[3].freezeMs) / idleGap);
    SetMessageBoxHook(nullptr);
    return 0;
}
