// The log request: a text command to the board whose answer is lines of text closed by a status
// line "OK", as the chart command and the server's relay of it ask the board.
#pragma once

#include <QString>
#include <QStringView>

class ComPort;
class DeviceLink;

constexpr int kLogFirstByteMs = 1000;
constexpr int kLogReplyMs = 3000;

// Clears both queues, writes the command as it is (nothing appended) and reads until a line "OK"
// has arrived: the first byte within firstByteMs, the whole answer within totalMs. True when the
// answer holds a line "OK"; reply is then all that was read, status line included, decoded from
// Windows-1250. A failed write shows its box through link, stops polling and gives false; wait
// and read errors are raised as EComPort.
bool SerialLogRequest(ComPort& port, DeviceLink& link, const QString& command, QString& reply,
    int firstByteMs = kLogFirstByteMs, int totalMs = kLogReplyMs);

// Where the last line "OK" (a carriage return before its line feed allowed) starts; -1 without
// one. A final "OK" with no line feed after it counts.
qsizetype StatusLineAt(QStringView text);

// The answer without its status line: the text before the last line "OK"; the text unchanged
// when it has none.
QString WithoutStatusLine(const QString& text);
