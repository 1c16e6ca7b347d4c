// SPDX-License-Identifier: GPL-3.0-or-later
// The agent request through a real Prosody: to slixmpp answering as an agent (late, garbled,
// after a presence, not at all), bounced by the server, and to another of our clients in a thread
// of its own.
#include "tests/support/xmpp_fixture.h"
#include "xmpp/xmpp.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QThread>
#include <QtTest>
#include <atomic>

using namespace xmpptest;

namespace {

const QString kScript = QStringLiteral(KIVOTEC_SOURCE_DIR "/scripts/xmpp-server.sh");
const QString kAgent = "bob@localhost/agent";

// Another of our clients, logged in as carol in a thread of its own, answering every chat
// message with "re:" and its body.
class Answerer : public QThread
{
public:
    explicit Answerer(quint16 port, const QString& fingerprint)
        : m_port(port)
        , m_fingerprint(fingerprint)
    {
    }
    std::atomic<int> state { 0 };

protected:
    void run() override
    {
        Session s(m_port, "carol", "answerer");
        s.OnEvent = [&s](const QString& name, const TPL& e) {
            if (name == "message" && e.type == "chat")
                s.xmpp.SendMessageTo(e.from, "", "re:" + e.body, "chat");
        };
        state = s.LogIn(m_fingerprint) ? 1 : 2;
        exec();
        s.xmpp.Disconnect();
    }

private:
    quint16 m_port;
    QString m_fingerprint;
};

}

class TestXmppMessagesServer : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void slixmppAgent_data();
    void slixmppAgent();
    void presenceBeforeAnswerKept();
    void errorBounceEndsAtOnce();
    void betweenTwoOfOurClients();

private:
    Server m_server;
    QProcess m_agent;
    std::unique_ptr<Session> m_alice;
};

void TestXmppMessagesServer::initTestCase()
{
    QVERIFY2(m_server.Start(kScript, "tls"), qPrintable(m_server.error));
    m_agent.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_agent.start("/usr/bin/python3",
        { KIVOTEC_FIXTURES "/slixmpp_agent.py", QString::number(m_server.port) });
    QByteArray said;
    QTRY_VERIFY_WITH_TIMEOUT((said += m_agent.readAllStandardOutput()).contains("ready")
            || m_agent.state() == QProcess::NotRunning,
        120000);
    QVERIFY(m_agent.state() == QProcess::Running);
    m_alice = std::make_unique<Session>(m_server.port, "alice", "Klient/test");
    m_alice->OnEvent = [this](const QString& name, const TPL& e) {
        if (name == "presence")
            m_alice->xmpp.UpdatePresence(e);
    };
    QVERIFY(m_alice->LogIn(m_server.fingerprint));
}

void TestXmppMessagesServer::cleanupTestCase()
{
    m_alice.reset();
    m_agent.kill();
    m_agent.waitForFinished(10000);
    m_server.Stop();
}

void TestXmppMessagesServer::slixmppAgent_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<bool>("answered");
    QTest::addColumn<QString>("reply");
    QTest::newRow("answer from the agent")
        << QString::fromUtf8("echo:=zażółć <&> \"'\" AAEC/w==") << true
        << QString::fromUtf8("=zażółć <&> \"'\" AAEC/w==");
    // The agent's own answer comes after these, and is the one taken.
    QTest::newRow("another resource of the agent first") << "other:AAEC" << true << "then AAEC";
    QTest::newRow("replayed with a delay stamp first") << "delayed:AAEC" << true << "then AAEC";
    QTest::newRow("no answer") << "nobody:" << false << "";
}

void TestXmppMessagesServer::slixmppAgent()
{
    QFETCH(QString, command);
    QFETCH(bool, answered);
    QFETCH(QString, reply);
    QString got = "unchanged";
    QElapsedTimer clock;
    clock.start();
    QCOMPARE(m_alice->xmpp.AgentRequest(kAgent, command, got), answered);
    const qint64 took = clock.elapsed();
    QCOMPARE(got, answered ? reply : QString("unchanged"));
    if (!answered) {
        // The whole wait, not one 1 ms poll short of it, nor hung far past it.
        QVERIFY2(took >= XMPP::AgentWaitMs - 5 && took < XMPP::AgentWaitMs + 2000,
            qPrintable(QString::number(took)));
    }
    // What was no answer is an ordinary message for the main window, afterwards.
    if (command.startsWith("other") || command.startsWith("delayed")) {
        QTRY_VERIFY_WITH_TIMEOUT(
            !m_alice->All("message").isEmpty() && m_alice->All("message").last().body == "AAEC",
            kWait);
    }
}

void TestXmppMessagesServer::presenceBeforeAnswerKept()
{
    const int before = m_alice->Count("presence");
    QString got;
    QVERIFY(m_alice->xmpp.AgentRequest(kAgent, "presence:AQID", got));
    QCOMPARE(got, QString("AQID"));
    QCOMPARE(m_alice->Count("presence"), before);
    QTRY_COMPARE_WITH_TIMEOUT(m_alice->Count("presence"), before + 1, kWait);
    const TPL p = m_alice->All("presence").last();
    QCOMPARE(p.from, kAgent);
    QCOMPARE(p.status, QString("przed"));
}

void TestXmppMessagesServer::errorBounceEndsAtOnce()
{
    QString got = "unchanged";
    QElapsedTimer clock;
    clock.start();
    // Nobody is logged in as dave, and the server keeps no messages for later: it bounces.
    QVERIFY(!m_alice->xmpp.AgentRequest("dave@localhost/Serwer", "at+state?", got));
    QVERIFY2(clock.elapsed() < 2000, qPrintable(QString::number(clock.elapsed())));
    QCOMPARE(got, QString("unchanged"));
}

void TestXmppMessagesServer::betweenTwoOfOurClients()
{
    Answerer carol(m_server.port, m_server.fingerprint);
    carol.start();
    QTRY_VERIFY_WITH_TIMEOUT(carol.state != 0, kWait + 5000);
    QCOMPARE(int(carol.state), 1);
    for (const QString body : { "at+state?", "at+port3=1", "zażółć & <x>" }) {
        QString got;
        QVERIFY2(
            m_alice->xmpp.AgentRequest("carol@localhost/answerer", body, got), qPrintable(body));
        QCOMPARE(got, "re:" + body);
    }
    carol.quit();
    QVERIFY(carol.wait(kWait));
}

QTEST_GUILESS_MAIN(TestXmppMessagesServer)
#include "tst_xmpp_messages_server.moc"
