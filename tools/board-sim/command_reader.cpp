// SPDX-License-Identifier: GPL-3.0-or-later
// Recognising commands in the client's byte stream.
#include "tools/board-sim/command_reader.h"

#include "tools/board-sim/config.h"

#include <algorithm>

namespace boardsim {

CommandReader::CommandReader(const std::vector<std::string>& logTexts)
    : m_patterns(BuiltIn())
{
    for (size_t i = 0; i < logTexts.size(); ++i)
        m_patterns.push_back({ logTexts[i], false, CommandKind::Log, int(i) });
}

std::vector<CommandReader::Pattern> CommandReader::BuiltIn()
{
    return {
        { "at+state?", false, CommandKind::State, 0 },
        { "at+port#=#", true, CommandKind::Port, 0 },
        { "HCATON", false, CommandKind::HcAtOn, 0 },
        { "HCATOFF", false, CommandKind::HcAtOff, 0 },
        { "AT\r\n", false, CommandKind::At, 0 },
        { "AT+RC\r\n", false, CommandKind::AtRc, 0 },
        { "AT+C###\r\n", true, CommandKind::AtChannel, 0 },
    };
}

CommandReader::Match CommandReader::MatchAt(const Pattern& pattern, const std::string& bytes)
{
    const size_t n = std::min(pattern.text.size(), bytes.size());
    for (size_t i = 0; i < n; ++i) {
        const char want = pattern.text[i];
        const char got = bytes[i];
        const bool ok
            = (pattern.digits && want == '#') ? (got >= '0' && got <= '9') : (got == want);
        if (!ok)
            return Match::None;
    }
    return bytes.size() >= pattern.text.size() ? Match::Complete : Match::Prefix;
}

Command CommandReader::Make(const Pattern& pattern, const std::string& bytes)
{
    Command c;
    c.kind = pattern.kind;
    c.text = bytes.substr(0, pattern.text.size());
    c.logIndex = pattern.logIndex;
    if (pattern.kind == CommandKind::Port) {
        c.first = c.text[7] - '0';
        c.second = c.text[9] - '0';
    } else if (pattern.kind == CommandKind::AtChannel) {
        c.first = (c.text[4] - '0') * 100 + (c.text[5] - '0') * 10 + (c.text[6] - '0');
    }
    return c;
}

void CommandReader::Feed(const char* bytes, size_t count, std::vector<ReaderEvent>& events)
{
    m_buffer.append(bytes, count);
    std::string dropped;
    while (!m_buffer.empty()) {
        bool pending = false;
        const Pattern* complete = nullptr;
        for (const Pattern& p : m_patterns) {
            const Match m = MatchAt(p, m_buffer);
            if (m == Match::Complete) {
                complete = &p;
                break;
            }
            if (m == Match::Prefix)
                pending = true;
        }
        if (complete) {
            if (!dropped.empty()) {
                events.push_back({ true, Command { CommandKind::State, dropped, 0, 0, 0 } });
                dropped.clear();
            }
            const Command c = Make(*complete, m_buffer);
            m_buffer.erase(0, c.text.size());
            events.push_back({ false, c });
            continue;
        }
        if (pending)
            break;
        dropped += m_buffer[0];
        m_buffer.erase(0, 1);
    }
    if (!dropped.empty())
        events.push_back({ true, Command { CommandKind::State, dropped, 0, 0, 0 } });
}

void CommandReader::DropPending(std::vector<ReaderEvent>& events)
{
    if (m_buffer.empty())
        return;
    events.push_back({ true, Command { CommandKind::State, m_buffer, 0, 0, 0 } });
    m_buffer.clear();
}

bool CommandReader::CheckLogTexts(const std::vector<std::string>& logTexts, std::string& error)
{
    std::vector<Pattern> patterns = BuiltIn();
    for (size_t i = 0; i < logTexts.size(); ++i)
        patterns.push_back({ logTexts[i], false, CommandKind::Log, int(i) });
    for (size_t i = 0; i < logTexts.size(); ++i) {
        const Pattern& log = patterns[BuiltIn().size() + i];
        for (const Pattern& other : patterns) {
            if (&other == &log)
                continue;
            // Either other matches within log's text, or log's text could grow into other.
            if (MatchAt(other, log.text) != Match::None) {
                error = "log command \"" + Escape(log.text) + "\" clashes with \""
                    + Escape(other.text) + "\": one is the beginning of the other";
                return false;
            }
        }
    }
    return true;
}

} // namespace boardsim
