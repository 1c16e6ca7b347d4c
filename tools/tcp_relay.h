// SPDX-License-Identifier: GPL-3.0-or-later
// A TCP relay on 127.0.0.1 between a client and a real server, for the tests and benchmarks of a
// link that dies without a word (a Wi-Fi drop, a NAT that forgets the connection, a server host
// that loses power): it passes everything on until told to stall, and from then on passes
// nothing and closes nothing. A connection made while it stalls is taken and hears nothing, as
// from a listener that accepts and stays silent.
#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QObject>
#include <QTcpServer>
#include <memory>
#include <vector>

class QTcpSocket;

class TcpRelay : public QObject
{
    Q_OBJECT
public:
    explicit TcpRelay(quint16 upstreamPort, QObject* parent = nullptr);
    ~TcpRelay() override;

    quint16 Port() const { return m_server.serverPort(); }
    // Every connection, open or new, goes dead.
    void Stall();
    // Connections made from now on are passed on again; the dead ones stay dead.
    void Resume();
    bool Stalled() const { return m_stalled; }
    // Connections taken so far.
    int Accepted() const { return m_accepted; }
    // What the clients wrote, passed on or not.
    QByteArray FromClients() const { return m_fromClients; }

signals:
    void Connection();
    // Bytes from the server reached the client.
    void ForwardedDown();

private:
    struct Pair;
    void Take();
    void Pass(Pair& pair, QTcpSocket& from, QTcpSocket& to, bool down);

    quint16 m_upstream;
    QTcpServer m_server;
    std::vector<std::unique_ptr<Pair>> m_pairs;
    bool m_stalled = false;
    int m_accepted = 0;
    QByteArray m_fromClients;
};
