// SPDX-License-Identifier: GPL-3.0-or-later
// Routing bytes between the terminals and the simulated boards, in simulated time.
#include "tools/avr-bridge/bridge.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <unistd.h>

namespace avrbridge {

namespace {

    // A 9600-baud line, 8N1: ten bits a byte. The boards' own UARTs keep their own time.
    constexpr double kLineByteUs = 10.0 * 1e6 / 9600.0;
    // Fine steps while bytes move, so that a byte the firmware sends is seen before it is due on
    // the terminal a byte time later; coarse ones on a quiet line.
    constexpr long long kBusyStepUs = 250;
    constexpr long long kQuietStepUs = 20000;
    constexpr uint64_t kBusyForUs = 200000;

} // namespace

Bridge::Bridge(const BridgeOptions& options, FILE* lines, FILE* trace)
    : m_options(options)
    , m_lines(lines)
    , m_trace(trace)
{
}

Bridge::~Bridge() = default;

bool Bridge::Start(std::string& error)
{
    for (const std::string& elf : m_options.firmware) {
        auto board = std::make_unique<AvrBoard>();
        if (!board->Load(elf, error))
            return false;
        m_boards.push_back(std::move(board));
    }
    m_receiving.resize(m_boards.size());
    m_lastInAir.resize(m_boards.size());
    const size_t terminals = m_options.radio ? 1 : m_boards.size();
    for (size_t t = 0; t < terminals; ++t) {
        auto terminal = std::make_unique<Terminal>();
        if (!terminal->pty.Open(error))
            return false;
        m_terminals.push_back(std::move(terminal));
    }
    for (size_t t = 0; t < m_options.links.size() && t < terminals; ++t) {
        if (!boardsim::MakeLink(m_options.links[t], m_terminals[t]->pty.SlavePath(), error))
            return false;
    }
    if (m_options.radio)
        m_module.emplace(m_options.moduleChannel);
    m_paused = m_options.paused;
    return true;
}

std::vector<std::string> Bridge::TerminalPaths() const
{
    std::vector<std::string> paths;
    for (const auto& t : m_terminals)
        paths.push_back(t->pty.SlavePath());
    return paths;
}

std::vector<int> Bridge::TerminalFds() const
{
    std::vector<int> fds;
    for (const auto& t : m_terminals)
        fds.push_back(t->pty.Master());
    return fds;
}

void Bridge::RemoveLinks()
{
    for (size_t t = 0; t < m_options.links.size() && t < m_terminals.size(); ++t)
        boardsim::RemoveLink(m_options.links[t], m_terminals[t]->pty.SlavePath());
}

uint64_t Bridge::SimUs(uint64_t wallUs) const
{
    return m_paused ? m_heldAt : uint64_t(std::max(0LL, (long long)wallUs - m_offset));
}

uint64_t Bridge::ByteUs() const { return uint64_t(std::llround(kLineByteUs)); }

void Bridge::Trace(const char* what, size_t who, uint64_t simUs, uint64_t wallUs, uint8_t byte)
{
    if (m_trace)
        std::fprintf(m_trace, "%s %zu %llu %llu %02x\n", what, who, (unsigned long long)simUs,
            (unsigned long long)wallUs, byte);
}

bool Bridge::Run(uint64_t wallUs, std::string& error)
{
    const uint64_t target = SimUs(wallUs);
    for (size_t b = 0; b < m_boards.size(); ++b) {
        if (!m_boards[b]->RunTo(target, error)) {
            error = "board " + std::to_string(b) + ": " + error;
            return false;
        }
        Collect(b, wallUs);
    }
    return true;
}

// A byte ready to go to the PC at readyUs goes through the PC's line after the bytes before it.
void Bridge::ToPc(Terminal& terminal, uint64_t readyUs, uint8_t byte, int board)
{
    const uint64_t start = std::max(readyUs, terminal.outDone);
    // A board on a cable sends at its own UART's pace; that is already the line's.
    terminal.outDone = m_options.radio || board < 0 ? start + ByteUs() : readyUs;
    terminal.out.push_back({ terminal.outDone, byte, board, false, m_nextId++ });
}

void Bridge::Collect(size_t b, uint64_t wallUs)
{
    AvrBoard& board = *m_boards[b];
    const uint64_t now = board.NowUs();
    auto& receiving = m_receiving[b];
    while (!receiving.empty() && receiving.front().first <= now) {
        Trace("rx", b, receiving.front().first, wallUs, receiving.front().second);
        receiving.pop_front();
    }
    for (const SentByte& sent : board.TakeSent()) {
        Trace("tx", b, sent.doneUs, wallUs, sent.byte);
        m_lastActivity = wallUs;
        if (!m_options.radio) {
            ToPc(*m_terminals[b], sent.doneUs, sent.byte, int(b));
            continue;
        }
        // The board's module sends what its UART gave it; only the PC's channel is heard, and
        // two boards sending at once on it are both lost.
        if (m_options.channels[b] != m_module->Channel() || m_module->InCommandMode())
            continue;
        Terminal& terminal = *m_terminals[0];
        const uint64_t id = m_nextId;
        ToPc(terminal, sent.doneUs + uint64_t(m_options.radioDelayMs) * 1000, sent.byte, int(b));
        bool lost = false;
        for (size_t o = 0; o < m_boards.size(); ++o) {
            const auto& other = m_lastInAir[o];
            if (o == b || !other || m_options.channels[o] != m_options.channels[b])
                continue;
            const uint64_t apart = other->first > sent.doneUs ? other->first - sent.doneUs
                                                              : sent.doneUs - other->first;
            if (apart >= ByteUs())
                continue;
            lost = true;
            for (Pending& p : terminal.out) {
                if (p.id == other->second)
                    p.lost = true;
            }
        }
        if (lost)
            terminal.out.back().lost = true;
        m_lastInAir[b] = std::make_pair(sent.doneUs, id);
    }
    for (const PinChange& change : board.TakePinChanges()) {
        std::fprintf(m_lines, "out %zu %d %d D%d\n", b, change.output, change.high ? 1 : 0,
            change.output + 8);
        std::fflush(m_lines);
    }
}

void Bridge::FromPc(size_t t, const uint8_t* bytes, size_t count, uint64_t wallUs)
{
    m_lastActivity = wallUs;
    const uint64_t now = SimUs(wallUs);
    Terminal& terminal = *m_terminals[t];
    for (size_t i = 0; i < count; ++i) {
        if (!m_options.radio) {
            // The board's UART takes the byte a byte time after the PC wrote it.
            m_boards[t]->Receive(now, bytes[i]);
            m_receiving[t].push_back({ m_boards[t]->ReceivedUs(), bytes[i] });
            continue;
        }
        // Through the PC's line into its module, over the air, and from the board's module
        // into the board's UART.
        terminal.lineDone = std::max(now, terminal.lineDone) + ByteUs();
        const Hc12Module::Result result = m_module->Feed(bytes[i]);
        for (char c : result.reply)
            ToPc(terminal, terminal.lineDone, uint8_t(c), -1);
        for (char c : result.toAir) {
            for (size_t b = 0; b < m_boards.size(); ++b) {
                if (m_options.channels[b] != m_module->Channel())
                    continue;
                m_boards[b]->Receive(
                    terminal.lineDone + uint64_t(m_options.radioDelayMs) * 1000, uint8_t(c));
                m_receiving[b].push_back({ m_boards[b]->ReceivedUs(), uint8_t(c) });
            }
        }
    }
}

void Bridge::WriteDue(uint64_t wallUs)
{
    const uint64_t now = SimUs(wallUs);
    for (size_t t = 0; t < m_terminals.size(); ++t) {
        Terminal& terminal = *m_terminals[t];
        while (!terminal.out.empty() && terminal.out.front().due <= now) {
            const Pending p = terminal.out.front();
            terminal.out.pop_front();
            if (p.lost)
                continue;
            ssize_t n;
            do
                n = write(terminal.pty.Master(), &p.byte, 1);
            while (n < 0 && errno == EINTR);
            // A PC that does not read loses what its line cannot hold, as on a real line.
            Trace("pty", t, p.due, wallUs, p.byte);
        }
    }
}

long long Bridge::WaitUs(uint64_t wallUs) const
{
    if (m_paused)
        return -1;
    const bool busy = (long long)wallUs - (long long)m_lastActivity < (long long)kBusyForUs;
    long long wait = busy ? kBusyStepUs : kQuietStepUs;
    const uint64_t now = SimUs(wallUs);
    for (const auto& terminal : m_terminals) {
        if (!terminal->out.empty())
            wait = std::min(wait, (long long)terminal->out.front().due - (long long)now);
    }
    return std::max(0LL, wait);
}

bool Bridge::Control(const std::string& line, uint64_t wallUs, std::string& error)
{
    avrbridge::Control c;
    std::string wrong;
    if (!ParseControl(line, int(m_boards.size()), c, wrong)) {
        std::fprintf(m_lines, "error: %s\n", wrong.c_str());
        std::fflush(m_lines);
        return true;
    }
    AvrBoard& board = *m_boards[size_t(c.board)];
    switch (c.kind) {
    case ControlKind::Adc:
        board.SetAdc(c.index, int(c.value));
        break;
    case ControlKind::Input:
        board.SetInput(c.index, c.value != 0);
        break;
    case ControlKind::Reset:
        board.Reset();
        break;
    case ControlKind::Pause:
        if (!m_paused) {
            m_heldAt = SimUs(wallUs);
            m_paused = true;
        }
        break;
    case ControlKind::Resume:
        if (m_paused) {
            m_offset = (long long)wallUs - (long long)m_heldAt;
            m_paused = false;
        }
        break;
    case ControlKind::Advance:
        if (m_paused)
            m_heldAt += uint64_t(c.value) * 1000;
        else
            m_offset -= c.value * 1000;
        // Run now, as fast as the simulation goes, so that the answer means it is done.
        if (!Run(wallUs, error))
            return false;
        break;
    }
    std::fprintf(m_lines, "ok %s\n", line.c_str());
    std::fflush(m_lines);
    return true;
}

} // namespace avrbridge
