// SPDX-License-Identifier: GPL-3.0-or-later
// The relay's two sockets per connection, and what a dead link does with their bytes: nothing.
#include "tools/tcp_relay.h"

#include <QTcpSocket>
#include <utility>

struct TcpRelay::Pair
{
    std::unique_ptr<QTcpSocket> down;
    std::unique_ptr<QTcpSocket> up;
    bool dead = false;
    // The client's bytes until the server's side is connected.
    QByteArray early;
};

TcpRelay::TcpRelay(quint16 upstreamPort, QObject* parent)
    : QObject(parent)
    , m_upstream(upstreamPort)
{
    m_server.listen(QHostAddress::LocalHost);
    connect(&m_server, &QTcpServer::newConnection, this, &TcpRelay::Take);
}

TcpRelay::~TcpRelay()
{
    // Sockets that are still open must not call back into a relay that is half gone.
    for (const auto& pair : m_pairs) {
        pair->down->disconnect(this);
        if (pair->up)
            pair->up->disconnect(this);
    }
}

void TcpRelay::Stall()
{
    m_stalled = true;
    for (const auto& pair : m_pairs)
        pair->dead = true;
}

void TcpRelay::Resume() { m_stalled = false; }

void TcpRelay::Take()
{
    while (QTcpSocket* socket = m_server.nextPendingConnection()) {
        ++m_accepted;
        auto pair = std::make_unique<Pair>();
        Pair* p = pair.get();
        pair->down.reset(socket);
        socket->setParent(nullptr);
        pair->dead = m_stalled;
        if (!pair->dead) {
            pair->up = std::make_unique<QTcpSocket>();
            QTcpSocket* up = pair->up.get();
            connect(up, &QTcpSocket::connected, this,
                [p] { p->up->write(std::exchange(p->early, QByteArray())); });
            connect(
                up, &QTcpSocket::readyRead, this, [this, p] { Pass(*p, *p->up, *p->down, true); });
            connect(up, &QTcpSocket::disconnected, this, [this, p] {
                if (!p->dead)
                    p->down->disconnectFromHost();
            });
            up->connectToHost(QHostAddress::LocalHost, m_upstream);
        }
        connect(socket, &QTcpSocket::readyRead, this, [this, p] {
            if (p->up)
                Pass(*p, *p->down, *p->up, false);
            else
                Pass(*p, *p->down, *p->down, false);
        });
        connect(socket, &QTcpSocket::disconnected, this, [this, p] {
            if (!p->dead && p->up)
                p->up->disconnectFromHost();
        });
        m_pairs.push_back(std::move(pair));
        emit Connection();
    }
}

void TcpRelay::Pass(Pair& pair, QTcpSocket& from, QTcpSocket& to, bool down)
{
    const QByteArray bytes = from.readAll();
    if (!down)
        m_fromClients += bytes;
    if (pair.dead)
        return;
    if (!down && to.state() != QAbstractSocket::ConnectedState) {
        pair.early += bytes;
        return;
    }
    to.write(bytes);
    if (down)
        emit ForwardedDown();
}
