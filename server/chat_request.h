// SPDX-License-Identifier: GPL-3.0-or-later
// What a contact's chat body asks of the served board: the one place that says which bodies may
// reach the board, in what form, and which of them a contact with the right "view" may send.
#pragma once

#include <QString>

// The longest body relayed to the board, in UTF-8 bytes.
constexpr int kMaxCommandBytes = 64;

// What a client sends for the dashboard the server stores for its board. It holds no "at+", so a
// server that does not know it never passes it to a board (the Windows original drops such a
// body, an older Kivotec answers it with its help), and the original client never sends it.
QString DashboardRequestText();

enum class ChatRequestKind {
    // No "at+" in any letter case: a person's words ("stan", "pomoc", anything else).
    Words,
    // Over kMaxCommandBytes.
    TooLong,
    // A line break or another control character, or a second "at+": the board would read two
    // commands where the audit shows one.
    Malformed,
    // "at+state?", perhaps after one word.
    State,
    // A log command: "at+log1h" or "at+log12h", bare, with "?" or with "=" and a name.
    Log,
    // "at+portK=V", K from 0 to 7, V 0 or 1.
    Port,
    // One "at+" command of the board's own that is none of the above.
    Other,
    // DashboardRequestText in any letter case, blanks around it: answered by the server itself.
    Dashboard,
};

struct ChatRequest
{
    ChatRequestKind kind = ChatRequestKind::Words;
    // What the board gets: rebuilt from what was parsed for State, Port and a strict Log; for a
    // loose Log the body from its "at+" on and for Other the whole body, each with the "at+" and
    // the command's known word in lower case. Empty for Words, TooLong and Malformed.
    QString command;
    // Words: the body without the white space around it. Malformed: why, for the log.
    QString text;
    // Exactly one read command of the strict form (State, or a Log with no text before it and a
    // name of letters, digits, "_", "-" and "." up to 32 long), or Dashboard: what a "view"
    // contact may send.
    bool read = false;
    // The board answers it with its state frame (State, Port, and Other when its word is "port").
    bool stateFrame = false;
};

ChatRequest ParseChatBody(const QString& body);
