// SPDX-License-Identifier: GPL-3.0-or-later
// kivotec-serve and slixmpp contacts for the tests.
#include "tests/support/serve_fixture.h"

#include "xmpp/password_scramble.h"

#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QTest>
#include <csignal>

bool WaitUntil(const std::function<bool()>& done, int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > timeoutMs)
            return false;
        QTest::qWait(50);
    }
    return true;
}

QByteArray ServeAccount(
    const xmpptest::Server& server, const QString& user, const QByteArray& access)
{
    return ServeAccount(server.port, server.fingerprint, user, access);
}

QByteArray ServeAccount(
    quint16 port, const QString& fingerprint, const QString& user, const QByteArray& access)
{
    return "[XMPP]\r\nusername=" + user.toLatin1() + "\r\nserver=localhost\r\nport="
        + QByteArray::number(port) + "\r\ntrusted_cert=" + fingerprint.toLatin1()
        + "\r\npassword=" + ScramblePassword(user + QStringLiteral("-secret")).toLatin1()
        + "\r\nsave_password=1\r\n[Access]\r\n" + access;
}

bool ScriptPeer::StartScript(const QString& script, const QStringList& args, int timeoutMs)
{
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QObject::connect(&m_process, &QProcess::readyReadStandardOutput, [this] { Read(); });
    m_process.start(QStringLiteral("/usr/bin/python3"),
        QStringList { QStringLiteral(KIVOTEC_SOURCE_DIR "/tests/fixtures/") + script } + args);
    return WaitFor(
        [](const QJsonObject& e) { return e[u"event"].toString() == QStringLiteral("ready"); },
        nullptr, timeoutMs);
}

bool Contact::Start(quint16 port, const QString& user, const QString& resource)
{
    return StartScript(
        QStringLiteral("slixmpp_contact.py"), { QString::number(port), user, resource });
}

bool BoardAgents::Start(quint16 port, const QStringList& boards)
{
    // Slow to log in on a loaded machine: slixmpp's own start and a TLS handshake for each.
    return StartScript(QStringLiteral("slixmpp_boards.py"),
        QStringList { QString::number(port) } + boards, xmpptest::kWait * 4);
}

QString BoardAgents::Jid(const QString& name)
{
    return QStringLiteral("%1@localhost/Serwer/sim/%1/C000").arg(name);
}

int BoardAgents::Asked(const QString& name) const
{
    int n = 0;
    for (const QJsonObject& e : m_events)
        n += e[u"event"].toString() == QStringLiteral("asked") && e[u"agent"].toString() == name;
    return n;
}

namespace {

// A slixmpp agent of tests/fixtures, which says "ready" once it is online.
bool StartAgentScript(QProcess& process, const char* script, const QStringList& args)
{
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(QStringLiteral("/usr/bin/python3"),
        QStringList {
            QStringLiteral(KIVOTEC_SOURCE_DIR "/tests/fixtures/") + QLatin1String(script) }
            + args);
    QByteArray said;
    // Slow to log in on a loaded machine: slixmpp's own start and a TLS handshake.
    const bool settled = WaitUntil(
        [&] {
            return (said += process.readAllStandardOutput()).contains("ready")
                || process.state() == QProcess::NotRunning;
        },
        xmpptest::kWait * 4);
    return settled && process.state() == QProcess::Running;
}

void StopAgentScript(QProcess& process)
{
    if (process.state() == QProcess::NotRunning)
        return;
    process.kill();
    process.waitForFinished(xmpptest::kWait);
}

}

bool BoardAgent::Start(quint16 port, const QString& dataHex)
{
    return StartAgentScript(
        m_process, "slixmpp_board_agent.py", { QString::number(port), dataHex });
}

void BoardAgent::Stop() { StopAgentScript(m_process); }

bool LayoutAgent::Start(quint16 port, const QString& resource, const QString& dataHex)
{
    m_resource = resource;
    return StartAgentScript(m_process, "slixmpp_layout_agent.py",
        { QString::number(port), resource, dataHex, AnswerFile(),
            m_folder + QStringLiteral("/received.log") });
}

void LayoutAgent::Stop() { StopAgentScript(m_process); }

