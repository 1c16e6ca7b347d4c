// SPDX-License-Identifier: GPL-3.0-or-later
// The request/reply exchanges over the serial port.
#include "device/serial_transport.h"

#include "device/frame.h"
#include "device/reply_wait.h"
#include "device/serial_link.h"
#include "platform/com_port.h"

#include <QDeadlineTimer>
#include <algorithm>
#include <array>
#include <cstring>

namespace {

bool ReplyWhole(ReplyEnd end, const uint8_t* bytes, int count)
{
    if (end == ReplyEnd::Frame)
        return FrameComplete(bytes, count);
    return std::memchr(bytes, '\n', size_t(count)) != nullptr;
}

} // namespace

QString SerialPortErrorCaption() { return QStringLiteral("Błąd portu szeregowego"); }

QString SerialWriteFailedText()
{
    return QStringLiteral("Wysyłanie danych zakończone niepowodzeniem!");
}

QString SerialCloseFailedText()
{
    return QStringLiteral("Zamykanie portu zakończone niepowodzeniem!");
}

QString SerialOpenErrorText(int code, const QString& portName)
{
    if (code == 1)
        return QStringLiteral("Błąd otwarcia portu '") + portName
            + QStringLiteral("'. Wybrany port jest nieprawidłowy lub zajęty.");
    if (code == 2 || code == 3)
        return QStringLiteral("Błąd odczytu na porcie szeregowym.");
    return QStringLiteral("Niezidentyfikowany błąd portu '") + portName + QStringLiteral("'.");
}

bool SerialTransfer(ComPort& port, SerialLink& link, const uint8_t* bytes, int count,
    uint8_t* buffer, int capacity, ReplyEnd end, int timeoutMs)
{
    if (capacity > 0)
        std::memset(buffer, 0, size_t(capacity));
    if (link.ExchangeAbandoned())
        return false;
    port.ClearBuffer(true, true);
    try {
        port.Write(bytes, count);
    } catch (const EComPort&) {
        // Stopped first: the box's loop would otherwise run the next poll behind it.
        link.StopPolling();
        link.ShowSerialPortError(SerialWriteFailedText());
        return false;
    }
    // A line at 9600 baud or a radio hands a reply over in pieces, and a radio may start late:
    // the time-out is for the first byte only, then reading goes on for as long as bytes keep
    // coming, until the reply is whole or the buffer full.
    int got = 0;
    QDeadlineTimer cap;
    while (got < capacity) {
        int wait = timeoutMs;
        if (got > 0) {
            wait = int(std::min<qint64>(kSerialByteGapMs, cap.remainingTime()));
            if (wait <= 0)
                break;
        }
        if (!WaitForReply(port, link, wait))
            break;
        // What has come, as much as fits: the same bytes as asking for the count first, without
        // asking the system once more.
        const int n = port.Read(buffer + got, capacity - got);
        if (n <= 0)
            break;
        if (got == 0)
            cap.setRemainingTime(kSerialReplyCapMs);
        got += n;
        if (ReplyWhole(end, buffer, got))
            break;
    }
    return got > 0 && !link.ExchangeAbandoned();
}

bool SerialCommand(
    ComPort& port, SerialLink& link, const QByteArray& text, QByteArray& reply, int timeoutMs)
{
    reply.clear();
    std::array<uint8_t, kFrameBufferSize> buffer;
    if (!SerialTransfer(port, link, reinterpret_cast<const uint8_t*>(text.constData()),
            int(text.size()), buffer.data(), int(buffer.size()), ReplyEnd::Line, timeoutMs))
        return false;
    const void* lf = std::memchr(buffer.data(), '\n', buffer.size());
    if (!lf)
        return false;
    const size_t lineLength = size_t(static_cast<const uint8_t*>(lf) - buffer.data());
    // The reply is a C string in the original: a zero byte ends it early.
    const void* zero = std::memchr(buffer.data(), 0, lineLength);
    const size_t length
        = zero ? size_t(static_cast<const uint8_t*>(zero) - buffer.data()) : lineLength;
    reply = QByteArray(reinterpret_cast<const char*>(buffer.data()), qsizetype(length));
    return true;
}
