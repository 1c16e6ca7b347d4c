// SPDX-License-Identifier: GPL-3.0-or-later
// The simulated boards, the terminals the PC opens and what runs between them: a cable (one
// terminal a board) or HC-12 radio modules (one terminal, the PC's module, and the boards on
// their channels), paced as a 9600-baud line and the radio's transfer delay.
#pragma once

#include "tools/avr-bridge/avr_board.h"
#include "tools/avr-bridge/control.h"
#include "tools/avr-bridge/hc12_module.h"
#include "tools/board-sim/pty.h"

#include <cstdint>
#include <cstdio>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace avrbridge {

struct BridgeOptions
{
    std::vector<std::string> firmware;
    std::vector<std::string> links;
    bool radio = false;
    int radioDelayMs = 0;
    std::vector<int> channels; // a board's radio channel
    int moduleChannel = 1;
    bool paused = false;
};

class Bridge
{
public:
    // lines gets the output pin changes and the answers to control lines; trace, when not null,
    // every byte on the lines.
    Bridge(const BridgeOptions& options, FILE* lines, FILE* trace);
    ~Bridge();

    bool Start(std::string& error);
    std::vector<std::string> TerminalPaths() const;
    std::vector<int> TerminalFds() const;

    // Brings every board to the present; false when one stopped for good.
    bool Run(uint64_t wallUs, std::string& error);
    // Bytes the PC wrote to terminal t.
    void FromPc(size_t t, const uint8_t* bytes, size_t count, uint64_t wallUs);
    // Writes what is due to the terminals.
    void WriteDue(uint64_t wallUs);
    // How long the caller may wait before the next Run; -1 for as long as it likes.
    long long WaitUs(uint64_t wallUs) const;

    // A control line; answers it on lines once done ("ok LINE", or "error: WHY" for a line
    // it cannot take). False only when a board stopped for good meanwhile.
    bool Control(const std::string& line, uint64_t wallUs, std::string& error);

    void RemoveLinks();

private:
    struct Pending
    {
        uint64_t due; // simulated time
        uint8_t byte;
        int board; // -1 for the module's own answer
        bool lost; // met another board's byte in the air
        uint64_t id;
    };
    struct Terminal
    {
        boardsim::PseudoTerminal pty;
        std::deque<Pending> out;
        uint64_t lineDone = 0; // the PC's last byte through its line
        uint64_t outDone = 0; // the last byte to the PC through its line
    };

    uint64_t SimUs(uint64_t wallUs) const;
    uint64_t ByteUs() const;
    void ToPc(Terminal& terminal, uint64_t readyUs, uint8_t byte, int board);
    void Collect(size_t b, uint64_t wallUs);
    void Trace(const char* what, size_t who, uint64_t simUs, uint64_t wallUs, uint8_t byte);

    BridgeOptions m_options;
    FILE* m_lines;
    FILE* m_trace;
    std::vector<std::unique_ptr<AvrBoard>> m_boards;
    std::vector<std::unique_ptr<Terminal>> m_terminals;
    std::optional<Hc12Module> m_module;
    // simulated = wall - m_offset while running; held at m_heldAt while paused.
    long long m_offset = 0;
    bool m_paused = false;
    uint64_t m_heldAt = 0;
    uint64_t m_lastActivity = 0;
    // Bytes the UARTs were given, for the trace: when each board's UART has them.
    std::vector<std::deque<std::pair<uint64_t, uint8_t>>> m_receiving;
    // The last byte each board put into the air (when, and its id), to see two at once.
    std::vector<std::optional<std::pair<uint64_t, uint64_t>>> m_lastInAir;
    uint64_t m_nextId = 0;
};

} // namespace avrbridge
