// SPDX-License-Identifier: GPL-3.0-or-later
// What each incoming stanza does: the fields it sets, the events it raises, the answers it
// makes the client write.
#include "xmpp/xml_element.h"
#include "xmpp/xmpp.h"

#include <utility>

void XMPP::ReadIq(const XmlElement& iq)
{
    const XmlElement* query = iq.Child(u"query");
    // Most iqs carry the query alone: its markup is then the iq's, and is built once.
    QString queryInner;
    if (query)
        queryInner = query->InnerXml();
    Current.from = iq.Attribute(u"from");
    Current.type = iq.Attribute(u"type");
    Current.id = iq.Attribute(u"id");
    Current.xmlns = iq.ns;
    if (query && iq.children.size() == 1) {
        Current.inner = QLatin1Char('<') + query->qualifiedName + query->AttributeText();
        if (query->children.empty())
            Current.inner += QLatin1String("/>");
        else
            Current.inner += QLatin1Char('>') + queryInner + QLatin1String("</")
                + query->qualifiedName + QLatin1Char('>');
    } else {
        Current.inner = iq.InnerXml();
    }
    RaiseEvent(QStringLiteral("iq"));

    const bool reply
        = Current.type == QLatin1String("result") || Current.type == QLatin1String("error");
    // Only our own server answers the login, and only the request we are waiting for counts,
    // so no other sender can make us believe we are logged in.
    const bool fromServer = Current.from.isEmpty() || Current.from == Server
        || BareJid(Current.from) == UserName + QLatin1Char('@') + Server;
    if (reply && !m_loginId.isEmpty() && Current.id == m_loginId && fromServer
        && (m_phase == Phase::Legacy || m_phase == Phase::Bind || m_phase == Phase::Session)) {
        if (Current.type == QLatin1String("result")) {
            LoginDone(iq);
        } else {
            const XmlElement* error = iq.Child(u"error");
            QString condition;
            if (error) {
                for (const XmlNode& n : error->children) {
                    if (n.element && condition.isEmpty() && n.element->name != u"text")
                        condition = n.element->name;
                }
            }
            LoginFailed(condition);
        }
    }

    const bool request
        = Current.type == QLatin1String("get") || Current.type == QLatin1String("set");
    if (!query) {
        if (!request)
            return;
        if (Current.type == QLatin1String("get") && iq.Child(u"ping", u"urn:xmpp:ping")) {
            SendIqReply(Current.id, Current.from, QStringLiteral("result"));
        } else {
            SendIqError(Current.id, Current.from, QStringLiteral("service-unavailable"));
        }
        return;
    }

    ClearPendingQuery(Current.id, Current.from);
    Current.queryXmlns = query->ns;
    Current.query.text = queryInner;
    Current.query.content = query->Text();
    Current.query.attrs = query->AttributeText();
    if (Current.type == QLatin1String("get")) {
        const bool answered = AnswerServiceQuery(
            Current.id, Current.from, Current.queryXmlns, query->Attribute(u"node"));
        if (!answered)
            SendIqError(Current.id, Current.from, QStringLiteral("service-unavailable"));
        RaiseEvent(QStringLiteral("iq_query_get"));
    } else if (Current.type == QLatin1String("result")) {
        RaiseEvent(QStringLiteral("iq_query_result"));
        // The roster comes from our account's own server side only (RFC 6121 2.1.3): another
        // session of the account must not decide who may drive the board.
        // Nor before the login: until then anyone on the path may have written into the stream.
        if (Current.queryXmlns == QLatin1String("jabber:iq:roster") && FromOwnAccount(Current.from)
            && Authenticated) {
            RebuildRoster(*query);
            RaiseEvent(QStringLiteral("iq_roster_result"));
        }
    } else if (Current.type == QLatin1String("error")) {
        RaiseEvent(QStringLiteral("iq_query_error"));
    } else if (Current.type == QLatin1String("set")) {
        // Only our own account may push roster changes (RFC 6121 2.1.6): anyone else could make
        // himself a member, who may then drive the board.
        if (Current.queryXmlns == QLatin1String("jabber:iq:roster") && FromOwnAccount(Current.from)
            && Authenticated) {
            ApplyRosterPush(*query);
            RaiseEvent(QStringLiteral("iq_roster_push"));
            SendIqReply(Current.id, Current.from, QStringLiteral("result"));
        } else {
            SendIqError(Current.id, Current.from, QStringLiteral("service-unavailable"));
        }
    }
}

// The items are the server's; who is online is what we were told since the login, for the
// contacts still on the roster.
void XMPP::RebuildRoster(const XmlElement& query)
{
    const QMap<QString, TROSTER> before = std::exchange(Roster, {});
    for (const XmlNode& n : query.children) {
        if (!n.element || n.element->name != u"item")
            continue;
        const QString jid = n.element->Attribute(u"jid");
        TROSTER& entry = Roster[jid];
        entry.name = n.element->Attribute(u"name");
        entry.subscription = n.element->Attribute(u"subscription");
        entry.group = n.element->ChildText(u"group");
        entry.item = true;
        const auto kept = before.constFind(jid);
        if (kept != before.cend() && kept->item)
            entry.presence = kept->presence;
        const auto early = m_earlyPresences.constFind(jid);
        if (early == m_earlyPresences.cend())
            continue;
        for (auto p = early->cbegin(); p != early->cend(); ++p)
            StorePresence(entry.presence, p.key(), p.value());
    }
    m_earlyPresences.clear();
    m_rosterAsked = false;
}

void XMPP::ReadPresence(const XmlElement& presence)
{
    Current.from = presence.Attribute(u"from");
    Current.type = presence.Attribute(u"type");
    Current.show = presence.ChildText(u"show");
    Current.id = presence.Attribute(u"id");
    Current.inner = presence.InnerXml();
    Current.status = presence.ChildText(u"status");
    RaiseEvent(QStringLiteral("presence"));
}

void XMPP::ReadMessage(const XmlElement& message)
{
    Current.from = message.Attribute(u"from");
    Current.type = message.Attribute(u"type");
    Current.id = message.Attribute(u"id");
    Current.subject = message.ChildText(u"subject");
    Current.body = message.ChildText(u"body");
    Current.inner = message.InnerXml();
    Current.delayed = HasDelayStamp(message);
    RaiseEvent(QStringLiteral("message"));
}

void XMPP::SendIqReply(
    const QString& id, const QString& to, const QString& type, const QString& payload)
{
    QString out = QStringLiteral("<iq id=\"") + EscapeXml(id) + QStringLiteral("\" type=\"") + type
        + QLatin1Char('"');
    if (!to.isEmpty())
        out += QStringLiteral(" to=\"") + EscapeXml(to) + QLatin1Char('"');
    Send(payload.isEmpty() ? out + QStringLiteral("/>")
                           : out + QLatin1Char('>') + payload + QStringLiteral("</iq>"));
}

void XMPP::SendIqError(const QString& id, const QString& to, const QString& condition)
{
    SendIqReply(id, to, QStringLiteral("error"),
        QStringLiteral("<error type=\"cancel\"><") + condition
            + QStringLiteral(" xmlns=\"urn:ietf:params:xml:ns:xmpp-stanzas\"/></error>"));
}
