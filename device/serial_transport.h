// SPDX-License-Identifier: GPL-3.0-or-later
// The two timed exchanges over the serial port: a request and its reply, and a one-line command.
#pragma once

#include <QByteArray>
#include <QString>
#include <cstdint>

class ComPort;
class SerialLink;

// How a reply shows that it is whole, so the wait can end the moment it has all arrived.
enum class ReplyEnd { Frame, Line };

// The wait for a reply's first byte.
constexpr int kSerialReplyTimeoutMs = 500;
// Once a reply has begun: the longest silence between two of its bytes (an HC-12 module passes
// bytes on in bursts some tens of milliseconds apart), and the longest it may take in all, so a
// board that babbles on cannot hold the window.
constexpr int kSerialByteGapMs = 250;
constexpr int kSerialReplyCapMs = 2000;

// The texts of the serial port's warning boxes.
QString SerialPortErrorCaption();
QString SerialWriteFailedText();
QString SerialCloseFailedText();
// The box for an EComPort raised by the open, chosen by its code.
QString SerialOpenErrorText(int code, const QString& portName);

// Clears both queues, zero-fills the buffer, writes the bytes, waits up to timeoutMs for the
// first byte of the reply and reads on into the buffer until the reply is whole (ReplyEnd), the
// buffer is full, kSerialByteGapMs pass without a byte or kSerialReplyCapMs after the first byte
// are over. True when at least one byte arrived. A failed write shows its box through link, stops
// polling and gives false; wait and read errors are raised as EComPort.
bool SerialTransfer(ComPort& port, SerialLink& link, const uint8_t* bytes, int count,
    uint8_t* buffer, int capacity, ReplyEnd end, int timeoutMs = kSerialReplyTimeoutMs);

// Sends text as it is (no terminator added); true when a line feed came back within the time,
// reply then holding the text before it (a carriage return in front of it stays) up to any
// zero byte. Never more than 32 bytes are read.
bool SerialCommand(ComPort& port, SerialLink& link, const QByteArray& text, QByteArray& reply,
    int timeoutMs = kSerialReplyTimeoutMs);
