// SPDX-License-Identifier: GPL-3.0-or-later
// The HC-12 module's command dialogue, over SerialCommand.
#include "device/hc12.h"

#include "device/serial_link.h"
#include "device/serial_transport.h"

#include <QThread>
#include <cstdio>

QString ChannelLabel(int channel) { return QString::asprintf("C%03d", channel); }

QString NoChannelText() { return ChannelLabel(0); }

QStringList ChannelLabels()
{
    QStringList labels;
    labels.reserve(kHc12Channels);
    for (int i = 1; i <= kHc12Channels; ++i)
        labels.append(ChannelLabel(i));
    return labels;
}

QString SerialSetName(const QString& portName, const QString& channelText)
{
    return portName + QLatin1Char('/') + channelText;
}

std::optional<int> ParseChannelReply(const QByteArray& reply)
{
    // The original read it with this very pattern, blanks and a sign before the digits included.
    int n = 0;
    if (std::sscanf(reply.constData(), "OK+RC%3d", &n) != 1)
        return std::nullopt;
    return n;
}

bool Hc12EnterCommandMode(ComPort& port, SerialLink& link)
{
    QByteArray reply;
    return SerialCommand(port, link, "HCATON", reply);
}

bool Hc12LeaveCommandMode(ComPort& port, SerialLink& link)
{
    QByteArray reply;
    return SerialCommand(port, link, "HCATOFF", reply);
}

bool Hc12ReadChannel(ComPort& port, SerialLink& link, std::optional<int>& channel)
{
    channel.reset();
    QByteArray reply;
    if (!SerialCommand(port, link, "AT+RC\r\n", reply))
        return false;
    channel = ParseChannelReply(reply);
    return true;
}

bool Hc12SetChannel(ComPort& port, SerialLink& link, const QString& label)
{
    QByteArray reply;
    return SerialCommand(port, link, "AT+" + label.toLatin1() + "\r\n", reply);
}

std::optional<int> Hc12QueryChannel(ComPort& port, SerialLink& link)
{
    if (!Hc12EnterCommandMode(port, link))
        return std::nullopt;
    link.StopPolling();
    QThread::msleep(kHc12PauseMs);
    std::optional<int> channel;
    if (!Hc12ReadChannel(port, link, channel))
        return std::nullopt;
    if (Hc12LeaveCommandMode(port, link))
        link.StartPolling();
    return channel;
}

QString ChannelSetMessage(const QString& label)
{
    return QStringLiteral("Ustawiono kanał ") + label
        + QStringLiteral(" w module komunikacji bezprzewodowej - HC12");
}

Hc12Change Hc12ChangeChannel(ComPort& port, SerialLink& link, const QString& label,
    const std::function<void()>& switched, const std::function<void(const QString&)>& showInfo)
{
    if (!Hc12EnterCommandMode(port, link))
        return Hc12Change::NotAnswered;
    link.StopPolling();
    QThread::msleep(kHc12PauseMs);
    if (switched)
        switched();
    if (Hc12SetChannel(port, link, label)) {
        if (showInfo)
            showInfo(ChannelSetMessage(label));
        if (Hc12LeaveCommandMode(port, link))
            link.StartPolling();
    }
    return Hc12Change::Switched;
}
