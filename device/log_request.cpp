// SPDX-License-Identifier: GPL-3.0-or-later
// The log request over the serial port and the status line that closes its answer.
#include "device/log_request.h"

#include "device/device_exchange.h"
#include "device/reply_wait.h"
#include "device/serial_link.h"
#include "device/serial_transport.h"
#include "platform/com_port.h"
#include "platform/cp1250.h"

#include <QByteArray>
#include <QDeadlineTimer>
#include <algorithm>

namespace {

bool IsStatusLine(QByteArrayView line)
{
    if (line.endsWith('\r'))
        line.chop(1);
    return line == "OK";
}

// Looks only at the lines completed since from, so a long answer is scanned once.
bool StatusLineArrived(const QByteArray& bytes, qsizetype& from)
{
    qsizetype lf;
    while ((lf = bytes.indexOf('\n', from)) >= 0) {
        const bool status = IsStatusLine(QByteArrayView(bytes).sliced(from, lf - from));
        from = lf + 1;
        if (status)
            return true;
    }
    return false;
}

}

bool SerialLogRequest(ComPort& port, SerialLink& link, const QString& command, QString& reply,
    bool* cut, int firstByteMs, int totalMs)
{
    reply.clear();
    if (cut)
        *cut = false;
    if (link.ExchangeAbandoned())
        return false;
    port.ClearBuffer(true, true);
    const QByteArray bytes = CommandBytes(command);
    try {
        port.Write(reinterpret_cast<const uint8_t*>(bytes.constData()), int(bytes.size()));
    } catch (const EComPort&) {
        link.StopPolling();
        link.ShowSerialPortError(SerialWriteFailedText());
        return false;
    }
    // Every wait sleeps in the port's own wait call and ends the moment the status line is in.
    const QDeadlineTimer all(totalMs);
    QByteArray received;
    qsizetype scanned = 0;
    bool complete = false;
    while (!complete && received.size() < kLogReplyMaxBytes) {
        const qint64 left = received.isEmpty() ? std::min<qint64>(firstByteMs, all.remainingTime())
                                               : all.remainingTime();
        if (left <= 0 || !WaitForReply(port, link, int(left)))
            break;
        const int waiting
            = int(std::min<qint64>(port.InputCount(), kLogReplyMaxBytes - received.size()));
        if (waiting <= 0)
            break;
        const qsizetype at = received.size();
        received.resize(at + waiting);
        const int n = port.Read(reinterpret_cast<uint8_t*>(received.data()) + at, waiting);
        received.resize(at + std::max(n, 0));
        if (n <= 0)
            break;
        complete = StatusLineArrived(received, scanned);
    }
    if (link.ExchangeAbandoned())
        return false;
    if (!complete && received.size() >= kLogReplyMaxBytes) {
        // A line the limit fell inside is no line of the answer.
        received.truncate(received.lastIndexOf('\n') + 1);
        reply = Cp1250::Decode(received);
        if (cut)
            *cut = true;
        return false;
    }
    reply = Cp1250::Decode(received);
    return complete || StatusLineAt(reply) >= 0;
}

qsizetype StatusLineAt(QStringView text)
{
    qsizetype end = text.size();
    // A line feed closing the text ends the last line, not one more empty line.
    if (end > 0 && text.at(end - 1) == u'\n')
        --end;
    while (true) {
        // lastIndexOf counts a negative start from the end.
        const qsizetype lf = end > 0 ? text.lastIndexOf(u'\n', end - 1) : -1;
        const qsizetype start = lf + 1;
        QStringView line = text.mid(start, end - start);
        if (line.endsWith(u'\r'))
            line.chop(1);
        if (line == u"OK")
            return start;
        if (lf < 0)
            break;
        end = lf;
    }
    return -1;
}

QString WithoutStatusLine(const QString& text)
{
    const qsizetype at = StatusLineAt(text);
    return at < 0 ? text : text.left(at);
}
