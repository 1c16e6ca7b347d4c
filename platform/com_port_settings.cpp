// SPDX-License-Identifier: GPL-3.0-or-later
// The serial port's basic settings and their home in configport.ini, section "Serial".
#include "platform/com_port_settings.h"

#include "platform/ini_file.h"

#include <QList>

static const QString kSection = QStringLiteral("Serial");

QString ComPortSettings::DefaultPortName()
{
#ifdef Q_OS_WIN
    return QStringLiteral("COM1");
#else
    return QStringLiteral("ttyS0");
#endif
}

QString PortShortName(const QString& port)
{
    return port.mid(port.lastIndexOf(QLatin1Char('/')) + 1);
}

QString PortDevicePath(const QString& port)
{
    return port.contains(QLatin1Char('/')) ? port : QStringLiteral("/dev/") + port;
}

const QList<int>& ComPortSettings::StandardBaudRates()
{
    static const QList<int> rates { 110, 300, 600, 1200, 2400, 4800, 9600, 14400, 19200, 38400,
        56000, 57600, 115200, 128000, 256000 };
    return rates;
}

QString BaudRateText(int baudRate)
{
    return baudRate == 0 ? QStringLiteral("Custom") : QString::number(baudRate);
}

QString StopBitsText(StopBits stop)
{
    switch (stop) {
    case StopBits::OnePointFive:
        return QStringLiteral("1.5");
    case StopBits::Two:
        return QStringLiteral("2");
    case StopBits::One:
        break;
    }
    return QStringLiteral("1");
}

QString ParityText(Parity parity)
{
    static const char* const names[] = { "None", "Odd", "Even", "Mark", "Space" };
    return QString::fromLatin1(names[int(parity)]);
}

QString FlowControlText(FlowControl flow)
{
    static const char* const names[] = { "Hardware", "Software", "None", "Custom" };
    return QString::fromLatin1(names[int(flow)]);
}

// Finds text among the names of an enumeration, ignoring letter case.
template <typename E, typename NameFn>
static E Recognise(const QString& text, int count, NameFn name, E fallback)
{
    for (int i = 0; i < count; ++i) {
        if (text.compare(name(E(i)), Qt::CaseInsensitive) == 0)
            return E(i);
    }
    return fallback;
}

void LoadComPortSettings(const IniFile& ini, ComPortSettings& s)
{
    s.Port = ini.ReadString(kSection, QStringLiteral("Port"), s.Port);

    const QString baud
        = ini.ReadString(kSection, QStringLiteral("BaudRate"), BaudRateText(s.BaudRate));
    if (baud.compare(QStringLiteral("Custom"), Qt::CaseInsensitive) == 0) {
        s.BaudRate = 0;
        s.CustomBaudRate = ini.ReadInteger(kSection, QStringLiteral("CustomBaudRate"), 9600);
    } else {
        bool ok = false;
        const int rate = baud.toInt(&ok);
        s.BaudRate = ok && ComPortSettings::StandardBaudRates().contains(rate) ? rate : 9600;
    }

    const QString stop = ini.ReadString(kSection, QStringLiteral("StopBits"), StopBitsText(s.Stop));
    s.Stop = Recognise(stop, 3, StopBitsText, StopBits::One);

    const QString bits
        = ini.ReadString(kSection, QStringLiteral("DataBits"), QString::number(s.DataBits));
    bool ok = false;
    const int dataBits = bits.trimmed().toInt(&ok);
    s.DataBits = ok && dataBits >= 5 && dataBits <= 8 ? dataBits : 8;

    const QString parity = ini.ReadString(kSection, QStringLiteral("Parity"), ParityText(s.Par));
    s.Par = Recognise(parity, 5, ParityText, Parity::None);

    const QString flow
        = ini.ReadString(kSection, QStringLiteral("FlowControl"), FlowControlText(s.Flow));
    s.Flow = Recognise(flow, 4, FlowControlText, FlowControl::Custom);
}

void StoreComPortSettings(IniFile& ini, const ComPortSettings& s)
{
    ini.WriteString(kSection, QStringLiteral("Port"), s.Port);
    ini.WriteString(kSection, QStringLiteral("BaudRate"), BaudRateText(s.BaudRate));
    if (s.BaudRate == 0)
        ini.WriteInteger(kSection, QStringLiteral("CustomBaudRate"), s.CustomBaudRate);
    ini.WriteString(kSection, QStringLiteral("StopBits"), StopBitsText(s.Stop));
    ini.WriteString(kSection, QStringLiteral("DataBits"), QString::number(s.DataBits));
    ini.WriteString(kSection, QStringLiteral("Parity"), ParityText(s.Par));
    ini.WriteString(kSection, QStringLiteral("FlowControl"), FlowControlText(s.Flow));
}
