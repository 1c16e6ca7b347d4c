// SPDX-License-Identifier: GPL-3.0-or-later
// The one XMPP client object: output, stream, presence, the event table and Parse.
#include "xmpp/xmpp.h"

#include "platform/xmpp_socket.h"
#include "xmpp/scram.h"
#include "xmpp/stanza_reader.h"

#include <QLoggingCategory>
#include <QObject>
#include <algorithm>
#include <ctime>

Q_LOGGING_CATEGORY(lcXmpp, "kivotec.xmpp")

namespace {

const QString kStreamsNs = QStringLiteral("http://etherx.jabber.org/streams");
const QString kTlsNs = QStringLiteral("urn:ietf:params:xml:ns:xmpp-tls");
const QString kSaslNs = QStringLiteral("urn:ietf:params:xml:ns:xmpp-sasl");
const QString kClientNs = QStringLiteral("jabber:client");

}

XMPP::XMPP()
    : Now([] { return int64_t(std::time(nullptr)); })
    , m_reader(std::make_unique<StanzaReader>())
    , m_context(std::make_unique<QObject>())
{
    StartTime = Now();
    m_reader->OnStreamStart = [this](const XmlElement& h) {
        if (!m_request) {
            HandleStreamStart(h);
            return;
        }
        auto header = std::make_shared<XmlElement>();
        header->attributes = h.attributes;
        HoldOrRun([this, header] { HandleStreamStart(*header); }, false);
    };
    m_reader->OnStanza = [this](XmlElement& s) { Deliver(s); };
    m_reader->OnSkipped = [this](const QString& reason) {
        ++SkippedStanzas;
        qCWarning(lcXmpp, "skipped a stanza from the server (%s); %lld skipped since start",
            qPrintable(reason), static_cast<long long>(SkippedStanzas));
    };
    m_reader->OnStreamEnd = [this] { HoldOrRun([this] { HandleStreamEnd(); }, true); };
    m_reader->OnViolation = [this](const QString& condition, const QString& detail) {
        HoldOrRun([this, condition, detail] { HandleViolation(condition, detail); }, true);
    };
}

XMPP::~XMPP() = default;

QString XMPP::NextId(const QString& prefix)
{
    return prefix + QLatin1Char('_') + QString::number(++Counters[prefix]);
}

void XMPP::Send(const QString& text)
{
    if (Socket)
        Socket->SendText(text.toUtf8());
}

void XMPP::SendHeader()
{
    m_reader->Reset();
    Send(QStringLiteral("<?xml version='1.0'  encoding='UTF-8'?>")
        + QStringLiteral("<stream:stream xmlns=\"jabber:client\" to=\"") + EscapeXml(Server)
        + QStringLiteral("\" version=\"1.0\" xmlns:stream=\"http://etherx.jabber.org/streams\" "
                         "xmlns:xml=\"http://www.w3.org/XML/1998/namespace\" xml:lang=\"en\">"));
}

void XMPP::ResetConnection()
{
    m_phase = Phase::Features;
    m_mechanisms.clear();
    m_sessionRequired = false;
    m_encrypted = false;
    m_loginId.clear();
    m_scram.reset();
    m_streamFrom.clear();
    m_streamId.clear();
    m_queued.clear();
    m_queueOverflow = false;
    // A new connection starts unauthenticated whatever the last one ended with, so nothing
    // gated on the login reaches a server that has not accepted it.
    Authenticated = false;
    StreamOpen = false;
    Jid.clear();
}

void XMPP::OpenStream()
{
    ResetConnection();
    SendHeader();
}

void XMPP::CloseStream()
{
    StreamOpen = false;
    m_phase = Phase::Closed;
    Send(QStringLiteral("</stream:stream>"));
}

void XMPP::SetPresence(
    const QString& type, const QString& show, const QString& status, int priority)
{
    if (!Authenticated)
        return;
    // An available presence has no type; show is a child and only one of the four values.
    QString out = QStringLiteral("<presence");
    if (!type.isEmpty() && type != QLatin1String("available"))
        out += QStringLiteral(" type=\"") + EscapeXml(type) + QLatin1Char('"');
    out += QLatin1Char('>');
    static const QStringList kShows = { QStringLiteral("away"), QStringLiteral("chat"),
        QStringLiteral("dnd"), QStringLiteral("xa") };
    if (kShows.contains(show))
        out += QStringLiteral("<show>") + show + QStringLiteral("</show>");
    out += QStringLiteral("<status>") + EscapeXml(status) + QStringLiteral("</status>");
    out += QStringLiteral("<c xmlns=\"http://jabber.org/protocol/caps\" hash=\"sha-1\" "
                          "node=\"Bot\" ver=\"")
        + CapsVer() + QStringLiteral("\" />");
    out += QStringLiteral("<priority>") + QString::number(std::clamp(priority, -128, 127))
        + QStringLiteral("</priority></presence>");
    Send(out);
}

void XMPP::Disconnect()
{
    SetPresence(QStringLiteral("unavailable"), QString(), QStringLiteral("Do widzenia!"), 0);
    CloseStream();
}

