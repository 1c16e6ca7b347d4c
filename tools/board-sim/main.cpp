// SPDX-License-Identifier: GPL-3.0-or-later
// board-sim: a simulated controller board answering the device commands on a pseudo-terminal.
#include "tools/board-sim/board.h"
#include "tools/board-sim/command_reader.h"
#include "tools/board-sim/config.h"
#include "tools/board-sim/process.h"
#include "tools/board-sim/pty.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <deque>
#include <fcntl.h>
#include <fstream>
#include <poll.h>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

using namespace boardsim;

namespace {

const char* const kUsage = R"(Usage: board-sim [OPTION]...
A simulated controller board on a pseudo-terminal. The first line on standard output is the
path of the terminal to open (for example /dev/pts/5); from then on the board answers.
SIGTERM, SIGINT or SIGHUP end it (exit status 0) and remove the --link.

  --config FILE     frame layout and log commands (see --print-config); default: built in
  --print-config    print the built-in configuration and exit
  --frozen          values, trends and the log's clock (12:00) do not move
  --interval MS     time between value steps (default 1000)
  --channel N       HC-12 channel at the start, 1-127 (default 1)
  --link PATH       also make a symbolic link PATH to the terminal (a symbolic link there is
                    replaced, any other file is left alone and board-sim fails)
  --log FILE        write every command received to FILE, one per line, escaped (\r \n \\
                    \xHH); lines starting with '#' are notes such as dropped bytes
  --log-times       start each command's line in the --log with the milliseconds since
                    board-sim started and a blank ("1503 at+state?")
  --idle MS         drop a half-received command after MS quiet (default 1000, 0 never)
  --pieces N        send every answer in N pieces (default 1) ...
  --gap MS          ... MS apart (default 0)
  --delay MS        send every answer MS late
  --rate BYTES      send at most BYTES bytes a second, as a line does (960 for 9600 baud)
  --log-lines N     every log answer holds N value lines (default: as configured)
  --endless-log     a log answer never ends: value lines without end, no status line
  --noise           send 1-8 random bytes before every answer
  --seed N          seed of the noise (default 1)
  --bad-check       send state frames with a wrong check byte
  --silent          never answer
  --silent-from N   answer the first N-1 commands, then none (a board that hangs while a
                    command waits: the log says when it holds it)
  --no-hc12         a plain cable: no radio module, HCATON and HCATOFF go unanswered
  --exit-with-parent  end when the process that started board-sim ends (Linux)
  --help            this text
)";

struct Options
{
    std::string configFile;
    std::string linkPath;
    std::string logFile;
    bool frozen = false;
    bool noise = false;
    bool badCheck = false;
    bool silent = false;
    int silentFrom = 0;
    bool noHc12 = false;
    bool exitWithParent = false;
    bool endlessLog = false;
    bool logTimes = false;
    int rate = 0;
    int logLines = -1;
    int pieces = 1;
    int gapMs = 0;
    int delayMs = 0;
    int idleMs = 1000;
    int channel = -1;
    int intervalMs = -1;
    long long seed = 1;
};

long long NowMs()
{
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec * 1000LL + ts.tv_nsec / 1000000;
}

int ClockMinutes(bool frozen)
{
    if (frozen)
        return 12 * 60;
    const time_t t = time(nullptr);
    tm local;
    localtime_r(&t, &local);
    return local.tm_hour * 60 + local.tm_min;
}

bool WriteAll(int fd, const std::string& bytes)
{
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += size_t(n);
    }
    return true;
}

class CommandLog
{
public:
    ~CommandLog()
    {
        if (m_fd >= 0)
            close(m_fd);
    }
    bool Open(const std::string& path)
    {
        m_fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        return m_fd >= 0;
    }
    // Unbuffered, so that a line is in the file before the answer to its command is sent.
    void Line(const std::string& text)
    {
        if (m_fd >= 0)
            WriteAll(m_fd, text + "\n");
    }

private:
    int m_fd = -1;
};

class Noise
{
public:
    explicit Noise(long long seed)
        : m_state(uint64_t(seed) * 0x9E3779B97F4A7C15ull + 1)
    {
    }
    uint8_t Next()
    {
        m_state ^= m_state << 13;
        m_state ^= m_state >> 7;
        m_state ^= m_state << 17;
        return uint8_t(m_state >> 24);
    }

private:
    uint64_t m_state;
};

