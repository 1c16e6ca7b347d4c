// SPDX-License-Identifier: GPL-3.0-or-later
// The simulated board and the HC-12 module in front of it: state, frames and answers.
#pragma once

#include "tools/board-sim/command_reader.h"
#include "tools/board-sim/config.h"

#include <cstdint>
#include <string>

namespace boardsim {

struct Reply
{
    std::string bytes;
    bool frame = false; // a state frame, as opposed to a text answer
    const LogCommand* log = nullptr; // the log command answered, if it was one
};

class Board
{
public:
    // hc12: a radio module sits in front of the board and takes HCATON; without it those bytes
    // reach the board, which does not know them.
    Board(const Config& config, bool hc12);

    // tick counts the value steps since the start; clockMinutes is the time of day for the log.
    // False when nobody answers the command.
    bool Answer(const Command& command, long long tick, int clockMinutes, Reply& reply);

    std::string FrameData(long long tick) const;
    // Length byte, data, and the XOR of the data bytes.
    static std::string Frame(const std::string& data);
    static int GaugeValue(const Item& gauge, long long tick);
    static uint16_t GaugeWord(const Item& gauge, long long tick);

    // Every log answer holds this many value lines instead of the configured count (-1).
    void SetLogLines(long long lines) { m_logLines = lines; }
    // The header of a log answer that never ends, and its k-th value line (k = 0 first).
    static std::string LogHeader(long long points);
    std::string LogLine(const LogCommand& log, long long tick, int clockMinutes, long long k,
        long long newestK) const;

    int Channel() const { return m_channel; }
    bool InCommandMode() const { return m_commandMode; }

private:
    std::string LogAnswer(const LogCommand& log, long long tick, int clockMinutes) const;

    const Config& m_config;
    uint8_t m_outputs = 0;
    bool m_hc12;
    bool m_commandMode = false;
    int m_channel;
    long long m_logLines = -1;
};

} // namespace boardsim
