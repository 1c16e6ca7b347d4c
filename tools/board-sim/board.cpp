// SPDX-License-Identifier: GPL-3.0-or-later
// What the simulated board and its radio module answer, and the frame the board's state makes.
#include "tools/board-sim/board.h"

#include <cstdio>

namespace boardsim {

Board::Board(const Config& config, bool hc12)
    : m_config(config)
    , m_hc12(hc12)
    , m_channel(config.channel)
{
    if (const Item* out = config.Output())
        m_outputs = uint8_t(out->start);
}

int Board::GaugeValue(const Item& gauge, long long tick)
{
    const long long range = gauge.max - gauge.min;
    if (range == 0 || gauge.step == 0)
        return gauge.start;
    // A triangle wave between min and max: the value runs with step and turns at either end.
    // Being a closed form it also gives the values before the start, which the log shows.
    const long long period = 2 * range;
    const long long unfolded = (gauge.start - gauge.min) + gauge.step * tick;
    const long long m = ((unfolded % period) + period) % period;
    return gauge.min + int(m <= range ? m : period - m);
}

uint16_t Board::GaugeWord(const Item& gauge, long long tick)
{
    if (gauge.noValue)
        return 0xFFFF;
    const int value = GaugeValue(gauge, tick);
    int trend = int(gauge.trend);
    if (gauge.trend == TrendMode::Auto) {
        const int before = GaugeValue(gauge, tick - 1);
        trend = value > before ? int(TrendMode::Rising)
            : value < before   ? int(TrendMode::Falling)
                               : int(TrendMode::Steady);
    }
    return uint16_t((trend << 14) | (value & 0x3FFF));
}

std::string Board::FrameData(long long tick) const
{
    std::string data(size_t(m_config.FrameLength()), '\0');
    for (const Item& item : m_config.items) {
        switch (item.kind) {
        case ItemKind::Byte:
            data[item.address] = char(item.start);
            break;
        case ItemKind::Output:
            data[item.address] = char(m_outputs);
            break;
        case ItemKind::Input: {
            uint8_t v = uint8_t(item.start);
            if (item.inputMode == InputMode::Walk) {
                const int r = int(tick % 8);
                v = uint8_t((v << r) | (v >> ((8 - r) % 8)));
            } else if (item.inputMode == InputMode::Count) {
                v = uint8_t(v + uint8_t(tick % 256));
            }
            data[item.address] = char(v);
            break;
        }
        case ItemKind::Gauge: {
            const uint16_t w = GaugeWord(item, tick);
            data[item.address] = char(w & 0xFF);
            data[item.address + 1] = char(w >> 8);
            break;
        }
        }
    }
    return data;
}

std::string Board::Frame(const std::string& data)
{
    std::string frame;
    frame += char(uint8_t(data.size()));
    frame += data;
    uint8_t check = 0;
    for (char c : data)
        check ^= uint8_t(c);
    frame += char(check);
    return frame;
}

std::string Board::LogHeader(long long points) { return "LOG " + std::to_string(points) + "\r\n"; }

// Line k of an answer whose newest line is newestK: k minutes-apart steps before the clock.
std::string Board::LogLine(
    const LogCommand& log, long long tick, int clockMinutes, long long k, long long newestK) const
{
    const Item* gauge = m_config.GaugeAt(log.gaugeAddress);
    int decimals = 0;
    for (int d = log.divider; d > 1; d /= 10)
        ++decimals;
    const long long back = newestK - k;
    const long long minutes = (((clockMinutes - back * log.minutesApart) % 1440) + 1440) % 1440;
    const int v = GaugeValue(*gauge, tick - back);
    char line[64];
    std::snprintf(line, sizeof line, "%02lld:%02lld ", minutes / 60, minutes % 60);
    std::string text = line;
    text += std::to_string(v / log.divider);
    if (decimals > 0) {
        const std::string fraction = std::to_string(v % log.divider);
        text += '.';
        text += std::string(size_t(decimals) - fraction.size(), '0') + fraction;
    }
    return text + "\r\n";
}

std::string Board::LogAnswer(const LogCommand& log, long long tick, int clockMinutes) const
{
    const Item* gauge = m_config.GaugeAt(log.gaugeAddress);
    const long long points
        = (gauge && !gauge->noValue) ? (m_logLines >= 0 ? m_logLines : log.points) : 0;
    std::string answer = LogHeader(points);
    for (long long k = 0; k < points; ++k)
        answer += LogLine(log, tick, clockMinutes, k, points - 1);
    answer += "OK\r\n";
    return answer;
}

bool Board::Answer(const Command& command, long long tick, int clockMinutes, Reply& reply)
{
    reply = Reply();
    char text[32];
    switch (command.kind) {
    case CommandKind::HcAtOn:
        if (!m_hc12)
            return false;
        m_commandMode = true;
        reply.bytes = "OK\r\n";
        return true;
    case CommandKind::HcAtOff:
        if (!m_hc12)
            return false;
        m_commandMode = false;
        reply.bytes = "OK\r\n";
        return true;
    case CommandKind::At:
    case CommandKind::AtRc:
    case CommandKind::AtChannel:
        // Outside command mode the module passes these on to the board, which ignores them.
        if (!m_commandMode)
            return false;
        if (command.kind == CommandKind::At) {
            reply.bytes = "OK\r\n";
        } else if (command.kind == CommandKind::AtRc) {
            std::snprintf(text, sizeof text, "OK+RC%03d\r\n", m_channel);
            reply.bytes = text;
        } else if (command.first >= 1 && command.first <= 127) {
            m_channel = command.first;
            std::snprintf(text, sizeof text, "OK+C%03d\r\n", m_channel);
            reply.bytes = text;
        } else {
            reply.bytes = "ERROR\r\n";
        }
        return true;
    case CommandKind::State:
    case CommandKind::Port:
    case CommandKind::Log:
        break;
    }
    // In command mode the module keeps what it hears to itself: nothing reaches the board.
    if (m_commandMode)
        return false;
    if (command.kind == CommandKind::Log) {
        reply.log = &m_config.logs[size_t(command.logIndex)];
        reply.bytes = LogAnswer(*reply.log, tick, clockMinutes);
        return true;
    }
    if (command.kind == CommandKind::Port && command.first <= 7 && command.second <= 1
        && m_config.Output()) {
        const uint8_t bit = uint8_t(1u << command.first);
        m_outputs = command.second ? uint8_t(m_outputs | bit) : uint8_t(m_outputs & ~bit);
    }
    reply.bytes = Frame(FrameData(tick));
    reply.frame = true;
    return true;
}

} // namespace boardsim
