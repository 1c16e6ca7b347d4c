// SPDX-License-Identifier: GPL-3.0-or-later
// The roster as the server keeps it, presences per resource, and directed presence.
#include "xmpp/xml_element.h"
#include "xmpp/xmpp.h"

#include <algorithm>

QString BareJid(const QString& jid)
{
    const qsizetype slash = jid.indexOf(QLatin1Char('/'));
    return slash < 0 ? jid : jid.left(slash);
}

bool XMPP::FromOwnAccount(const QString& from) const
{
    return from.isEmpty() || from == OwnBareJid() || from == UserName + QLatin1Char('@') + Server;
}

void XMPP::UpdatePresence(const TPL& presence)
{
    const qsizetype slash = presence.from.indexOf(QLatin1Char('/'));
    if (slash < 0)
        return;
    // Anyone may send us presences from any number of resources. A stranger's are not kept (his
    // subscription question needs only the event), and a contact's resources are capped.
    const QString bare = presence.from.left(slash);
    TPRESENCE p;
    p.type = presence.type;
    p.show = presence.show;
    p.status = presence.status;
    const auto item = Roster.find(bare);
    if (item != Roster.end() && item->item) {
        StorePresence(item->presence, presence.from.mid(slash + 1), p);
        return;
    }
    if (!m_rosterAsked
        || (!m_earlyPresences.contains(bare) && m_earlyPresences.size() >= MaxEarlyContacts))
        return;
    StorePresence(m_earlyPresences[bare], presence.from.mid(slash + 1), p);
}

void XMPP::StorePresence(
    QMap<QString, TPRESENCE>& resources, const QString& resource, const TPRESENCE& presence)
{
    if (resources.size() >= MaxResources && !resources.contains(resource)) {
        resources.erase(std::min_element(resources.begin(), resources.end(),
            [](const TPRESENCE& a, const TPRESENCE& b) { return a.stored < b.stored; }));
    }
    TPRESENCE& p = resources[resource];
    p.type = presence.type;
    p.show = presence.show;
    p.status = presence.status;
    p.stored = ++m_presencesStored;
}

bool XMPP::InRoster(const QString& jid) const
{
    const auto it = Roster.constFind(BareJid(jid));
    return it != Roster.cend() && it->item
        && (it->subscription == QLatin1String("from") || it->subscription == QLatin1String("both"));
}

void XMPP::SendPresenceTo(const QString& type, const QString& to, const QString& status)
{
    if (!Authenticated)
        return;
    QString out = QStringLiteral("<presence type=\"") + EscapeXml(type) + QStringLiteral("\" to=\"")
        + EscapeXml(to) + QLatin1Char('"');
    if (status.isEmpty())
        out += QStringLiteral("/>");
    else
        out += QStringLiteral(">\n<status>") + EscapeXml(status)
            + QStringLiteral("</status>\n</presence>");
    Send(out);
}

QString XMPP::OwnBareJid() const
{
    return Jid.isEmpty() ? UserName + QLatin1Char('@') + Server : BareJid(Jid);
}

void XMPP::ApplyRosterPush(const XmlElement& query)
{
    for (const XmlNode& n : query.children) {
        if (!n.element || n.element->name != u"item")
            continue;
        const QString jid = n.element->Attribute(u"jid");
        const QString subscription = n.element->Attribute(u"subscription");
        if (subscription == QLatin1String("remove")) {
            Roster.remove(jid);
            continue;
        }
        // Presences already stored stay: a push changes the item, not who is online.
        TROSTER& entry = Roster[jid];
        entry.name = n.element->Attribute(u"name");
        entry.subscription = subscription;
        entry.group = n.element->ChildText(u"group");
        entry.item = true;
    }
}
