// SPDX-License-Identifier: GPL-3.0-or-later
// The test's own server end of a connection to our ClientSocket.
#include "tests/support/local_connection.h"

#include <QTest>

namespace sockettest {

LocalConnection::LocalConnection()
{
    server.listen(QHostAddress::LocalHost);
    socket.SetHost(QStringLiteral("127.0.0.1"));
    socket.SetPort(server.serverPort());
}

QTcpSocket* LocalConnection::Accept()
{
    if (!QTest::qWaitFor([this] { return server.hasPendingConnections(); }, kWait))
        return nullptr;
    QTcpSocket* peer = server.nextPendingConnection();
    if (!QTest::qWaitFor([this] { return socket.Connected(); }, kWait))
        return nullptr;
    return peer;
}

quint16 UnusedPort()
{
    QTcpServer probe;
    if (!probe.listen(QHostAddress::LocalHost))
        return 0;
    return probe.serverPort();
}

}
