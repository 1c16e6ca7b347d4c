// SPDX-License-Identifier: GPL-3.0-or-later
// avr-bridge: the board firmware on simulated ATmega328Ps (libsimavr), each UART0 on a
// pseudo-terminal paced like a 9600-baud line, so that Kivotec talks to it as to a real board.
#include "tools/avr-bridge/bridge.h"
#include "tools/board-sim/config.h"
#include "tools/board-sim/process.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

const char* const kUsage = R"(Usage: avr-bridge [OPTION]... FIRMWARE.elf...
Runs each firmware image on a simulated ATmega328P (16 MHz, 5 V) in real time, with its UART0
on a pseudo-terminal paced like a 9600-baud line both ways. One board for each image given.
The first lines on standard output are the terminals to open, one a board (one in all with
--radio); from then on the boards answer. SIGTERM, SIGINT or SIGHUP end it (exit status 0).

Control lines, on standard input or --control FILE; BOARD (from 0) may be left out for board 0:
  [BOARD] adc CHANNEL MILLIVOLTS   the level on A0-A7, 0 to 5000 mV
  [BOARD] in INPUT 0|1             input 0-5, pins D2-D7 (they read 1 while nothing is set)
  [BOARD] reset                    the RESET pin: the firmware starts again
  pause | resume                   hold the boards' clock, and let it go on
  advance MS                       run MS milliseconds of the boards' time at once
Each is answered on standard output with "ok LINE" once done, or "error: WHY".
Output pins are printed as they change: "out BOARD OUTPUT 0|1 PIN" (outputs 0-5, D8-D13).

  --control FILE      read the control lines from FILE (a named pipe, or a file that grows)
  --link PATH         a symbolic link PATH to the terminal; once for each terminal, in order
  --radio MS          the boards behind HC-12 modules: one terminal, the PC's module (HCATON,
                      AT+RC, AT+Cnnn, HCATOFF as board-sim answers them), and MS of transfer
                      delay each way (the HC-12's manual gives 4 to 80 ms in its FU3 mode)
  --channels LIST     the boards' radio channels, comma-separated (default: 1 for each); two
                      boards on one channel answer at once and both are lost in the air
  --channel N         the PC's module's channel at the start (default 1)
  --paused            start with the clock held until "resume"
  --trace FILE        each byte as it moves: "rx BOARD SIM WALL HEX" (the board's UART has
                      it), "tx BOARD SIM WALL HEX" (its stop bit is sent), "pty TERMINAL SIM WALL
                      HEX" (written to the PC); times in microseconds from the start
  --exit-with-parent  end when the process that started the bridge ends (Linux)
  --help              this text
)";

uint64_t g_start = 0;

uint64_t MonotonicUs()
{
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return uint64_t(ts.tv_sec) * 1000000u + uint64_t(ts.tv_nsec) / 1000u;
}

uint64_t WallUs() { return MonotonicUs() - g_start; }

void Fail(const std::string& message) { std::fprintf(stderr, "avr-bridge: %s\n", message.c_str()); }

struct Options
{
    avrbridge::BridgeOptions bridge;
    std::string control;
    std::string trace;
    bool exitWithParent = false;
    bool help = false;
};

bool ParseChannels(const std::string& text, std::vector<int>& channels)
{
    size_t from = 0;
    while (from <= text.size()) {
        const size_t comma = std::min(text.find(',', from), text.size());
        long long v = 0;
        if (!boardsim::ParseNumber(text.substr(from, comma - from), 1, 127, v))
            return false;
        channels.push_back(int(v));
        from = comma + 1;
    }
    return !channels.empty();
}

bool ParseOptions(int argc, char** argv, Options& opt, std::string& error)
{
    boardsim::OptionReader args(argc, argv);
    while (args.Next()) {
        const std::string& arg = args.Name();
        bool ok = true;
        std::string text;
        if (arg == "--control")
            ok = args.Value(opt.control);
        else if (arg == "--trace")
            ok = args.Value(opt.trace);
        else if (arg == "--link") {
            ok = args.Value(text);
            opt.bridge.links.push_back(text);
        } else if (arg == "--radio") {
            ok = args.Number(opt.bridge.radioDelayMs, 0, 10000);
            opt.bridge.radio = true;
        } else if (arg == "--channels") {
            ok = args.Value(text);
            if (ok && !ParseChannels(text, opt.bridge.channels)) {
                error = "--channels takes channels 1 to 127 separated by commas, not \"" + text
                    + "\"";
                return false;
            }
        } else if (arg == "--channel")
            ok = args.Number(opt.bridge.moduleChannel, 1, 127);
        else if (arg == "--paused")
            ok = args.Flag(opt.bridge.paused);
        else if (arg == "--exit-with-parent")
            ok = args.Flag(opt.exitWithParent);
        else if (arg == "--help")
            ok = args.Flag(opt.help);
        else if (args.IsOption())
            ok = args.Unknown();
        else
            opt.bridge.firmware.push_back(arg);
        if (!ok) {
            error = args.Error();
            return false;
        }
    }
    if (opt.help)
        return true;
    const size_t boards = opt.bridge.firmware.size();
    if (boards == 0) {
        error = "no firmware image given";
        return false;
    }
    if (opt.bridge.channels.empty())
        opt.bridge.channels.assign(boards, 1);
    if (opt.bridge.channels.size() != boards) {
        error = "--channels names " + std::to_string(opt.bridge.channels.size()) + " channels for "
            + std::to_string(boards) + " boards";
        return false;
    }
    const size_t terminals = opt.bridge.radio ? 1 : boards;
    if (opt.bridge.links.size() > terminals) {
        error = "more --link than terminals (" + std::to_string(terminals) + ")";
        return false;
    }
    return true;
}

