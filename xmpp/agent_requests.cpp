// SPDX-License-Identifier: GPL-3.0-or-later
// Requests to agents that overlap: each its own deadline, each answer matched by its sender.
#include "xmpp/agent_requests.h"

#include <QTimer>
#include <utility>

AgentRequests::AgentRequests(XMPP& client, QObject* parent)
    : QObject(parent)
    , m_client(client)
{
    m_client.OfferAnswer = [this](const QString& from, bool bounced, const QString& body) {
        return Take(from, bounced, body);
    };
}

AgentRequests::~AgentRequests() { m_client.OfferAnswer = nullptr; }

bool AgentRequests::Send(const QString& to, const QString& body, Done done)
{
    if (!m_client.Authenticated || to.isEmpty() || m_requests.contains(to))
        return false;
    auto* deadline = new QTimer(this);
    deadline->setSingleShot(true);
    // A coarse timer may end the wait up to 5 % early, sooner than the window's own would.
    deadline->setTimerType(Qt::PreciseTimer);
    connect(deadline, &QTimer::timeout, this, [this, to, deadline] { Expire(to, deadline); });
    m_requests.insert(to, Request { std::move(done), deadline });
    deadline->start(WaitMs);
    m_client.SendMessageTo(to, QString(), body, QStringLiteral("chat"));
    return true;
}

void AgentRequests::CancelAll()
{
    while (!m_requests.isEmpty())
        End(m_requests.begin());
}

AgentRequests::Done AgentRequests::End(QMap<QString, Request>::iterator it)
{
    Done done = std::move(it->done);
    it->deadline->stop();
    it->deadline->deleteLater();
    m_requests.erase(it);
    return done;
}

// Inside the reader (and perhaps inside another request's wait): the caller hears of it from the
// event loop, where it may send the next request or open a window.
bool AgentRequests::Take(const QString& from, bool bounced, const QString& body)
{
    const auto it = m_requests.find(from);
    if (it == m_requests.end())
        return false;
    QMetaObject::invokeMethod(
        this, [done = End(it), bounced, body] { done(!bounced, body); }, Qt::QueuedConnection);
    return true;
}

// Only the timer of the request still out: one answered and sent again has a timer of its own.
void AgentRequests::Expire(const QString& to, const QTimer* timer)
{
    const auto it = m_requests.find(to);
    if (it == m_requests.end() || it->deadline != timer)
        return;
    End(it)(false, QString());
}