bool LayoutAgent::Answer(const QByteArray& bytes) const
{
    QFile f(AnswerFile());
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

QStringList LayoutAgent::Received() const
{
    QFile f(m_folder + QStringLiteral("/received.log"));
    QStringList bodies;
    if (!f.open(QIODevice::ReadOnly))
        return bodies;
    for (const QByteArray& line : f.readAll().split('\n')) {
        if (!line.isEmpty())
            bodies << QJsonDocument::fromJson("[" + line + "]").array().at(0).toString();
    }
    return bodies;
}

ScriptPeer::~ScriptPeer()
{
    if (m_process.state() != QProcess::NotRunning) {
        m_process.write("quit\n");
        if (!m_process.waitForFinished(5000))
            m_process.kill();
        m_process.waitForFinished(5000);
    }
}

void ScriptPeer::Command(const QString& line) { m_process.write((line + u'\n').toUtf8()); }

bool ScriptPeer::WaitFor(
    const std::function<bool(const QJsonObject&)>& match, QJsonObject* found, int timeoutMs)
{
    const qsizetype from = m_seen;
    bool ok = false;
    WaitUntil(
        [&] {
            for (qsizetype i = from; i < m_events.size() && !ok; ++i)
                if (match(m_events[i])) {
                    ok = true;
                    m_seen = i + 1;
                    if (found)
                        *found = m_events[i];
                }
            return ok || m_process.state() == QProcess::NotRunning;
        },
        timeoutMs);
    return ok;
}

bool Contact::Reply(const QString& to, const QString& body, QString& reply, int timeoutMs)
{
    Command(QStringLiteral("send ") + to + u' ' + body);
    QJsonObject e;
    if (!WaitFor(
            [&to](const QJsonObject& e) {
                return e[u"event"].toString() == QStringLiteral("message")
                    && e[u"from"].toString() == to;
            },
            &e, timeoutMs))
        return false;
    reply = e[u"body"].toString();
    return true;
}

bool Contact::Ask(const QString& to, const QString& body, QStringList& replies, int timeoutMs)
{
    const QByteArray json = QJsonDocument(QJsonArray { body }).toJson(QJsonDocument::Compact);
    // The array's one element, as a JSON string on one line.
    Command(
        QStringLiteral("sendjson ") + to + u' ' + QString::fromUtf8(json.mid(1, json.size() - 2)));
    return Barrier(to, &replies, timeoutMs);
}

bool Contact::Barrier(const QString& to, QStringList* replies, int timeoutMs)
{
    const qsizetype from = m_seen;
    Command(QStringLiteral("ping ") + to);
    QJsonObject pong;
    if (!WaitFor(
            [&to](const QJsonObject& e) {
                return e[u"event"].toString() == QStringLiteral("pong")
                    && e[u"from"].toString() == to;
            },
            &pong, timeoutMs))
        return false;
    if (replies) {
        replies->clear();
        for (qsizetype i = from; i < m_seen - 1; ++i) {
            const QJsonObject& e = m_events[i];
            if (e[u"event"].toString() == QStringLiteral("message") && e[u"from"].toString() == to)
                replies->append(e[u"body"].toString());
        }
    }
    return true;
}

bool Contact::Presence(const QString& type, const QString& fromPrefix, QString* from)
{
    QJsonObject e;
    const bool ok = WaitFor(
        [&](const QJsonObject& e) {
            return e[u"event"].toString() == QStringLiteral("presence")
                && e[u"type"].toString() == type && e[u"from"].toString().startsWith(fromPrefix);
        },
        &e);
    if (ok && from)
        *from = e[u"from"].toString();
    return ok;
}

int Contact::MessagesSince() const
{
    int count = 0;
    for (qsizetype i = m_seen; i < m_events.size(); ++i)
        count += m_events[i][u"event"].toString() == QStringLiteral("message");
    return count;
}

int Contact::Messages() const
{
    int count = 0;
    for (const QJsonObject& e : m_events)
        count += e[u"event"].toString() == QStringLiteral("message");
    return count;
}

void ScriptPeer::Read()
{
    while (m_process.canReadLine())
        m_events.append(QJsonDocument::fromJson(m_process.readLine()).object());
}

Serve::~Serve()
{
    if (process.state() != QProcess::NotRunning) {
        process.kill();
        process.waitForFinished(5000);
    }
}

void Serve::Start(const QString& home, const QStringList& environment)
{
    QObject::connect(&process, &QProcess::readyReadStandardError,
        [this] { log += QString::fromUtf8(process.readAllStandardError()); });
    if (!environment.isEmpty())
        process.setEnvironment(QProcess::systemEnvironment() + environment);
    process.start(QStringLiteral(KIVOTEC_SERVE_BINARY), { QStringLiteral("--home"), home });
}

bool Serve::WaitForLog(const QString& text)
{
    WaitUntil([&] { return log.contains(text) || process.state() == QProcess::NotRunning; });
    return log.contains(text);
}

void Serve::Signal(int number) { ::kill(static_cast<pid_t>(process.processId()), number); }

bool ServeHome::Start(const xmpptest::Server& server, const QByteArray& access,
    const QStringList& simArgs, QString& error)
{
    const QString link = home.filePath(QStringLiteral("board"));
    if (!sim.Start(QStringList { QStringLiteral("--link"), link } + commands.Args() + simArgs)) {
        error = sim.Error();
        return false;
    }
    QFile port(home.filePath(QStringLiteral("configport.ini")));
    QFile config(home.filePath(QStringLiteral("Konfiguracja.ini")));
    if (!port.open(QIODevice::WriteOnly) || !config.open(QIODevice::WriteOnly)) {
        error = QStringLiteral("cannot write the settings");
        return false;
    }
    port.write("[Serial]\r\nPort=" + link.toLocal8Bit() + "\r\n");
    config.write(ServeAccount(server, user, access));
    port.close();
    config.close();
    serve.Start(home.path());
    // The whole line: what has arrived may end in the middle of the JID.
    WaitUntil([this] {
        return !LoggedInJid().isEmpty() || serve.process.state() == QProcess::NotRunning;
    });
    if (LoggedInJid().isEmpty()) {
        error = serve.log;
        return false;
    }
    return true;
}

QString ServeHome::LoggedInJid() const
{
    static const QRegularExpression line(QStringLiteral("info: zalogowano jako (\\S+)\n"));
    const QString found = line.match(serve.log).captured(1);
    return found.startsWith(user + QStringLiteral("@localhost/Serwer/")) ? found : QString();
}

bool ServeHome::Join(
    Contact& contact, const xmpptest::Server& server, const QString& user, QString& error)
{
    if (!contact.Start(server.port, user)) {
        error = QStringLiteral("%1 did not log in").arg(user);
        return false;
    }
    const QString agent = ServeHome::user + QStringLiteral("@localhost");
    contact.Command(QStringLiteral("subscribe ") + agent);
    QString from;
    if (!contact.Presence(QStringLiteral("available"), agent + QStringLiteral("/Serwer/"), &from)) {
        error = QStringLiteral("%1 never saw the server online: %2").arg(user, serve.log);
        return false;
    }
    jid = from;
    return true;
}

QStringList ServeHome::AuditLines() const
{
    QFile f(home.filePath(QStringLiteral("audit.log")));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(f.readAll()).split(u'\n', Qt::SkipEmptyParts);
}
