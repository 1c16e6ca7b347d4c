// SPDX-License-Identifier: GPL-3.0-or-later
// The HC-12 radio module's channel: command mode, reading and setting the channel, its labels.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

class ComPort;
class SerialLink;

constexpr int kHc12Channels = 100;
// The pause after "HCATON" that the module needs before it takes AT commands.
constexpr int kHc12PauseMs = 100;

// "C" and the number in three digits ("C%03d"): C005, C012; "C000" names no channel.
QString ChannelLabel(int channel);
QString NoChannelText();
// C001 to C100 in order: the channel box's items, item index = channel - 1.
QStringList ChannelLabels();
// The dashboard set of a serial board: the port name, "/" and the channel text.
QString SerialSetName(const QString& portName, const QString& channelText);

// The reply to "AT+RC\r\n" read with the pattern "OK+RC%03d"; nothing when it does not match.
std::optional<int> ParseChannelReply(const QByteArray& reply);

// Each true when the module answered with a line within the wait.
bool Hc12EnterCommandMode(ComPort& port, SerialLink& link);
bool Hc12LeaveCommandMode(ComPort& port, SerialLink& link);
bool Hc12ReadChannel(ComPort& port, SerialLink& link, std::optional<int>& channel);
bool Hc12SetChannel(ComPort& port, SerialLink& link, const QString& label);

// The channel query at the opening of the port: HCATON, stop polling, pause, AT+RC, HCATOFF and
// polling started again only when the module answered all of it. The channel the module named,
// if any; the caller selects its item (when 1 to 100) and sets the channel text from it.
std::optional<int> Hc12QueryChannel(ComPort& port, SerialLink& link);

enum class Hc12Change {
    NotAnswered, // "HCATON" went unanswered: nothing changes
    Switched, // the channel text is the new label; rebuild the dashboard for it
};
// The change of channel to label ("C005"): HCATON, stop polling, pause, switched (where the
// caller takes the label as its channel text, so that a failure later still leaves it set),
// AT+label. When that is answered showInfo gets the confirmation text and, once it returns,
// HCATOFF; polling starts again when that is answered too.
Hc12Change Hc12ChangeChannel(ComPort& port, SerialLink& link, const QString& label,
    const std::function<void()>& switched, const std::function<void(const QString&)>& showInfo);
QString ChannelSetMessage(const QString& label);
