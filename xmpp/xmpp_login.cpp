// SPDX-License-Identifier: GPL-3.0-or-later
// Stream features, STARTTLS, the login (SCRAM-SHA-256 or -1, PLAIN over TLS, legacy jabber:iq:auth)
// and resource binding.
#include "platform/xmpp_socket.h"
#include "xmpp/scram.h"
#include "xmpp/xml_element.h"
#include "xmpp/xmpp.h"

#include <utility>

namespace {

const QString kTlsNs = QStringLiteral("urn:ietf:params:xml:ns:xmpp-tls");
const QString kSaslNs = QStringLiteral("urn:ietf:params:xml:ns:xmpp-sasl");
const QString kBindNs = QStringLiteral("urn:ietf:params:xml:ns:xmpp-bind");
const QString kSessionNs = QStringLiteral("urn:ietf:params:xml:ns:xmpp-session");

QString SaslElement(const QString& name, const QByteArray& payload, const QString& attrs = {})
{
    return QLatin1Char('<') + name + QStringLiteral(" xmlns='") + kSaslNs + QLatin1Char('\'')
        + attrs + QLatin1Char('>') + QString::fromLatin1(payload.toBase64()) + QStringLiteral("</")
        + name + QLatin1Char('>');
}

}

void XMPP::HandleFeatures(const XmlElement& features)
{
    if (m_phase == Phase::Bind) {
        const XmlElement* session = features.Child(u"session", kSessionNs);
        m_sessionRequired = session && !session->Child(u"optional");
        StartBind();
        return;
    }
    if (m_phase != Phase::Features)
        return;

    m_encrypted = Socket && Socket->IsEncrypted();
    if (!m_encrypted) {
        if (features.Child(u"starttls", kTlsNs)) {
            m_phase = Phase::Tls;
            Send(QStringLiteral("<starttls xmlns='urn:ietf:params:xml:ns:xmpp-tls'/>"));
            return;
        }
        if (RequireTls) {
            EndAttempt(
                QStringLiteral("tls_required"), QStringLiteral("the server offers no encryption"));
            return;
        }
    }

    m_mechanisms.clear();
    if (const XmlElement* list = features.Child(u"mechanisms", kSaslNs)) {
        for (const XmlNode& n : list->children) {
            if (n.element && n.element->name == u"mechanism")
                m_mechanisms << n.element->Text().trimmed();
        }
    }
    m_phase = Phase::Ready;
    Current.from = m_streamFrom;
    Current.id = m_streamId;
    Current.type.clear();
    Current.xmlns = QStringLiteral("jabber:client");
    Current.inner = features.InnerXml();
    RaiseEvent(QStringLiteral("stream_opened"));
}

void XMPP::HandleTlsOutcome(const TlsOutcome& outcome)
{
    if (m_phase != Phase::Tls)
        return;
    if (outcome.Ok) {
        m_phase = Phase::Features;
        m_encrypted = true;
        SendHeader();
        return;
    }
    Current.from = Server;
    Current.inner = outcome.Fingerprint;
    Current.status = outcome.Reason;
    Current.type = outcome.Problems.join(QLatin1Char(' '));
    RaiseEvent(outcome.Untrusted ? QStringLiteral("tls_untrusted") : QStringLiteral("tls_fail"));
    StreamOpen = false;
    m_phase = Phase::Closed;
    if (Socket)
        Socket->Abort();
    AfterEvents();
}

void XMPP::Authenticate()
{
    if (m_phase != Phase::Ready)
        return;
    // The stronger hash first: a server that stores only SHA-256 keys can verify nothing else
    // but PLAIN.
    for (const auto& [mechanism, hash] :
        { std::pair { QStringLiteral("SCRAM-SHA-256"), QCryptographicHash::Sha256 },
            std::pair { QStringLiteral("SCRAM-SHA-1"), QCryptographicHash::Sha1 } }) {
        if (!m_mechanisms.contains(mechanism))
            continue;
        m_scram = std::make_unique<Scram>(hash, UserName, Password);
        m_phase = Phase::Sasl;
        Send(SaslElement(QStringLiteral("auth"), m_scram->ClientFirst(),
            QStringLiteral(" mechanism='") + mechanism + QLatin1Char('\'')));
        return;
    }
    if (m_encrypted && m_mechanisms.contains(QLatin1String("PLAIN"))) {
        m_scram.reset();
        m_phase = Phase::Sasl;
        Send(SaslElement(QStringLiteral("auth"),
            QByteArray(1, '\0') + UserName.toUtf8() + QByteArray(1, '\0') + Password.toUtf8(),
            QStringLiteral(" mechanism='PLAIN'")));
        return;
    }
    if (m_encrypted || !RequireTls) {
        m_loginId = NextId(QStringLiteral("auth"));
        m_phase = Phase::Legacy;
        Send(QStringLiteral("<iq id=\"") + m_loginId + QStringLiteral("\" type=\"set\" to=\"")
            + EscapeXml(Server) + QStringLiteral("\" >")
            + QStringLiteral("<query xmlns=\"jabber:iq:auth\">") + QStringLiteral("<username>")
            + EscapeXml(UserName) + QStringLiteral("</username>") + QStringLiteral("<password>")
            + EscapeXml(Password) + QStringLiteral("</password>") + QStringLiteral("<resource>")
            + EscapeXml(Resource) + QStringLiteral("</resource>") + QStringLiteral("</query>")
            + QStringLiteral("</iq>"));
        return;
    }
    Current.from = Server;
    Current.type = QStringLiteral("error");
    Current.inner.clear();
    LoginFailed(QStringLiteral("the server offers no login we can use safely"));
}