// Answers wait here until they are due, so late and piecewise answers never stop the reading.
// What the terminal cannot take yet stays at the front until it can; --rate holds the bytes back
// to a line's speed.
class OutputQueue
{
public:
    explicit OutputQueue(int rate)
        : m_rate(rate)
    {
    }

    // False when bytes had to be thrown away: the client is not reading and the queue is full.
    bool Schedule(const std::string& bytes, long long now, const Options& opt, Noise& noise)
    {
        std::string all;
        if (opt.noise) {
            const int count = 1 + noise.Next() % 8;
            for (int i = 0; i < count; ++i)
                all += char(noise.Next());
        }
        all += bytes;
        if (all.empty())
            return true;
        const size_t pieces = std::min(size_t(opt.pieces), all.size());
        long long due = std::max(now + opt.delayMs, m_lastDue);
        size_t at = 0;
        for (size_t i = 0; i < pieces; ++i) {
            const size_t size = all.size() / pieces + (i < all.size() % pieces ? 1 : 0);
            if (!Push(due, all.substr(at, size)))
                return false;
            at += size;
            due += opt.gapMs;
        }
        return true;
    }

    // Bytes of an answer that goes on as the line takes it, due at once.
    void Append(const std::string& bytes, long long now) { Push(std::max(now, m_lastDue), bytes); }

    // Returns false when the line failed and the piece was thrown away.
    bool WriteDue(int fd, long long now)
    {
        m_blocked = false;
        Refill(now);
        while (!m_pieces.empty() && m_pieces.front().due <= now) {
            Piece& front = m_pieces.front();
            size_t count = front.bytes.size() - front.done;
            if (m_rate > 0)
                count = std::min(count, size_t(m_credit));
            if (count == 0)
                return true;
            const ssize_t n = write(fd, front.bytes.data() + front.done, count);
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0 && errno == EAGAIN) {
                m_blocked = true;
                return true;
            }
            if (n <= 0) {
                m_queued -= front.bytes.size() - front.done;
                m_pieces.pop_front();
                return false;
            }
            front.done += size_t(n);
            m_queued -= size_t(n);
            if (m_rate > 0)
                m_credit -= double(n);
            if (front.done == front.bytes.size())
                m_pieces.pop_front();
        }
        return true;
    }

    bool Empty() const { return m_pieces.empty(); }
    size_t Queued() const { return m_queued; }
    // The terminal took no more: wait until it can.
    bool WaitsForLine() const { return m_blocked; }
    // When the next bytes may go: their due time, or when the rate allows a few more.
    long long NextDue() const
    {
        const Piece& front = m_pieces.front();
        if (m_rate <= 0 || front.due > m_creditAt)
            return front.due;
        const double need = std::min<double>(kRateChunk, double(front.bytes.size() - front.done));
        if (m_credit >= need)
            return m_creditAt;
        return m_creditAt + (long long)((need - m_credit) * 1000.0 / m_rate) + 1;
    }

private:
    struct Piece
    {
        long long due;
        std::string bytes;
        size_t done = 0;
    };
    static constexpr size_t kMaxPieces = 1024;
    static constexpr size_t kMaxBytes = 64u << 20;
    // Written at once when the rate allows it: a few bytes, as a UART's buffer hands them over.
    static constexpr int kRateChunk = 16;

    bool Push(long long due, std::string bytes)
    {
        // The client is not reading; bounded rather than growing.
        if (m_pieces.size() >= kMaxPieces || m_queued + bytes.size() > kMaxBytes)
            return false;
        m_queued += bytes.size();
        m_pieces.push_back({ due, std::move(bytes) });
        m_lastDue = due;
        return true;
    }

    void Refill(long long now)
    {
        if (m_rate <= 0)
            return;
        if (m_creditAt > 0)
            m_credit += double(now - m_creditAt) * m_rate / 1000.0;
        // No more than a twentieth of a second at once: a line never bursts.
        m_credit = std::min(m_credit, std::max<double>(kRateChunk, m_rate / 20.0));
        m_creditAt = now;
    }

    std::deque<Piece> m_pieces;
    long long m_lastDue = 0;
    size_t m_queued = 0;
    bool m_blocked = false;
    int m_rate;
    double m_credit = 0;
    long long m_creditAt = 0;
};

