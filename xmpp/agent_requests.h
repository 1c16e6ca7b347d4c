// SPDX-License-Identifier: GPL-3.0-or-later
// Requests to agents that do not wait for their answers, beside XMPP::AgentRequest, which does:
// several agents asked at once, one request to each at a time, each ending with its agent's
// answer, an error bounce or WaitMs without either, told from the event loop.
#pragma once

#include "xmpp/xmpp.h"

#include <QMap>
#include <QObject>
#include <QString>
#include <functional>

class QTimer;

class AgentRequests : public QObject
{
    Q_OBJECT
public:
    // Takes the client's answers (XMPP::OfferAnswer) for as long as it lives: one to a client.
    explicit AgentRequests(XMPP& client, QObject* parent = nullptr);
    ~AgentRequests() override;

    // answered is false for a bounce or no answer within WaitMs; reply is the answer's body.
    using Done = std::function<void(bool answered, const QString& reply)>;

    // As long as the window's own wait for an agent, so that both say the same of one agent.
    int WaitMs = XMPP::AgentWaitMs;

    // Sends body as a chat message to the agent's full JID. False, with nothing sent, while a
    // request to it is still out or the client is not logged in: done is then never called.
    bool Send(const QString& to, const QString& body, Done done);
    bool Pending(const QString& to) const { return m_requests.contains(to); }
    int InFlight() const { return int(m_requests.size()); }
    // Forgets every request still out (the connection has ended); none of them is told.
    void CancelAll();

private:
    struct Request
    {
        Done done;
        QTimer* deadline = nullptr;
    };

    bool Take(const QString& from, bool bounced, const QString& body);
    void Expire(const QString& to, const QTimer* timer);
    // The request is over: its deadline goes (later: it may be the one calling), its Done is
    // handed back.
    Done End(QMap<QString, Request>::iterator it);

    XMPP& m_client;
    QMap<QString, Request> m_requests;
};
