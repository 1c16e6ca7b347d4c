// SPDX-License-Identifier: GPL-3.0-or-later
// kivotec-serve as a process on a working folder, and contacts written with slixmpp that know
// nothing of our code, for the tests that drive the headless server from outside.
#pragma once

#include "tests/support/serial_fixture.h"
#include "tests/support/xmpp_fixture.h"

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>
#include <functional>

// Spins the event loop until done() or the time is up.
bool WaitUntil(const std::function<bool()>& done, int timeoutMs = xmpptest::kWait);

// Konfiguracja.ini for user's account (password user + "-secret", saved) on the test server,
// followed by the [Access] section's lines.
QByteArray ServeAccount(
    const xmpptest::Server& server, const QString& user, const QByteArray& access);
// The same for a server reached on port (a relay in front of it) with that certificate.
QByteArray ServeAccount(
    quint16 port, const QString& fingerprint, const QString& user, const QByteArray& access);

// A slixmpp script of the fixtures: commands on its standard input ("quit" ends it), what it
// tells as JSON lines.
class ScriptPeer
{
public:
    ~ScriptPeer();
    void Command(const QString& line);
    // Waits for an event told from now on that matches.
    bool WaitFor(const std::function<bool(const QJsonObject&)>& match, QJsonObject* found = nullptr,
        int timeoutMs = xmpptest::kWait);
    // Every event told so far.
    const QList<QJsonObject>& Events() const { return m_events; }

protected:
    // Started with tests/fixtures/SCRIPT and these arguments; true once it tells {"event":
    // "ready"}.
    bool StartScript(
        const QString& script, const QStringList& args, int timeoutMs = xmpptest::kWait);

    QList<QJsonObject> m_events;
    qsizetype m_seen = 0;

private:
    void Read();

    QProcess m_process;
};

// A slixmpp contact: commands on its standard input, what it receives as JSON lines.
class Contact : public ScriptPeer
{
public:
    bool Start(
        quint16 port, const QString& user, const QString& resource = QStringLiteral("phone"));
    // The next message's body from a resource of jid's account.
    bool Reply(
        const QString& to, const QString& body, QString& reply, int timeoutMs = xmpptest::kWait);
    // Sends body exactly as it is (any character), then a ping to the same JID: replies gets the
    // bodies of the messages from to that came before the ping's answer, none when it drew none.
    // False when the ping was not answered in time.
    bool Ask(const QString& to, const QString& body, QStringList& replies,
        int timeoutMs = xmpptest::kWait);
    // The ping alone: what came from to since the last wait.
    bool Barrier(
        const QString& to, QStringList* replies = nullptr, int timeoutMs = xmpptest::kWait);
    bool Presence(const QString& type, const QString& fromPrefix, QString* from = nullptr);
    // Messages not waited for yet, for checking that nothing came.
    int MessagesSince() const;
    // Every message received so far.
    int Messages() const;
};

// tests/fixtures/slixmpp_boards.py: agents NAME@localhost/Serwer/sim/NAME/C000 answering state
// requests with frames, slowly, or not at all, or logging out, as commands say.
class BoardAgents : public ScriptPeer
{
public:
    // boards: "NAME=HEX" each.
    bool Start(quint16 port, const QStringList& boards);
    // The full JID the agent NAME logs in with.
    static QString Jid(const QString& name);
    // Requests it has been told of so far.
    int Asked(const QString& name) const;
};

// tests/fixtures/slixmpp_board_agent.py: bob/board on the test server, answering "at+state?"
// with the state frame of the given data bytes (hex), as a PC in server mode does; SIGUSR1 to
// Pid() garbles its answers and mends them again.
class BoardAgent
{
public:
    ~BoardAgent() { Stop(); }
    // True once it is online; false when it ended first.
    bool Start(quint16 port, const QString& dataHex);
    void Stop();
    qint64 Pid() const { return m_process.processId(); }

private:
    QProcess m_process;
};

// tests/fixtures/slixmpp_layout_agent.py: alice/resource on the test server, a server's agent as
// any peer could play it. It answers "at+state?" with the state frame of the data bytes (hex)
// and the dashboard request with the bytes of AnswerFile() as they are then (nothing while it is
// missing), and keeps every body it receives.
class LayoutAgent
{
public:
    // folder holds the answer and the log.
    explicit LayoutAgent(const QString& folder)
        : m_folder(folder)
    {
    }
    ~LayoutAgent() { Stop(); }
    // True once it is online.
    bool Start(quint16 port, const QString& resource, const QString& dataHex);
    void Stop();
    QString Jid() const { return QStringLiteral("alice@localhost/") + m_resource; }
    QString AnswerFile() const { return m_folder + QStringLiteral("/answer.txt"); }
    bool Answer(const QByteArray& bytes) const;
    // The bodies received so far, in order.
    QStringList Received() const;

private:
    QProcess m_process;
    QString m_folder;
    QString m_resource;
};

// kivotec-serve on a working folder, its standard error kept.
class Serve
{
public:
    ~Serve();
    // environment: "NAME=value" lines added to the test's own.
    void Start(const QString& home, const QStringList& environment = {});
    bool WaitForLog(const QString& text);
    void Signal(int number);

    QProcess process;
    QString log;
};

// A working folder with its board-sim (every command it receives in a log) and kivotec-serve on
// it, logged in as user (alice unless set otherwise) on the test server.
struct ServeHome
{
    QTemporaryDir home;
    BoardSimProcess sim;
    BoardCommandLog commands { home.path() };
    Serve serve;
    QString user = QStringLiteral("alice");
    // The server's full JID, once a contact has seen it online.
    QString jid;

    // access: the lines of [Access]; simArgs: board-sim's options beside the log and the link.
    bool Start(const xmpptest::Server& server, const QByteArray& access, const QStringList& simArgs,
        QString& error);
    // contact logged in as user, subscribed to the server and approved by its list; jid set.
    bool Join(
        Contact& contact, const xmpptest::Server& server, const QString& user, QString& error);
    QString File(const QString& name) const { return home.filePath(name); }
    // The lines of audit.log as they are now.
    QStringList AuditLines() const;
    // The full JID the server says it logged in with (after Start).
    QString LoggedInJid() const;
};
