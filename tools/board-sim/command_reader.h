// SPDX-License-Identifier: GPL-3.0-or-later
// Picks the board's commands out of the byte stream the client writes, which has no terminators.
#pragma once

#include <string>
#include <vector>

namespace boardsim {

enum class CommandKind { State, Port, HcAtOn, HcAtOff, At, AtRc, AtChannel, Log };

struct Command
{
    CommandKind kind = CommandKind::State;
    std::string text; // the bytes exactly as received
    int first = 0; // port number, or channel number
    int second = 0; // port value
    int logIndex = 0;
};

struct ReaderEvent
{
    bool dropped = false; // true: bytes thrown away, in text; false: command
    Command command;
};

// A command is taken the moment its last byte arrives. Bytes that cannot begin any command are
// dropped one at a time, so a command written after garbage is still found wherever it starts.
// Input that waits as the beginning of a command is held at most as long as the longest command.
class CommandReader
{
public:
    explicit CommandReader(const std::vector<std::string>& logTexts);

    void Feed(const char* bytes, size_t count, std::vector<ReaderEvent>& events);
    // Gives up on a half command, for when the client has gone quiet in the middle of one.
    void DropPending(std::vector<ReaderEvent>& events);
    bool HasPending() const { return !m_buffer.empty(); }

    // Commands are taken without waiting for more bytes, so no command may be the beginning of
    // another one.
    static bool CheckLogTexts(const std::vector<std::string>& logTexts, std::string& error);

private:
    struct Pattern
    {
        std::string text;
        bool digits; // '#' in text stands for one decimal digit
        CommandKind kind;
        int logIndex;
    };
    enum class Match { None, Prefix, Complete };

    static std::vector<Pattern> BuiltIn();
    static Match MatchAt(const Pattern& pattern, const std::string& bytes);
    static Command Make(const Pattern& pattern, const std::string& bytes);

    std::vector<Pattern> m_patterns;
    std::string m_buffer;
};

} // namespace boardsim
