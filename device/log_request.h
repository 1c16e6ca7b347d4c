// SPDX-License-Identifier: GPL-3.0-or-later
// The log request: a text command to the board whose answer is lines of text closed by a status
// line "OK", as the chart command and the server's relay of it ask the board.
#pragma once

#include <QString>
#include <QStringView>

class ComPort;
class SerialLink;

constexpr int kLogFirstByteMs = 1000;
constexpr int kLogReplyMs = 3000;
// A 9600-baud line brings about 1 KB a second, so a real log is far below this; a board that
// sends without end over a fast link (USB) is read no further. A log of tens of thousands of
// entries still fits, to be thinned for the chart.
constexpr qsizetype kLogReplyMaxBytes = 1024 * 1024;

// Clears both queues, writes the command as it is (nothing appended) and reads until a line "OK"
// has arrived: the first byte within firstByteMs, the whole answer within totalMs, and no more
// than kLogReplyMaxBytes. True when the answer holds a line "OK"; reply is then all that was
// read, status line included, decoded from Windows-1250. An answer that reached the byte limit
// first gives false, reply then holding its whole lines and *cut set. A failed write shows its
// box through link, stops polling and gives false; wait and read errors are raised as EComPort;
// an exchange the link gives up gives false with an empty reply.
bool SerialLogRequest(ComPort& port, SerialLink& link, const QString& command, QString& reply,
    bool* cut = nullptr, int firstByteMs = kLogFirstByteMs, int totalMs = kLogReplyMs);

// Where the last line "OK" (a carriage return before its line feed allowed) starts; -1 without
// one. A final "OK" with no line feed after it counts.
qsizetype StatusLineAt(QStringView text);

// The answer without its status line: the text before the last line "OK"; the text unchanged
// when it has none.
QString WithoutStatusLine(const QString& text);
