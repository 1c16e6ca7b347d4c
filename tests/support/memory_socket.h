// SPDX-License-Identifier: GPL-3.0-or-later
// The XMPP client with no network under it: a socket that keeps what the client writes and hands
// out what the test gives, and a client on it with a clock the test moves.
#pragma once

#include "platform/xmpp_socket.h"
#include "xmpp/xmpp.h"

#include <QByteArray>
#include <QList>
#include <cstdint>
#include <functional>
#include <utility>

namespace xmpptest {

// How a server at example.org opens its side of the stream; its features follow.
extern const QByteArray kServerHeader;

// Stands in for ClientSocket. Where the two could differ in a way that hides a fault of the
// client, it does what ClientSocket over Qt's socket does (tst_xmpp_socket runs both through
// the same steps): once the connection has ended (Close, Abort or the server's end) nothing
// written goes anywhere, and no error is raised for it; the end is announced once; what had
// arrived can still be read, but not after an abort. Its Close is that of a connection with
// nothing left on its way out.
class MemorySocket : public XmppSocket
{
public:
    // What went out while the connection was open, in order.
    QByteArray written;
    // What was written after the end, which ClientSocket drops unsent.
    QByteArray dropped;
    bool encrypted = false;
    // The server's bytes, one read each.
    QList<QByteArray> arrivals;
    // The time each wait was given, in ms. A wait with nothing to hand out ends at once, as if
    // that time had passed.
    QList<int> waits;
    // ClientSocket's OnDisconnect.
    std::function<void()> OnDisconnect;
    int disconnects = 0;

    void SendText(const QByteArray& bytes) override;
    // The handshake is left waiting; FinishTls ends it as the event loop would.
    void StartTls(const QString& peerName, const QString& trustedFingerprint,
        std::function<void(const TlsOutcome&)> done) override;
    bool IsEncrypted() const override { return encrypted; }
    void Close() override { End(); }
    void Abort() override;
    bool WaitForData(int msecs) override;
    QByteArray ReceiveText() override;

    // The server ends the connection.
    void PeerCloses() { End(); }
    bool Ended() const { return m_ended; }
    bool TlsRunning() const { return bool(m_tlsDone); }
    void FinishTls(const TlsOutcome& outcome);
    // What went out since the last Take.
    QByteArray Take() { return std::exchange(written, QByteArray()); }

private:
    void End();

    bool m_ended = false;
    std::function<void(const TlsOutcome&)> m_tlsDone;
};

// Our client on a MemorySocket, as jan@example.org/Klient/PC/1 ("tajne"), Moxtrel 1.1, with
// XMPP::Now reading clock.
struct MemoryClient
{
    MemorySocket socket;
    XMPP xmpp;
    int64_t clock = 1700000000;

    MemoryClient();
    // Opens the stream and logs in with jabber:iq:auth over an encrypted stream, as a server
    // that offers only the old login lets us; what the login wrote is taken away.
    void LegacyLogin();
};

}
