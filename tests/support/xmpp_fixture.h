// SPDX-License-Identifier: GPL-3.0-or-later
// A throw-away Prosody (scripts/xmpp-server.sh) or ejabberd (scripts/ejabberd-server.sh) and a
// logged-in client session on it, for the XMPP tests that need a real server.
#pragma once

#include "platform/client_socket.h"
#include "xmpp/xmpp.h"

#include <QList>
#include <QStringList>
#include <QTemporaryDir>
#include <functional>
#include <utility>

namespace xmpptest {

// Generous: a loaded two-core machine runs PBKDF2 and TLS handshakes slowly.
constexpr int kWait = 30000;

// The kinds of server a test can ask for: "prosody" and "ejabberd"; only those of them that
// KIVOTEC_SERVER_KINDS names (comma-separated) when it is set, so that CTest can run a long test
// once a kind, side by side (tests/CMakeLists.txt).
QStringList ServerKinds();
// The start script of that kind in the source tree.
QString ServerScript(const QString& kind);

struct Server
{
    QTemporaryDir dir;
    quint16 port = 0;
    QString fingerprint;
    QString error;
    QString script;
    // The largest stanza a client may send; 0 for the test servers' own 2 MiB (Prosody only).
    qint64 stanzaLimit = 0;

    // script: scripts/xmpp-server.sh or scripts/ejabberd-server.sh of the source tree.
    bool Start(const QString& script, const QString& flavour);
    // The same by kind (ServerKinds).
    bool StartKind(const QString& kind, const QString& flavour)
    {
        return Start(ServerScript(kind), flavour);
    }
    void Stop();
    // Stopped by the test, started again in its folder on the port it had (and so the same
    // server to a client), with the certificate it had or, newCertificate, a new one; fingerprint
    // then names the one it presents.
    bool StartAgain(quint16 port, bool newCertificate = false);

    // One more account, user with the password user + "-secret" (Prosody only).
    bool AddAccount(const QString& user);

private:
    QString m_flavour;
};

// Stops them all at once: each server takes more than a second to go.
void StopTogether(const QList<Server*>& servers);

// watcher asks to see watched's presence and watched approves, each logged in for it with a
// resource of its own (watcher then has "to" on watched, watched "from" on watcher); true once
// watcher's roster says so. Approved before, it says so at once.
bool Subscribe(const Server& server, const QString& watcher, const QString& watched);

// Accounts user/user-secret on a Prosody started by Start (scripts/xmpp-server.sh register).
bool RegisterAccounts(const Server& server, const QStringList& users);

// client puts each of agents (user names) into its roster's group "Bots" and asks to see its
// presence, as the roster window's "Dodaj" does, and approves each agent's request back; true once
// those of online (user names) have approved and been approved (subscription "both"). The others
// stay asked.
bool AddAgents(const Server& server, const QString& client, const QStringList& agents,
    const QStringList& online);

// Keeps a copy of every byte the client writes, and passes everything on to the real socket.
class RecordingSocket : public XmppSocket
{
public:
    explicit RecordingSocket(ClientSocket& s)
        : m_socket(s)
    {
    }
    QByteArray written;
    void SendText(const QByteArray& bytes) override;
    void StartTls(const QString& peer, const QString& trusted,
        std::function<void(const TlsOutcome&)> done) override;
    bool IsEncrypted() const override { return m_socket.IsEncrypted(); }
    void Close() override { m_socket.Close(); }
    void Abort() override { m_socket.Abort(); }
    bool WaitForData(int msecs) override { return m_socket.WaitForData(msecs); }
    QByteArray ReceiveText() override { return m_socket.ReceiveText(); }

private:
    ClientSocket& m_socket;
};

// The main window's part, as small as it gets: open the stream on connect, feed every read, log
// in when the stream is ready, keep every event it takes (and show it to OnEvent).
struct Session
{
    ClientSocket socket;
    RecordingSocket recorder { socket };
    XMPP xmpp;
    QList<std::pair<QString, TPL>> events;
    bool disconnected = false;
    // The socket's error kinds, in order.
    QList<int> errors;
    std::function<void(const QString& name, const TPL& event)> OnEvent;

    // Without a password the account's own ("<user>-secret") is used.
    Session(quint16 port, const QString& user, const QString& resource,
        const QString& password = QString());
    // Connects and waits for the login; false when it did not succeed.
    bool LogIn(const QString& fingerprint);
    void TakeAll();
    // A ping (XEP-0199) to a full JID, answered: whatever that client sent this session before
    // its answer has arrived. The barrier that proves a request went unanswered.
    bool Ping(const QString& to, int timeoutMs = kWait);
    int Count(const QString& name) const;
    bool Has(const QString& name) const { return Count(name) > 0; }
    QList<TPL> All(const QString& name) const;
    // The first event of that name, an empty one when there is none.
    TPL Get(const QString& name) const { return All(name).value(0); }
    QStringList Names() const;
};

}