// Control lines come whole or in pieces; a line longer than this is no control line.
constexpr size_t kMaxControlLine = 256;

class ControlInput
{
public:
    bool Open(const std::string& path, std::string& error)
    {
        if (path.empty()) {
            m_fd = STDIN_FILENO;
            m_pollable = true;
            return true;
        }
        struct stat st;
        if (stat(path.c_str(), &st) != 0) {
            error = path + ": " + std::strerror(errno);
            return false;
        }
        // A named pipe is opened for writing too, so that it never reads as ended between two
        // writers; a plain file is read on as it grows.
        m_pollable = S_ISFIFO(st.st_mode);
        m_fd = open(path.c_str(), (m_pollable ? O_RDWR : O_RDONLY) | O_NONBLOCK | O_CLOEXEC);
        if (m_fd < 0) {
            error = path + ": " + std::strerror(errno);
            return false;
        }
        return true;
    }
    int PollFd() const { return m_pollable && !m_ended ? m_fd : -1; }
    bool Tail() const { return !m_pollable && !m_ended; }

    // Reads what is there and hands each whole line to take, with true when it was too long. A
    // pipe or terminal is read once for each time it is ready (standard input may block); a
    // plain file up to its present end.
    template <typename Take> void Read(Take take)
    {
        char buf[512];
        while (!m_ended) {
            const ssize_t n = read(m_fd, buf, sizeof buf);
            if (n < 0 && errno == EINTR)
                continue;
            if (n == 0 && m_pollable)
                m_ended = true;
            if (n <= 0)
                return;
            for (ssize_t i = 0; i < n; ++i) {
                const char c = buf[i];
                if (c == '\n') {
                    take(m_line, m_skipping);
                    m_line.clear();
                    m_skipping = false;
                } else if (c != '\r' && !m_skipping) {
                    m_line += c;
                    if (m_line.size() > kMaxControlLine) {
                        m_skipping = true;
                        m_line.clear();
                    }
                }
            }
            if (m_pollable)
                return;
        }
    }

private:
    int m_fd = -1;
    bool m_pollable = false;
    bool m_ended = false;
    bool m_skipping = false;
    std::string m_line;
};

} // namespace

int main(int argc, char** argv)
{
    Options opt;
    std::string error;
    if (!ParseOptions(argc, argv, opt, error)) {
        Fail(error + " (see --help)");
        return 2;
    }
    if (opt.help) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    g_start = MonotonicUs();

    const sigset_t waitMask = boardsim::CatchStopSignals();
    if (opt.exitWithParent)
        boardsim::EndWithParent();

    FILE* trace = nullptr;
    if (!opt.trace.empty()) {
        trace = std::fopen(opt.trace.c_str(), "w");
        if (!trace) {
            Fail(opt.trace + ": " + std::strerror(errno));
            return 1;
        }
    }
    ControlInput control;
    if (!control.Open(opt.control, error)) {
        Fail(error);
        return 1;
    }
    avrbridge::Bridge bridge(opt.bridge, stdout, trace);
    if (!bridge.Start(error)) {
        Fail(error);
        bridge.RemoveLinks();
        return 1;
    }
    for (const std::string& path : bridge.TerminalPaths())
        std::printf("%s\n", path.c_str());
    std::fflush(stdout);

    const std::vector<int> terminals = bridge.TerminalFds();
    int status = 0;
    bool failed = false;
    auto fail = [&](const std::string& why) {
        Fail(why);
        status = 1;
        failed = true;
    };
    auto takeControl = [&](const std::string& line, bool tooLong) {
        if (failed)
            return;
        if (tooLong) {
            std::printf("error: a control line is at most %zu bytes\n", kMaxControlLine);
            std::fflush(stdout);
        } else if (!bridge.Control(line, WallUs(), error)) {
            fail(error);
        }
    };
    while (!boardsim::StopRequested() && !failed) {
        uint64_t now = WallUs();
        if (!bridge.Run(now, error)) {
            fail(error);
            break;
        }
        bridge.WriteDue(now);
        if (trace)
            std::fflush(trace);
        if (control.Tail()) {
            control.Read(takeControl);
        }
        std::vector<pollfd> fds;
        for (int fd : terminals)
            fds.push_back({ fd, POLLIN, 0 });
        fds.push_back({ control.PollFd(), POLLIN, 0 });
        long long wait = bridge.WaitUs(now);
        // A control file that grows is looked at between steps.
        if (control.Tail() && (wait < 0 || wait > 50000))
            wait = 50000;
        timespec ts { time_t(wait / 1000000), long(wait % 1000000) * 1000L };
        const int r = ppoll(fds.data(), fds.size(), wait < 0 ? nullptr : &ts, &waitMask);
        if (r < 0) {
            if (errno == EINTR)
                continue;
            fail(std::string("ppoll: ") + std::strerror(errno));
            break;
        }
        now = WallUs();
        for (size_t t = 0; t < terminals.size(); ++t) {
            if (!(fds[t].revents & POLLIN))
                continue;
            uint8_t buf[512];
            const ssize_t n = read(terminals[t], buf, sizeof buf);
            if (n > 0)
                bridge.FromPc(t, buf, size_t(n), now);
        }
        if (fds.back().revents & (POLLIN | POLLHUP)) {
            control.Read(takeControl);
        }
    }
    if (trace)
        std::fclose(trace);
    bridge.RemoveLinks();
    return status;
}
