// SPDX-License-Identifier: GPL-3.0-or-later
// A listening socket of the test's own on 127.0.0.1 with our ClientSocket aimed at it, for the
// tests of the socket layer and of what goes over it.
#pragma once

#include "platform/client_socket.h"

#include <QTcpServer>
#include <QTcpSocket>

namespace sockettest {

// Generous: a loaded two-core machine may take its time to pass a connection on.
constexpr int kWait = 30000;

struct LocalConnection
{
    QTcpServer server;
    ClientSocket socket;

    // Listens (Listening says whether it could) and aims the socket at it.
    LocalConnection();
    bool Listening() const { return server.isListening(); }
    // After socket.Open(): waits until the server has the connection and our end has reported
    // it; the server's end, or nullptr when that did not happen within kWait.
    QTcpSocket* Accept();
};

// A port on 127.0.0.1 that nothing listened on a moment ago.
quint16 UnusedPort();

}
