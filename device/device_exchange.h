// SPDX-License-Identifier: GPL-3.0-or-later
// One command to the board over the link that is up, and the checked data of its reply frame.
#pragma once

#include "device/frame.h"

#include <QByteArray>
#include <QString>
#include <cstdint>

class ComPort;
class DeviceLink;
class SerialLink;

// The mode marks of link choose the path: serial, XMPP (through link.AgentRequest, to the agent
// in link.RemoteJID(), with polling stopped for the request and started after it) or none.
// Returns N, the data bytes then at the front of data; 0 when there is no good frame. Errors of
// the serial port other than a failed write are raised as EComPort.
uint8_t DeviceExchange(ComPort& port, DeviceLink& link, const QString& command, FrameBuffer& data);
// The serial path alone, for a front end that has no other.
uint8_t SerialExchange(ComPort& port, SerialLink& link, const QString& command, FrameBuffer& data);

// The bytes a command goes out as on the serial line: Windows-1250, "?" for what it lacks.
QByteArray CommandBytes(const QString& command);