void XMPP::RaiseEvent(const QString& name) { Events.insert(name, Current); }

bool XMPP::TakeEvent(const QString& name, TPL& event)
{
    auto it = Events.find(name);
    if (it == Events.end())
        return false;
    event = it.value();
    Events.erase(it);
    return true;
}

void XMPP::SetEventHandler(std::function<void()> handler) { m_handler = std::move(handler); }

void XMPP::AfterEvents()
{
    if (m_parsing) {
        // The reader stops after this stanza and the handler runs once it is at rest: a modal
        // box the handler opens then holds up nothing, the reads behind it are read at once.
        m_handlerDue = true;
        m_reader->Pause();
        return;
    }
    if (m_handler)
        m_handler();
}

void XMPP::FeedReader(const QByteArray& bytes)
{
    m_parsing = true;
    m_reader->Feed(bytes);
    m_parsing = false;
    while (std::exchange(m_handlerDue, false)) {
        if (m_handler)
            m_handler();
        m_parsing = true;
        m_reader->Resume();
        m_parsing = false;
    }
}

void XMPP::Parse(const QByteArray& received)
{
    // Only while the reader itself is busy (an agent request's wait, whose socket may notify
    // a read) does a read arrive here too early: it waits its turn.
    if (m_parsing) {
        if (!received.isEmpty())
            LastReceived = std::chrono::steady_clock::now();
        // Bounded, so that a flood during the wait cannot eat the memory. What came before the
        // limit is read; then the stream is closed.
        if (m_queueOverflow || m_queued.size() + received.size() > kMaxQueuedBytes)
            m_queueOverflow = true;
        else
            m_queued += received;
        return;
    }
    if (!received.isEmpty())
        LastReceived = std::chrono::steady_clock::now();
    RunHeld();
    FeedReader(received);
    while (!m_queued.isEmpty())
        FeedReader(std::exchange(m_queued, QByteArray()));
    if (std::exchange(m_queueOverflow, false))
        HandleViolation(QStringLiteral("policy-violation"),
            QStringLiteral("more data arrived than can wait while a message is answered"));
}

void XMPP::HandleStreamStart(const XmlElement& header)
{
    StreamOpen = true;
    m_streamFrom = header.Attribute(u"from");
    m_streamId = header.Attribute(u"id");
}

void XMPP::HandleStreamEnd()
{
    const bool wasOpen = m_phase != Phase::Closed;
    StreamOpen = false;
    m_phase = Phase::Closed;
    if (wasOpen)
        Send(QStringLiteral("</stream:stream>"));
}

void XMPP::HandleViolation(const QString& condition, const QString& detail)
{
    Send(QStringLiteral("<stream:error><") + condition
        + QStringLiteral(" xmlns='urn:ietf:params:xml:ns:xmpp-streams'/></stream:error>"
                         "</stream:stream>"));
    StreamOpen = false;
    m_phase = Phase::Closed;
    Current.from = Server;
    Current.type = condition;
    Current.status = detail;
    RaiseEvent(QStringLiteral("stream_refused"));
    if (Socket)
        Socket->Close();
    AfterEvents();
}

void XMPP::EndAttempt(const QString& event, const QString& status)
{
    Current.from = Server;
    Current.status = status;
    RaiseEvent(event);
    Send(QStringLiteral("</stream:stream>"));
    StreamOpen = false;
    m_phase = Phase::Closed;
    m_reader->Reset();
    if (Socket)
        Socket->Close();
}

void XMPP::HandleStanza(const XmlElement& stanza)
{
    if (m_phase == Phase::Closed)
        return;
    if (stanza.ns == kStreamsNs) {
        if (stanza.name == u"features") {
            HandleFeatures(stanza);
        } else if (stanza.name == u"error") {
            StreamOpen = false;
            Current.from = m_streamFrom;
            Current.id = m_streamId;
            Current.type.clear();
            Current.xmlns = stanza.ns;
            Current.inner = stanza.InnerXml();
            RaiseEvent(QStringLiteral("stream_error"));
        }
    } else if (stanza.ns == kTlsNs) {
        if (m_phase == Phase::Tls && stanza.name == u"proceed" && Socket) {
            // Whatever followed <proceed/> in the clear cannot be trusted; the next bytes are
            // the new stream after the handshake.
            m_reader->Reset();
            Socket->StartTls(Server, TrustedCert,
                [this](const TlsOutcome& outcome) { HandleTlsOutcome(outcome); });
            return;
        }
        EndAttempt(QStringLiteral("tls_fail"), QStringLiteral("the server refused STARTTLS"));
    } else if (stanza.ns == kSaslNs) {
        HandleSasl(stanza);
    } else if (stanza.ns == kClientNs) {
        if (stanza.name == u"iq")
            ReadIq(stanza);
        else if (stanza.name == u"presence")
            ReadPresence(stanza);
        else if (stanza.name == u"message")
            ReadMessage(stanza);
    }
    AfterEvents();
}