bool ParseOptions(
    int argc, char** argv, Options& opt, std::string& error, bool& help, bool& printConfig)
{
    OptionReader args(argc, argv);
    while (args.Next()) {
        const std::string& arg = args.Name();
        bool ok;
        if (arg == "--config")
            ok = args.Value(opt.configFile);
        else if (arg == "--link")
            ok = args.Value(opt.linkPath);
        else if (arg == "--log")
            ok = args.Value(opt.logFile);
        else if (arg == "--frozen")
            ok = args.Flag(opt.frozen);
        else if (arg == "--noise")
            ok = args.Flag(opt.noise);
        else if (arg == "--bad-check")
            ok = args.Flag(opt.badCheck);
        else if (arg == "--silent")
            ok = args.Flag(opt.silent);
        else if (arg == "--silent-from")
            ok = args.Number(opt.silentFrom, 1, 2147483647);
        else if (arg == "--no-hc12")
            ok = args.Flag(opt.noHc12);
        else if (arg == "--exit-with-parent")
            ok = args.Flag(opt.exitWithParent);
        else if (arg == "--endless-log")
            ok = args.Flag(opt.endlessLog);
        else if (arg == "--log-times")
            ok = args.Flag(opt.logTimes);
        else if (arg == "--rate")
            ok = args.Number(opt.rate, 1, 10000000);
        else if (arg == "--log-lines")
            ok = args.Number(opt.logLines, 0, 1000000);
        else if (arg == "--pieces")
            ok = args.Number(opt.pieces, 1, 256);
        else if (arg == "--gap")
            ok = args.Number(opt.gapMs, 0, 600000);
        else if (arg == "--delay")
            ok = args.Number(opt.delayMs, 0, 600000);
        else if (arg == "--idle")
            ok = args.Number(opt.idleMs, 0, 600000);
        else if (arg == "--channel")
            ok = args.Number(opt.channel, 1, 127);
        else if (arg == "--interval")
            ok = args.Number(opt.intervalMs, 1, 86400000);
        else if (arg == "--seed") {
            int seed = 0;
            ok = args.Number(seed, 0, 2147483647);
            opt.seed = seed;
        } else if (arg == "--help")
            ok = args.Flag(help);
        else if (arg == "--print-config")
            ok = args.Flag(printConfig);
        else
            ok = args.Unknown();
        if (!ok) {
            error = args.Error();
            return false;
        }
    }
    return true;
}

bool LoadConfig(const Options& opt, Config& config, std::string& error)
{
    std::string text = DefaultConfigText();
    std::string name = "built-in configuration";
    if (!opt.configFile.empty()) {
        std::ifstream in(opt.configFile, std::ios::binary);
        if (!in) {
            error = opt.configFile + ": " + std::strerror(errno);
            return false;
        }
        std::ostringstream s;
        s << in.rdbuf();
        text = s.str();
        name = opt.configFile;
    }
    if (!ParseConfig(text, config, error)) {
        error = name + ": " + error;
        return false;
    }
    if (opt.frozen)
        config.frozen = true;
    if (opt.channel > 0)
        config.channel = opt.channel;
    if (opt.intervalMs > 0)
        config.intervalMs = opt.intervalMs;
    if (!ValidateConfig(config, error)) {
        error = name + ": " + error;
        return false;
    }
    return true;
}

void Fail(const std::string& message) { std::fprintf(stderr, "board-sim: %s\n", message.c_str()); }

} // namespace

