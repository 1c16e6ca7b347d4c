// Chat messages and the agent request: the message stanza as written, then requests through a
// real Prosody to slixmpp answering as an agent and to another of our clients in its own thread.
#include "support/xmpp_fixture.h"
#include "tests/support/memory_socket.h"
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

// Logged in as jan@example.org/r; what reaches the window's handler is written down.
struct Client : MemoryClient
{
    QStringList seen;

    Client()
    {
        xmpp.Resource = "r";
        xmpp.SetEventHandler([this] {
            TPL e;
            for (const QString name : { "presence", "message", "iq" }) {
                if (xmpp.TakeEvent(name, e))
                    seen << name + " " + e.from + " " + (name == "presence" ? e.status : e.body);
            }
        });
        LegacyLogin();
        seen.clear();
    }
};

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

class TestXmppMessages : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();

    void sendMessageTo_data();
    void sendMessageTo();
    void requestReadsThroughTheReader();
    void requestFromAHandler();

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

void TestXmppMessages::initTestCase()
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

void TestXmppMessages::cleanupTestCase()
{
    m_alice.reset();
    m_agent.kill();
    m_agent.waitForFinished(10000);
    m_server.Stop();
}

void TestXmppMessages::sendMessageTo_data()
{
    QTest::addColumn<QString>("to");
    QTest::addColumn<QString>("subject");
    QTest::addColumn<QString>("body");
    QTest::addColumn<QString>("type");
    QTest::addColumn<QByteArray>("wire");
    QTest::newRow("command")
        << "bot@example.org/Serwer/1"
        << ""
        << "at+state?"
        << "chat"
        << QByteArray("<message type=\"chat\" to=\"bot@example.org/Serwer/1\" ><subject></subject>"
                      "<body>at+state?</body></message>");
    QTest::newRow("escaped")
        << "o'k@example.org"
        << "a<b"
        << "x & \"y\" > z"
        << "normal"
        << QByteArray("<message type=\"normal\" to=\"o&apos;k@example.org\" ><subject>a&lt;b"
                      "</subject><body>x &amp; &quot;y&quot; &gt; z</body></message>");
    QTest::newRow("forbidden characters never written")
        << "bot@example.org" << QString::fromUtf8("\x0b")
        << QString::fromUtf8("a\x00\x1f\xef\xbf\xbf"
                             "b\t\xf0\x9f\x98\x80",
               14)
        << "chat"
        << QByteArray("<message type=\"chat\" to=\"bot@example.org\" ><subject></subject>"
                      "<body>ab\t\xf0\x9f\x98\x80</body></message>");
    QTest::newRow("lone surrogate dropped")
        << "bot@example.org"
        << "" << QString(QChar(0xD800)) + "x"
        << "chat"
        << QByteArray("<message type=\"chat\" to=\"bot@example.org\" ><subject></subject>"
                      "<body>x</body></message>");
}

void TestXmppMessages::sendMessageTo()
{
    QFETCH(QString, to);
    QFETCH(QString, subject);
    QFETCH(QString, body);
    QFETCH(QString, type);
    QFETCH(QByteArray, wire);
    XMPP before;
    MemorySocket quiet;
    before.Socket = &quiet;
    before.SendMessageTo(to, subject, body, type);
    QCOMPARE(quiet.written, QByteArray());
    Client c;
    c.xmpp.SendMessageTo(to, subject, body, type);
    QCOMPARE(c.socket.written, wire);
}

// Split anywhere, mixed with other stanzas: only the first undelayed chat message from exactly
// the agent answers, and everything else reaches the handler, in order, after the request.
void TestXmppMessages::requestReadsThroughTheReader()
{
    Client c;
    const QString agent = "bot@example.org/Serwer/1";
    c.socket.arrivals = {
        "<presence from='bot@example.org/Serwer/1'><status>p1</status></pre",
        "sence><message from='bot@example.org/Serwer/2' type='chat'><body>other</body></message>"
        "<message from='bot@example.org/Serwer/1' type='chat'><body>old</body><delay "
        "xmlns='urn:xmpp:delay' stamp='2024-01-01T00:00:00Z'/></message><message "
        "from='Bot@example.org/Serwer/1' type='chat'><body>case</body></message><mes",
        "sage from='bot@example.org/Serwer/1' type='chat'><body>A &amp; B</body></message>"
        "<message from='bot@example.org/Serwer/1' type='chat'><body>second</body></message>",
    };
    QString reply = "unchanged";
    QVERIFY(c.xmpp.AgentRequest(agent, "at+state?", reply));
    QCOMPARE(reply, QString("A & B"));
    QCOMPARE(c.socket.written,
        QByteArray("<message type=\"chat\" to=\"bot@example.org/Serwer/1\" ><subject></subject>"
                   "<body>at+state?</body></message>"));
    QVERIFY(c.seen.isEmpty());
    QTRY_COMPARE(c.seen,
        QStringList({ "presence bot@example.org/Serwer/1 p1",
            "message bot@example.org/Serwer/2 other", "message bot@example.org/Serwer/1 old",
            "message Bot@example.org/Serwer/1 case", "message bot@example.org/Serwer/1 second" }));
}

// A handler runs with the reader at rest (it may open a modal box), so a request from it reads
// on through the reader like any other.
void TestXmppMessages::requestFromAHandler()
{
    Client c;
    bool asked = false;
    bool result = false;
    QString reply;
    c.socket.arrivals
        = { "<message from='bot@example.org/a' type='chat'><body>x</body></message>" };
    c.xmpp.SetEventHandler([&] {
        if (!std::exchange(asked, true))
            result = c.xmpp.AgentRequest("bot@example.org/a", "at+state?", reply);
    });
    c.xmpp.Parse("<presence from='bot@example.org/a'/>");
    QVERIFY(result);
    QCOMPARE(reply, QString("x"));
    QVERIFY(c.socket.written.contains("<body>at+state?</body>"));
    QVERIFY(c.socket.arrivals.isEmpty());
}

void TestXmppMessages::slixmppAgent_data()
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

void TestXmppMessages::slixmppAgent()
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

void TestXmppMessages::presenceBeforeAnswerKept()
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

void TestXmppMessages::errorBounceEndsAtOnce()
{
    QString got = "unchanged";
    QElapsedTimer clock;
    clock.start();
    // Nobody is logged in as dave, and the server keeps no messages for later: it bounces.
    QVERIFY(!m_alice->xmpp.AgentRequest("dave@localhost/Serwer", "at+state?", got));
    QVERIFY2(clock.elapsed() < 2000, qPrintable(QString::number(clock.elapsed())));
    QCOMPARE(got, QString("unchanged"));
}

void TestXmppMessages::betweenTwoOfOurClients()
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

QTEST_GUILESS_MAIN(TestXmppMessages)
#include "tst_xmpp_messages.moc"
