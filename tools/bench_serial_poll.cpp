// SPDX-License-Identifier: GPL-3.0-or-later
// Benchmark: a poll (DeviceExchange "at+state?") against board-sim on a pseudo-terminal beside a
// raw write/read round trip on the same terminal, and the CPU time of a poll nobody answers.
// Usage: bench_serial_poll [ROUNDS] [BOARD_SIM]   (default 2000 rounds, board-sim beside us)
#include "device/device_exchange.h"
#include "device/device_link.h"
#include "platform/com_port.h"
#include "tools/bench_support.h"
#include "tools/serial_only_link.h"
#include "tools/serial_polls.h"

#include <QCoreApplication>
#include <QProcess>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <vector>

namespace {

struct Stats
{
    double median, mean, p99;
};

Stats Summarise(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    double sum = 0;
    for (double x : v)
        sum += x;
    return { v[v.size() / 2], sum / double(v.size()),
        v[std::min(v.size() - 1, v.size() * 99 / 100)] };
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(10, std::atoi(argv[1])) : 2000;
    const QString program = argc > 2
        ? QString::fromLocal8Bit(argv[2])
        : QCoreApplication::applicationDirPath() + QStringLiteral("/board-sim/board-sim");

    try {
        bench::Sim sim;
        if (!sim.Start(program, { QStringLiteral("--frozen") })) {
            std::fprintf(stderr, "cannot start %s\n", qPrintable(program));
            return 1;
        }
        // Alternating blocks, so a change in the machine's load falls on both alike.
        std::vector<double> raw, polled;
        const int block = std::max(1, rounds / 10);
        TimedPolls(sim.path, 20, polled); // warm-up
        TimedRawPolls(sim.path, 20, raw);
        raw.clear();
        polled.clear();
        for (int done = 0; done < rounds; done += block) {
            if (!TimedPolls(sim.path, block, polled) || !TimedRawPolls(sim.path, block, raw)) {
                std::fprintf(stderr, "a round trip failed\n");
                return 1;
            }
        }
        const Stats r = Summarise(raw);
        const Stats p = Summarise(polled);
        std::printf("round trip over %s, %zu rounds each (microseconds)\n", qPrintable(sim.path),
            raw.size());
        std::printf(
            "  raw write/read : median %8.1f  mean %8.1f  p99 %8.1f\n", r.median, r.mean, r.p99);
        std::printf(
            "  DeviceExchange : median %8.1f  mean %8.1f  p99 %8.1f\n", p.median, p.mean, p.p99);
        std::printf("  poll costs more: median %8.1f  mean %8.1f   (goal < 1000)\n",
            p.median - r.median, p.mean - r.mean);

        bench::Sim silent;
        if (!silent.Start(program, { QStringLiteral("--silent") })) {
            std::fprintf(stderr, "cannot start %s --silent\n", qPrintable(program));
            return 1;
        }
        ComPort port;
        port.SetPort(silent.path);
        port.Open();
        SerialOnly link;
        std::vector<double> cpu, wall;
        for (int i = 0; i < 5; ++i) {
            FrameBuffer data;
            const double cpuStart = bench::CpuMicros();
            const auto start = std::chrono::steady_clock::now();
            const int n = DeviceExchange(port, link, QStringLiteral("at+state?"), data);
            wall.push_back(bench::Micros(std::chrono::steady_clock::now() - start) / 1000.0);
            cpu.push_back((bench::CpuMicros() - cpuStart) / 1000.0);
            if (n != 0)
                return 1;
        }
        const Stats c = Summarise(cpu);
        const Stats w = Summarise(wall);
        std::printf("poll nobody answers, %zu polls (milliseconds)\n", cpu.size());
        std::printf("  wall time      : median %8.2f\n", w.median);
        std::printf("  CPU time       : median %8.3f  max %8.3f   (goal < 5)\n", c.median,
            *std::max_element(cpu.begin(), cpu.end()));
    } catch (const EComPort& e) {
        std::fprintf(stderr, "serial error %d: %s\n", e.Code(), qPrintable(e.Message()));
        return 1;
    }
    return 0;
}
