// SPDX-License-Identifier: GPL-3.0-or-later
// The set a client's dashboard for an agent is stored under.
#include "layout/agent_set.h"

#include "platform/control_chars.h"
#include "platform/ini_file.h"

#include <QStringList>
#include <algorithm>

namespace {

// What PortShortName gives for the ports Kivotec serves: ttyUSB0, COM3, rfcomm0, a link's name.
bool PortPart(const QString& port)
{
    constexpr qsizetype kMaxPort = 64;
    return !port.isEmpty() && port.size() <= kMaxPort
        && std::all_of(port.begin(), port.end(), [](QChar c) {
               return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z')
                   || (c >= u'0' && c <= u'9') || c == u'_' || c == u'-' || c == u'.' || c == u'+';
           });
}

// "C" and three digits, as ChannelLabel writes it.
bool ChannelPart(const QString& channel)
{
    return channel.size() == 4 && channel[0] == u'C'
        && std::all_of(
            channel.begin() + 1, channel.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
}

}

QString AgentStableSet(const QString& agentJid)
{
    const qsizetype slash = agentJid.indexOf(u'/');
    if (slash <= 0)
        return QString();
    const QStringList parts = agentJid.mid(slash + 1).split(u'/');
    // "Serwer", the PC's name when it had one, the port, the channel.
    if ((parts.size() != 3 && parts.size() != 4) || parts.first() != QLatin1String("Serwer"))
        return QString();
    const QString& port = parts[parts.size() - 2];
    const QString& channel = parts.last();
    const QString set = agentJid.left(slash) + u'/' + port + u'/' + channel;
    if (!PortPart(port) || !ChannelPart(channel) || !SetNameUsable(set))
        return QString();
    return set;
}

bool SetStored(const IniReading& cards, const QString& setName)
{
    return cards.Section(setName).Has(QStringLiteral("CNT"));
}

QString AgentSetName(const QString& agentJid, const IniReading& cards)
{
    if (SetStored(cards, agentJid))
        return agentJid;
    const QString stable = AgentStableSet(agentJid);
    return stable.isEmpty() ? agentJid : stable;
}

bool SetNameUsable(const QString& setName)
{
    return !setName.trimmed().isEmpty() && !setName.contains(u']') && !HasControlChar(setName);
}
