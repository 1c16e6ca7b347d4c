// SPDX-License-Identifier: GPL-3.0-or-later
// Benchmark: a poll of the board firmware on the simulated ATmega328P (tools/avr-bridge), by cable
// and through HC-12 radio modules. From the bridge's trace: the time from the last byte of
// "at+state?" in the board's UART to the last byte of its frame, in the board's simulated time
// and in wall time (written to the terminal), against the 9600-baud line's time for the frame's
// 16 bytes. From this program: the whole poll (DeviceExchange, write to frame read) against the
// line's time for its 25 bytes, beside a plain write and read on the same terminal, and the same
// poll over the radio at the HC-12's transfer delays.
// Usage: bench_firmware_poll [POLLS]   (default 200)
#include "platform/com_port.h"
#include "tools/bench_support.h"
#include "tools/serial_polls.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

namespace {

constexpr double kByteMs = 10.0 * 1000.0 / 9600.0;
constexpr int kCommandBytes = 9;
constexpr int kFrameBytes = 16;

struct Bridge
{
    QProcess process;
    QString path;

    bool Start(const QStringList& args)
    {
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process.start(QStringLiteral(KIVOTEC_AVR_BRIDGE),
            QStringList { QStringLiteral("--exit-with-parent") } + args
                << QStringLiteral(KIVOTEC_FIRMWARE_ELF));
        path = bench::ReadLine(process, "/");
        if (path.isEmpty())
            return false;
        path.prepend(QLatin1Char('/'));
        return Control("adc 0 2500") && Control("advance 2000");
    }
    bool Control(const char* line)
    {
        process.write(QByteArray(line) + '\n');
        return bench::ReadLine(process, "ok ") == QLatin1String(line);
    }
    ~Bridge()
    {
        process.terminate();
        process.waitForFinished(30000);
    }
};

// The shared timings in the milliseconds this benchmark speaks.
bool InMs(bool (*timed)(const QString&, int, std::vector<double>&), const QString& path, int polls,
    std::vector<double>& ms)
{
    std::vector<double> micros;
    const bool ok = timed(path, polls, micros);
    for (double us : micros)
        ms.push_back(us / 1000.0);
    return ok;
}

bool Polls(const QString& path, int polls, std::vector<double>& ms)
{
    return InMs(TimedPolls, path, polls, ms);
}

bool RawPolls(const QString& path, int polls, std::vector<double>& ms)
{
    return InMs(TimedRawPolls, path, polls, ms);
}

struct TraceLine
{
    double simMs, wallMs;
};

// The lines of one kind in the bridge's trace, in order.
std::vector<TraceLine> Trace(const QString& file, const char* kind)
{
    std::vector<TraceLine> lines;
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return lines;
    const QByteArray prefix = QByteArray(kind) + ' ';
    for (const QByteArray& line : f.readAll().split('\n')) {
        if (!line.startsWith(prefix))
            continue;
        const QList<QByteArray> w = line.split(' ');
        lines.push_back({ w[2].toDouble() / 1000.0, w[3].toDouble() / 1000.0 });
    }
    return lines;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int polls = argc > 1 ? std::max(10, std::atoi(argv[1])) : 200;
    const char* me = "bench_firmware_poll";
    QTemporaryDir dir;
    try {
        const QString trace = dir.filePath(QStringLiteral("trace"));
        std::vector<double> exchange, raw;
        {
            Bridge cable;
            if (!cable.Start({ QStringLiteral("--trace"), trace }))
                return bench::Fail(me, "cannot start avr-bridge");
            // Alternating blocks, so a change in the machine's load falls on both alike.
            const int block = std::max(1, polls / 10);
            for (int done = 0; done < polls; done += block) {
                if (!Polls(cable.path, block, exchange) || !RawPolls(cable.path, block, raw))
                    return bench::Fail(me, "a poll went unanswered");
            }
        }
        const std::vector<TraceLine> rx = Trace(trace, "rx");
        const std::vector<TraceLine> tx = Trace(trace, "tx");
        const std::vector<TraceLine> pty = Trace(trace, "pty");
        const size_t rounds = exchange.size() + raw.size();
        if (rx.size() != rounds * kCommandBytes || tx.size() != rounds * kFrameBytes
            || pty.size() != rounds * kFrameBytes)
            return bench::Fail(me, "the trace does not hold one frame for each command");
        // The terminal's clock against the board's: the byte written least late.
        double offset = 1e300;
        for (const TraceLine& p : pty)
            offset = std::min(offset, p.wallMs - p.simMs);
        std::vector<double> sim, wall, late;
        for (size_t k = 0; k < rounds; ++k) {
            const TraceLine& question = rx[k * kCommandBytes + kCommandBytes - 1];
            const TraceLine& lastSent = tx[k * kFrameBytes + kFrameBytes - 1];
            const TraceLine& lastWritten = pty[k * kFrameBytes + kFrameBytes - 1];
            sim.push_back(lastSent.simMs - question.simMs);
            wall.push_back(lastWritten.wallMs - (question.simMs + offset));
            late.push_back(lastWritten.wallMs - lastWritten.simMs - offset);
        }
        const double frameLimit = kFrameBytes * kByteMs;
        const double pollLimit = (kCommandBytes + kFrameBytes) * kByteMs;
        std::printf("cable, %zu polls: from the last byte of at+state? in the board's UART to the\n"
                    "last byte of its frame (milliseconds; the 9600-baud line needs %.3f for the "
                    "16 bytes)\n",
            rounds, frameLimit);
        std::printf("  simulated time : median %7.3f  max %7.3f  (%+.3f against the line)\n",
            bench::Median(sim), *std::max_element(sim.begin(), sim.end()),
            bench::Median(sim) - frameLimit);
        std::printf("  wall time      : median %7.3f  max %7.3f  (%+.3f against the line; bytes "
                    "written late: median %.3f)\n",
            bench::Median(wall), *std::max_element(wall.begin(), wall.end()),
            bench::Median(wall) - frameLimit, bench::Median(late));
        std::printf("the whole poll, write to frame read (the line needs %.3f for its 25 bytes)\n",
            pollLimit);
        std::printf("  DeviceExchange : median %7.3f  (%.3f x the line)\n", bench::Median(exchange),
            bench::Median(exchange) / pollLimit);
        std::printf("  raw write/read : median %7.3f  (DeviceExchange: %.3f x)\n",
            bench::Median(raw), bench::Median(exchange) / bench::Median(raw));

        std::printf("through HC-12 modules (one board), %d polls each (milliseconds)\n", polls / 4);
        for (const char* delay : { "4", "15", "80" }) {
            Bridge radio;
            if (!radio.Start({ QStringLiteral("--radio"), QString::fromLatin1(delay) }))
                return bench::Fail(me, "cannot start avr-bridge --radio");
            std::vector<double> ms;
            if (!Polls(radio.path, polls / 4, ms))
                return bench::Fail(me, "a poll over the radio went unanswered");
            std::printf("  transfer delay %2s ms each way: median %7.3f  max %7.3f  (%.2f x by "
                        "cable)\n",
                delay, bench::Median(ms), *std::max_element(ms.begin(), ms.end()),
                bench::Median(ms) / bench::Median(exchange));
        }
    } catch (const EComPort& e) {
        std::fprintf(stderr, "serial error %d: %s\n", e.Code(), qPrintable(e.Message()));
        return 1;
    }
    return 0;
}
