// SPDX-License-Identifier: GPL-3.0-or-later
// Queries we send and track, and the service queries we answer.
#include "xmpp/caps.h"
#include "xmpp/xml_element.h"
#include "xmpp/xmpp.h"

#include <ctime>
#include <iomanip>
#include <locale>
#include <sstream>

namespace {

const QString kDiscoInfo = QStringLiteral("http://jabber.org/protocol/disco#info");
const QString kCapsNode = QStringLiteral("Bot");

// The C library's formatting with the C locale's English names, whatever locale Qt chose.
QString FormatTime(const std::tm& t, const char* format)
{
    std::ostringstream out;
    out.imbue(std::locale::classic());
    out << std::put_time(&t, format);
    return QString::fromLocal8Bit(out.str().substr(0, 79));
}

}

QStringList XMPP::Features()
{
    return { kDiscoInfo, QStringLiteral("jabber:iq:last"), QStringLiteral("jabber:iq:time"),
        QStringLiteral("jabber:iq:version"), QStringLiteral("urn:xmpp:ping") };
}

QString XMPP::CapsVer() const
{
    if (m_capsVer.isEmpty() || m_capsVerName != ClientName) {
        m_capsVer = CapsVerification({ QStringLiteral("client/bot//") + ClientName }, Features());
        m_capsVerName = ClientName;
    }
    return m_capsVer;
}

void XMPP::SendQuery(
    const QString& to, const QString& xmlns, const QString& type, const QString& payload)
{
    const QString id = NextId(QStringLiteral("iq_") + xmlns);
    QString out = QStringLiteral("<iq from='") + EscapeXml(UserName) + QLatin1Char('@')
        + EscapeXml(Server) + QLatin1Char('\'');
    // A server answers an empty to as a malformed address; without the attribute the query goes
    // to our own account, as meant.
    if (!to.isEmpty())
        out += QStringLiteral(" to='") + EscapeXml(to) + QLatin1Char('\'');
    out += QStringLiteral(" id='") + EscapeXml(id) + QStringLiteral("' type='") + EscapeXml(type)
        + QStringLiteral("'>");
    if (payload.isEmpty())
        out += QStringLiteral("<query xmlns='") + EscapeXml(xmlns) + QStringLiteral("'/>");
    else
        out += QStringLiteral("<query xmlns='") + EscapeXml(xmlns) + QStringLiteral("'>") + payload
            + QStringLiteral("</query>");
    Send(out + QStringLiteral("</iq>"));
    if (xmlns == QLatin1String("jabber:iq:roster") && type == QLatin1String("get"))
        m_rosterAsked = true;
    if (type == QLatin1String("get")) {
        auto iq = std::make_unique<TIQ>();
        iq->sent = Now();
        iq->id = id;
        iq->to = to;
        iq->xmlns = xmlns;
        Pending.push_back(std::move(iq));
    }
}

QString XMPP::SendPing()
{
    const QString id = NextId(QStringLiteral("ping"));
    Send(QStringLiteral("<iq type='get' id='") + id + QStringLiteral("' to='") + EscapeXml(Server)
        + QStringLiteral("'><ping xmlns='urn:xmpp:ping'/></iq>"));
    return id;
}

void XMPP::ClearPendingQuery(const QString& id, const QString& from)
{
    for (auto it = Pending.begin(); it != Pending.end(); ++it) {
        if ((*it)->id == id && (*it)->to == from) {
            Pending.erase(it);
            return;
        }
    }
}

void XMPP::CheckQueryTimeouts()
{
    const int64_t now = Now();
    for (auto it = Pending.begin(); it != Pending.end();) {
        if (now - (*it)->sent > 5) {
            Current.from = (*it)->to;
            Current.id = (*it)->id;
            Current.queryXmlns = (*it)->xmlns;
            RaiseEvent(QStringLiteral("iq_query_timeout"));
            it = Pending.erase(it);
        } else {
            ++it;
        }
    }
}

bool XMPP::AnswerServiceQuery(
    const QString& id, const QString& from, const QString& xmlns, const QString& node)
{
    QString query;
    if (xmlns == QLatin1String("jabber:iq:version")) {
        query = QStringLiteral("<query xmlns=\"") + xmlns + QStringLiteral("\"><name>")
            + EscapeXml(ClientName) + QStringLiteral("</name><version>") + EscapeXml(ClientVersion)
            + QStringLiteral("</version><os>") + EscapeXml(ClientOS)
            + QStringLiteral("</os></query>");
    } else if (xmlns == QLatin1String("jabber:iq:time")) {
        const std::time_t now = std::time_t(Now());
        std::tm local {};
        localtime_r(&now, &local);
        query = QStringLiteral("<query xmlns=\"") + xmlns + QStringLiteral("\"><timestamp>")
            + QString::number(int64_t(now)) + QStringLiteral("</timestamp><tz>")
            + EscapeXml(FormatTime(local, "%Z")) + QStringLiteral("</tz><display>")
            + EscapeXml(FormatTime(local, "%A, %B %d, %Y %H:%M:%S %Z"))
            + QStringLiteral("</display></query>");
    } else if (xmlns == QLatin1String("jabber:iq:last")) {
        query = QStringLiteral("<query xmlns=\"") + xmlns + QStringLiteral("\" seconds=\"")
            + QString::number(Now() - StartTime)
            + QStringLiteral("\">Czas od uruchomienia</query>");
    } else if (xmlns == kDiscoInfo
        && (node.isEmpty() || node == kCapsNode + QLatin1Char('#') + CapsVer())) {
        query = QStringLiteral("<query xmlns=\"") + xmlns + QLatin1Char('"');
        if (!node.isEmpty())
            query += QStringLiteral(" node=\"") + EscapeXml(node) + QLatin1Char('"');
        query += QStringLiteral("><identity category=\"client\" type=\"bot\" name=\"")
            + EscapeXml(ClientName) + QStringLiteral("\"/>");
        for (const QString& f : Features())
            query += QStringLiteral("<feature var=\"") + f + QStringLiteral("\"/>");
        query += QStringLiteral("</query>");
    }
    if (query.isEmpty())
        return false;
    SendIqReply(id, from, QStringLiteral("result"), query);
    return true;
}