int main(int argc, char** argv)
{
    Options opt;
    std::string error;
    bool help = false;
    bool printConfig = false;
    if (!ParseOptions(argc, argv, opt, error, help, printConfig)) {
        Fail(error + " (see --help)");
        return 2;
    }
    if (help) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    if (printConfig) {
        std::fputs(DefaultConfigText(), stdout);
        return 0;
    }
    Config config;
    if (!LoadConfig(opt, config, error)) {
        Fail(error);
        return 2;
    }

    const sigset_t waitMask = CatchStopSignals();
    if (opt.exitWithParent)
        EndWithParent();

    CommandLog log;
    if (!opt.logFile.empty() && !log.Open(opt.logFile)) {
        Fail(opt.logFile + ": " + std::strerror(errno));
        return 1;
    }
    PseudoTerminal pty;
    if (!pty.Open(error)) {
        Fail(error);
        return 1;
    }
    if (!opt.linkPath.empty() && !MakeLink(opt.linkPath, pty.SlavePath(), error)) {
        Fail(error);
        return 1;
    }
    std::printf("%s\n", pty.SlavePath().c_str());
    std::fflush(stdout);

    std::vector<std::string> logTexts;
    for (const LogCommand& l : config.logs)
        logTexts.push_back(l.text);
    CommandReader reader(logTexts);
    Board board(config, !opt.noHc12);
    board.SetLogLines(opt.logLines);
    OutputQueue output(opt.rate);
    // The log command whose answer goes on without end, and its next line.
    const LogCommand* endless = nullptr;
    long long endlessLine = 0;
    Noise noise(opt.seed);
    const long long start = NowMs();
    long long lastInput = start;
    std::vector<ReaderEvent> events;
    long long commands = 0;
    int status = 0;

    auto handle = [&](long long now) {
        for (const ReaderEvent& ev : events) {
            if (ev.dropped) {
                log.Line("# dropped: " + Escape(ev.command.text));
                continue;
            }
            log.Line((opt.logTimes ? std::to_string(now - start) + " " : std::string())
                + Escape(ev.command.text));
            if (opt.silentFrom > 0 && ++commands >= opt.silentFrom)
                continue;
            const long long tick = config.frozen ? 0 : (now - start) / config.intervalMs;
            Reply reply;
            if (!board.Answer(ev.command, tick, ClockMinutes(config.frozen), reply) || opt.silent)
                continue;
            if (opt.badCheck && reply.frame)
                reply.bytes.back() = char(reply.bytes.back() ^ 0xFF);
            if (opt.endlessLog && reply.log) {
                reply.bytes = Board::LogHeader(reply.log->points);
                endless = reply.log;
            }
            if (!output.Schedule(reply.bytes, now, opt, noise))
                log.Line("# answer cut short: the client is not reading");
        }
        events.clear();
    };

    while (!StopRequested()) {
        long long now = NowMs();
        // Lines are made as the line takes them, so an answer without end takes no memory.
        do {
            while (endless && output.Queued() < 16 * 1024) {
                std::string lines;
                for (int i = 0; i < 64; ++i)
                    lines += board.LogLine(
                        *endless, 0, ClockMinutes(config.frozen), endlessLine++, 0);
                output.Append(lines, now);
            }
            if (!output.WriteDue(pty.Master(), now))
                log.Line("# answer cut short: the line failed");
        } while (endless && output.Empty() && !StopRequested());
        if (opt.idleMs > 0 && reader.HasPending() && now - lastInput >= opt.idleMs) {
            reader.DropPending(events);
            handle(now);
        }
        long long timeout = -1;
        if (!output.Empty() && !output.WaitsForLine())
            timeout = std::max(0LL, output.NextDue() - now);
        if (opt.idleMs > 0 && reader.HasPending()) {
            const long long idle = std::max(0LL, lastInput + opt.idleMs - now);
            timeout = timeout < 0 ? idle : std::min(timeout, idle);
        }
        timespec ts { time_t(timeout / 1000), long(timeout % 1000) * 1000000L };
        pollfd pfd { pty.Master(), short(POLLIN | (output.WaitsForLine() ? POLLOUT : 0)), 0 };
        const int r = ppoll(&pfd, 1, timeout < 0 ? nullptr : &ts, &waitMask);
        if (r < 0) {
            if (errno == EINTR)
                continue;
            Fail(std::string("ppoll: ") + std::strerror(errno));
            status = 1;
            break;
        }
        if (pfd.revents & POLLIN) {
            char buf[512];
            const ssize_t n = read(pty.Master(), buf, sizeof buf);
            if (n > 0) {
                now = NowMs();
                lastInput = now;
                reader.Feed(buf, size_t(n), events);
                handle(now);
            } else if (n < 0 && errno != EAGAIN && errno != EINTR && errno != EIO) {
                Fail(std::string("read: ") + std::strerror(errno));
                status = 1;
                break;
            }
        } else if (pfd.revents & (POLLHUP | POLLERR)) {
            // Not expected while the slave is held open; wait a little rather than spin.
            timespec pause { 0, 50 * 1000000L };
            ppoll(nullptr, 0, &pause, &waitMask);
        }
    }

    if (!opt.linkPath.empty())
        RemoveLink(opt.linkPath, pty.SlavePath());
    return status;
}
