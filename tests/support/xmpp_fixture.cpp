// SPDX-License-Identifier: GPL-3.0-or-later
// The Prosody and session fixtures of the XMPP tests.
#include "xmpp_fixture.h"

#include <QFile>
#include <QProcess>
#include <QtTest>
#include <memory>
#include <vector>

namespace xmpptest {

namespace {

    const QStringList kEvents = { "stream_opened", "stream_error", "stream_refused", "tls_required",
        "tls_untrusted", "tls_fail", "iq", "auth_success", "auth_fail", "iq_query_get",
        "iq_query_result", "iq_roster_result", "iq_roster_push", "iq_query_error", "presence",
        "message", "iq_query_timeout" };

}

QStringList ServerKinds()
{
    // Named once, in tests/CMakeLists.txt, which makes a CTest entry for each.
    const QStringList all = QStringLiteral(KIVOTEC_SERVER_KINDS_ALL).split(QLatin1Char(','));
    const QString only = qEnvironmentVariable("KIVOTEC_SERVER_KINDS");
    if (only.isEmpty())
        return all;
    const QStringList asked = only.split(QLatin1Char(','), Qt::SkipEmptyParts);
    // A name that matches nothing would leave the tests without rows, passing.
    for (const QString& kind : asked) {
        if (!all.contains(kind))
            qFatal("KIVOTEC_SERVER_KINDS: no server kind \"%s\"", qPrintable(kind));
    }
    QStringList kinds;
    for (const QString& kind : all) {
        if (asked.contains(kind))
            kinds << kind;
    }
    return kinds;
}

QString ServerScript(const QString& kind)
{
    const QString scripts = QStringLiteral(KIVOTEC_SOURCE_DIR "/scripts/");
    if (kind == QLatin1String("ejabberd"))
        return scripts + QStringLiteral("ejabberd-server.sh");
    return scripts + QStringLiteral("xmpp-server.sh");
}

namespace {

    // The start script reads the limit from its environment; 0 leaves the script's own.
    void SetStanzaLimit(QProcess& p, qint64 limit)
    {
        if (limit <= 0)
            return;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("KIVOTEC_STANZA_LIMIT"), QString::number(limit));
        p.setProcessEnvironment(env);
    }

}

bool Server::Start(const QString& scriptPath, const QString& flavour)
{
    script = scriptPath;
    m_flavour = flavour;
    QProcess p;
    SetStanzaLimit(p, stanzaLimit);
    p.start(script, { "start", dir.path(), flavour });
    if (!p.waitForFinished(120000) || p.exitCode() != 0) {
        error = QString::fromLocal8Bit(p.readAllStandardError());
        return false;
    }
    // The first line is "port=N"; what follows is for a person.
    const QString out = QString::fromLocal8Bit(p.readAllStandardOutput());
    port = quint16(out.section(QLatin1Char('\n'), 0, 0).section(QLatin1Char('='), 1).toUInt());
    QFile f(dir.filePath("fingerprint"));
    if (f.open(QIODevice::ReadOnly))
        fingerprint = QString::fromLatin1(f.readAll()).trimmed();
    return port != 0;
}

bool Server::StartAgain(quint16 onPort, bool newCertificate)
{
    if (newCertificate && !QFile::remove(dir.filePath("localhost.crt")))
        return false;
    QProcess p;
    SetStanzaLimit(p, stanzaLimit);
    p.start(script, { "start", dir.path(), m_flavour, QString::number(onPort) });
    if (!p.waitForFinished(120000) || p.exitCode() != 0) {
        error = QString::fromLocal8Bit(p.readAllStandardError());
        return false;
    }
    port = onPort;
    QFile f(dir.filePath("fingerprint"));
    if (f.open(QIODevice::ReadOnly))
        fingerprint = QString::fromLatin1(f.readAll()).trimmed();
    return true;
}

bool Server::AddAccount(const QString& user)
{
    return QProcess::execute(QStringLiteral("prosodyctl"),
               { QStringLiteral("--config"), dir.filePath(QStringLiteral("prosody.cfg.lua")),
                   QStringLiteral("register"), user, QStringLiteral("localhost"),
                   user + QStringLiteral("-secret") })
        == 0;
}

void Server::Stop()
{
    if (port)
        QProcess::execute(script, { "stop", dir.path() });
    port = 0;
}

void StopTogether(const QList<Server*>& servers)
{
    std::vector<std::unique_ptr<QProcess>> stops;
    for (Server* server : servers) {
        if (!server->port)
            continue;
        stops.push_back(std::make_unique<QProcess>());
        stops.back()->start(server->script, { "stop", server->dir.path() });
        server->port = 0;
    }
    for (const auto& stop : stops)
        stop->waitForFinished(-1);
}

bool Subscribe(const Server& server, const QString& watcher, const QString& watched)
{
    Session asking(server.port, watcher, "subscribe");
    Session asked(server.port, watched, "approve");
    asked.OnEvent = [&asked](const QString& name, const TPL& e) {
        if (name == "presence" && e.type == "subscribe")
            asked.xmpp.SendPresenceTo("subscribed", e.from, QString());
    };
    if (!asking.LogIn(server.fingerprint) || !asked.LogIn(server.fingerprint))
        return false;
    const QString jid = watched + "@localhost";
    asking.xmpp.SendPresenceTo("subscribe", jid, QString());
    const auto seen = [&] {
        const QString s = asking.xmpp.Roster.value(jid).subscription;
        return s == "to" || s == "both";
    };
    QDeadlineTimer deadline(kWait);
    while (!seen() && !deadline.hasExpired())
        QTest::qWait(10);
    return seen();
}

