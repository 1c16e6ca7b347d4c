// SPDX-License-Identifier: GPL-3.0-or-later
// Chat messages and the agent request, which reads the socket itself while it waits.
#include "platform/xmpp_socket.h"
#include "xmpp/stanza_reader.h"
#include "xmpp/xmpp.h"

#include <QDeadlineTimer>
#include <QObject>

namespace {

const QString kClientNs = QStringLiteral("jabber:client");

}

bool HasDelayStamp(const XmlElement& message)
{
    // XEP-0203, and the older XEP-0091 stamp some servers still add beside it.
    return message.Child(u"delay", u"urn:xmpp:delay") || message.Child(u"x", u"jabber:x:delay");
}

void XMPP::SendMessageTo(
    const QString& to, const QString& subject, const QString& body, const QString& type)
{
    if (!Authenticated)
        return;
    Send(QStringLiteral("<message type=\"") + EscapeXml(type) + QStringLiteral("\" to=\"")
        + EscapeXml(to) + QStringLiteral("\" ><subject>") + EscapeXml(subject)
        + QStringLiteral("</subject><body>") + EscapeXml(body)
        + QStringLiteral("</body></message>"));
}

void XMPP::Deliver(XmlElement& stanza)
{
    // Before the held stanzas and the waiting request: an answer to a request that does not wait
    // is its own agent's business, and must not sit out another agent's wait.
    if (OfferAnswer && OfferToRequests(stanza))
        return;
    if (!m_request) {
        HandleStanza(stanza);
        return;
    }
    if (!m_request->done && TakeAnswer(stanza))
        return;
    auto kept = std::make_shared<XmlElement>(std::move(stanza));
    m_held.push_back([this, kept] { HandleStanza(*kept); });
}

bool XMPP::TakeAnswer(const XmlElement& stanza)
{
    if (stanza.ns != kClientNs || stanza.name != u"message"
        || stanza.Attribute(u"from") != m_request->to)
        return false;
    const QString type = stanza.Attribute(u"type");
    if (type == QLatin1String("error")) {
        m_request->done = true;
        return true;
    }
    if (type != QLatin1String("chat") || HasDelayStamp(stanza))
        return false;
    QString body = stanza.ChildText(u"body");
    if (m_request->accept && !m_request->accept(body))
        return false;
    m_request->done = true;
    m_request->answered = true;
    m_request->reply = std::move(body);
    return true;
}

bool XMPP::OfferToRequests(const XmlElement& stanza)
{
    // Before the login anyone on the path may have written into the stream.
    if (!Authenticated || m_phase == Phase::Closed || stanza.ns != kClientNs
        || stanza.name != u"message")
        return false;
    const QString type = stanza.Attribute(u"type");
    const bool bounced = type == QLatin1String("error");
    if (!bounced && (type != QLatin1String("chat") || HasDelayStamp(stanza)))
        return false;
    return OfferAnswer(
        stanza.Attribute(u"from"), bounced, bounced ? QString() : stanza.ChildText(u"body"));
}

void XMPP::HoldOrRun(std::function<void()> action, bool endsRequest)
{
    if (!m_request) {
        action();
        return;
    }
    m_held.push_back(std::move(action));
    if (endsRequest)
        m_request->done = true;
}

void XMPP::RunHeld()
{
    while (!m_held.empty()) {
        const std::function<void()> action = std::move(m_held.front());
        m_held.pop_front();
        action();
    }
}

void XMPP::ScheduleHeld()
{
    // After the caller has used the answer, as a read event queued meanwhile would have been.
    QMetaObject::invokeMethod(
        m_context.get(),
        [this] {
            if (!m_held.empty() || !m_queued.isEmpty())
                Parse(QByteArray());
        },
        Qt::QueuedConnection);
}

bool XMPP::AgentRequest(const QString& to, const QString& body, QString& reply,
    const std::function<bool(const QString& body)>& accept)
{
    // Inside a handler the reader is in the middle of another read, and what we read here could
    // only be queued behind it, unseen.
    if (m_parsing || m_request)
        return false;
    SendMessageTo(to, QString(), body, QStringLiteral("chat"));
    Request request;
    request.to = to;
    request.accept = accept;
    m_request = &request;
    // A Parse from a handler of the socket's own notifications during the wait must queue.
    m_parsing = true;
    const QDeadlineTimer deadline(AgentWaitMs);
    while (!request.done && Socket) {
        const qint64 left = deadline.remainingTime();
        if (left <= 0 || !Socket->WaitForData(int(left)))
            break;
        const QByteArray bytes = Socket->ReceiveText();
        if (!bytes.isEmpty())
            LastReceived = std::chrono::steady_clock::now();
        m_reader->Feed(bytes);
    }
    m_request = nullptr;
    m_parsing = false;
    if (!m_held.empty() || !m_queued.isEmpty())
        ScheduleHeld();
    if (request.answered)
        reply = request.reply;
    return request.answered;
}
