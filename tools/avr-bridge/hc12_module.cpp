// SPDX-License-Identifier: GPL-3.0-or-later
// What the PC's HC-12 module does with the bytes it is given.
#include "tools/avr-bridge/hc12_module.h"

#include <cctype>
#include <cstdio>
#include <utility>

namespace avrbridge {

namespace {

    const std::string kOn = "HCATON";
    const std::string kOff = "HCATOFF";
    // Longer lines are no command of the module's; they are thrown away.
    constexpr size_t kMaxLine = 32;

    bool BeginsWith(const std::string& text, const std::string& start)
    {
        return text.compare(0, start.size(), start) == 0;
    }

} // namespace

Hc12Module::Hc12Module(int channel)
    : m_channel(channel)
{
}

Hc12Module::Result Hc12Module::Feed(uint8_t byte)
{
    Result result;
    m_held += char(byte);
    if (m_held == kOn || m_held == kOff) {
        m_commandMode = m_held == kOn;
        m_held.clear();
        m_line.clear();
        result.reply = "OK\r\n";
        return result;
    }
    if (BeginsWith(kOn, m_held) || BeginsWith(kOff, m_held))
        return result;
    // Not the mode switch after all: what was held goes on as any other bytes.
    const std::string bytes = std::exchange(m_held, {});
    if (!m_commandMode) {
        result.toAir = bytes;
        return result;
    }
    for (char c : bytes) {
        if (m_line.size() < kMaxLine)
            m_line += c;
        if (c == '\n') {
            Line(result.reply);
            m_line.clear();
        }
    }
    return result;
}

void Hc12Module::Line(std::string& reply)
{
    char text[32];
    if (m_line == "AT\r\n") {
        reply += "OK\r\n";
    } else if (m_line == "AT+RC\r\n") {
        std::snprintf(text, sizeof text, "OK+RC%03d\r\n", m_channel);
        reply += text;
    } else if (m_line.size() == 9 && BeginsWith(m_line, "AT+C") && m_line.compare(7, 2, "\r\n") == 0
        && std::isdigit(static_cast<unsigned char>(m_line[4])) != 0
        && std::isdigit(static_cast<unsigned char>(m_line[5])) != 0
        && std::isdigit(static_cast<unsigned char>(m_line[6])) != 0) {
        const int channel = (m_line[4] - '0') * 100 + (m_line[5] - '0') * 10 + (m_line[6] - '0');
        // As tools/board-sim takes them.
        if (channel >= 1 && channel <= 127) {
            m_channel = channel;
            std::snprintf(text, sizeof text, "OK+C%03d\r\n", m_channel);
            reply += text;
        } else {
            reply += "ERROR\r\n";
        }
    }
}

} // namespace avrbridge