bool RegisterAccounts(const Server& server, const QStringList& users)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p.start(ServerScript(QStringLiteral("prosody")),
        QStringList { QStringLiteral("register"), server.dir.path() } + users);
    return p.waitForFinished(120000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

bool AddAgents(const Server& server, const QString& client, const QStringList& agents,
    const QStringList& online)
{
    Session s(server.port, client, QStringLiteral("setup"));
    s.OnEvent = [&s](const QString& name, const TPL& e) {
        if (name == QLatin1String("presence"))
            s.xmpp.UpdatePresence(e);
        if (name == QLatin1String("presence") && e.type == QLatin1String("subscribe"))
            s.xmpp.SendPresenceTo(QStringLiteral("subscribed"), e.from, QString());
    };
    if (!s.LogIn(server.fingerprint))
        return false;
    const QString own = client + QStringLiteral("@localhost");
    for (const QString& agent : agents) {
        const QString jid = agent + QStringLiteral("@localhost");
        s.xmpp.SendQuery(own, QStringLiteral("jabber:iq:roster"), QStringLiteral("set"),
            QStringLiteral("<item jid='") + jid + QStringLiteral("'><group>Bots</group></item>"));
        s.xmpp.SendPresenceTo(QStringLiteral("subscribe"), jid, QString());
    }
    // The roster follows the server through its pushes.
    const auto done = [&] {
        for (const QString& agent : online) {
            const TROSTER item = s.xmpp.Roster.value(agent + QStringLiteral("@localhost"));
            if (item.subscription != QLatin1String("both") || item.group != QLatin1String("Bots"))
                return false;
        }
        return true;
    };
    QDeadlineTimer deadline(kWait * 2);
    while (!done() && !deadline.hasExpired())
        QTest::qWait(10);
    if (!done())
        return false;
    s.xmpp.Disconnect();
    return QTest::qWaitFor([&s] { return s.disconnected; }, kWait);
}

void RecordingSocket::SendText(const QByteArray& bytes)
{
    written += bytes;
    m_socket.SendText(bytes);
}

void RecordingSocket::StartTls(
    const QString& peer, const QString& trusted, std::function<void(const TlsOutcome&)> done)
{
    m_socket.StartTls(peer, trusted, std::move(done));
}

Session::Session(
    quint16 port, const QString& user, const QString& resource, const QString& password)
{
    socket.SetHost("127.0.0.1");
    socket.SetPort(port);
    xmpp.Server = "localhost";
    xmpp.UserName = user;
    xmpp.Password = password.isEmpty() ? user + "-secret" : password;
    xmpp.Resource = resource;
    xmpp.ClientName = "Moxtrel";
    xmpp.ClientVersion = "1.1";
    xmpp.Socket = &recorder;
    QObject::connect(&socket, &ClientSocket::OnConnect, [this] { xmpp.OpenStream(); });
    QObject::connect(&socket, &ClientSocket::OnRead, [this] {
        xmpp.Parse(socket.ReceiveText());
        TakeAll();
    });
    QObject::connect(&socket, &ClientSocket::OnDisconnect, [this] { disconnected = true; });
    QObject::connect(
        &socket, &ClientSocket::OnError, [this](int kind, const QString&) { errors << kind; });
    xmpp.SetEventHandler([this] { TakeAll(); });
}

bool Session::LogIn(const QString& fingerprint)
{
    xmpp.TrustedCert = fingerprint;
    socket.Open();
    QDeadlineTimer deadline(kWait);
    while (!Count("auth_success") && !Count("auth_fail") && !disconnected && !deadline.hasExpired())
        QTest::qWait(10);
    return xmpp.Authenticated;
}

bool Session::Ping(const QString& to, int timeoutMs)
{
    static int pings = 0;
    const QString id = QStringLiteral("barrier_") + QString::number(++pings);
    xmpp.Send(QStringLiteral("<iq type='get' id='") + id + QStringLiteral("' to='") + to
        + QStringLiteral("'><ping xmlns='urn:xmpp:ping'/></iq>"));
    const auto answered = [this, &id] {
        for (const auto& [name, e] : events)
            if (name == QStringLiteral("iq") && e.id == id)
                return e.type == QStringLiteral("result");
        return false;
    };
    QDeadlineTimer deadline(timeoutMs);
    while (!answered() && !disconnected && !deadline.hasExpired())
        QTest::qWait(10);
    return answered();
}

void Session::TakeAll()
{
    TPL e;
    for (const QString& name : kEvents) {
        if (xmpp.TakeEvent(name, e)) {
            events.append({ name, e });
            if (name == "stream_opened")
                xmpp.Authenticate();
            if (OnEvent)
                OnEvent(name, e);
        }
    }
}

int Session::Count(const QString& name) const
{
    int n = 0;
    for (const auto& [en, e] : events)
        n += en == name;
    return n;
}

QStringList Session::Names() const
{
    QStringList out;
    for (const auto& [name, e] : events)
        out << name;
    return out;
}

QList<TPL> Session::All(const QString& name) const
{
    QList<TPL> out;
    for (const auto& [en, e] : events) {
        if (en == name)
            out << e;
    }
    return out;
}

}
