// SPDX-License-Identifier: GPL-3.0-or-later
// The serial port's basic settings and their home in configport.ini, section "Serial".
#pragma once

#include <QList>
#include <QString>

class IniFile;

enum class StopBits { One, OnePointFive, Two };
enum class Parity { None, Odd, Even, Mark, Space };
enum class FlowControl { Hardware, Software, None, Custom };

struct ComPortSettings
{
    QString Port = DefaultPortName();
    // 0 stands for "Custom": the rate is then CustomBaudRate.
    int BaudRate = 9600;
    int CustomBaudRate = 9600;
    int DataBits = 8;
    StopBits Stop = StopBits::One;
    Parity Par = Parity::None;
    FlowControl Flow = FlowControl::None;

    // The rate the port is opened with.
    int EffectiveBaudRate() const { return BaudRate == 0 ? CustomBaudRate : BaudRate; }

    static QString DefaultPortName();
    static const QList<int>& StandardBaudRates();
};

// Missing keys keep the current value; keys that are present but not recognised take the fixed
// fallbacks the original component used (9600, 1 stop bit, 8 data bits, no parity, custom flow).
void LoadComPortSettings(const IniFile& ini, ComPortSettings& settings);
// Throws EIniFileException when the file cannot be written.
void StoreComPortSettings(IniFile& ini, const ComPortSettings& settings);

// The last part of a port given as a path (/dev/serial/by-id/usb-...-port0 gives usb-...-port0);
// a plain name such as ttyUSB0 or COM3 stays as it is.
QString PortShortName(const QString& port);
// The device node a port name stands for: a path as it is, a short name under /dev.
QString PortDevicePath(const QString& port);

QString BaudRateText(int baudRate);
QString StopBitsText(StopBits stop);
QString ParityText(Parity parity);
QString FlowControlText(FlowControl flow);