void XMPP::HandleSasl(const XmlElement& stanza)
{
    if (m_phase != Phase::Sasl)
        return;
    const QByteArray data = QByteArray::fromBase64(stanza.Text().trimmed().toLatin1());
    Current.from = Server;
    Current.id.clear();
    Current.xmlns = stanza.ns;
    Current.inner = stanza.InnerXml();
    if (stanza.name == u"challenge" && m_scram) {
        const QByteArray final = m_scram->ClientFinal(data);
        if (!final.isEmpty()) {
            Send(SaslElement(QStringLiteral("response"), final));
            return;
        }
        Send(QStringLiteral("<abort xmlns='urn:ietf:params:xml:ns:xmpp-sasl'/>"));
        Current.type = QStringLiteral("error");
        LoginFailed(QStringLiteral("the server's challenge is not acceptable"));
    } else if (stanza.name == u"success") {
        if (m_scram && !m_scram->VerifyServerFinal(data)) {
            // The server did not prove it knows the password: this is not our server.
            Current.type = QStringLiteral("error");
            LoginFailed(QStringLiteral("the server's signature is wrong"));
            EndAttempt(QStringLiteral("stream_refused"), QStringLiteral("server not verified"));
            return;
        }
        m_scram.reset();
        m_phase = Phase::Bind;
        SendHeader();
    } else if (stanza.name == u"failure") {
        Current.type = QStringLiteral("error");
        QString condition;
        for (const XmlNode& n : stanza.children) {
            if (n.element && condition.isEmpty())
                condition = n.element->name;
        }
        m_scram.reset();
        LoginFailed(condition);
    }
}

void XMPP::StartBind()
{
    m_loginId = NextId(QStringLiteral("bind"));
    QString out = QStringLiteral("<iq type='set' id='") + m_loginId
        + QStringLiteral("'><bind xmlns='urn:ietf:params:xml:ns:xmpp-bind'>");
    if (!Resource.isEmpty())
        out += QStringLiteral("<resource>") + EscapeXml(Resource) + QStringLiteral("</resource>");
    Send(out + QStringLiteral("</bind></iq>"));
}

// Called for the answer to our login, bind or session request.
void XMPP::LoginDone(const XmlElement& iq)
{
    if (m_phase == Phase::Bind) {
        const XmlElement* bind = iq.Child(u"bind", kBindNs);
        Jid = bind ? bind->ChildText(u"jid") : QString();
        if (m_sessionRequired) {
            m_loginId = NextId(QStringLiteral("session"));
            m_phase = Phase::Session;
            Send(QStringLiteral("<iq type='set' id='") + m_loginId
                + QStringLiteral("'><session xmlns='urn:ietf:params:xml:ns:xmpp-session'/></iq>"));
            return;
        }
    } else if (m_phase == Phase::Legacy) {
        Jid = UserName + QLatin1Char('@') + Server + QLatin1Char('/') + Resource;
    }
    m_loginId.clear();
    m_phase = Phase::Online;
    Authenticated = true;
    // Who is online now the server tells after our initial presence; what was kept from an
    // earlier connection would list agents that have gone meanwhile.
    for (TROSTER& item : Roster)
        item.presence.clear();
    m_earlyPresences.clear();
    RaiseEvent(QStringLiteral("auth_success"));
    // The roster first (RFC 6121 2.2), so that the contacts' presences which answer our initial
    // presence find their items; those that still come before the result are held for it.
    SendQuery(QString(), QStringLiteral("jabber:iq:roster"), QStringLiteral("get"), QString());
    SetPresence(QStringLiteral("available"), QStringLiteral("available"),
        QStringLiteral("Szczęść Boże"), 30);
}

void XMPP::LoginFailed(const QString& status)
{
    // The server lets a client try again on the same stream.
    m_loginId.clear();
    m_phase = Phase::Ready;
    Authenticated = false;
    Current.status = status;
    RaiseEvent(QStringLiteral("auth_fail"));
}
