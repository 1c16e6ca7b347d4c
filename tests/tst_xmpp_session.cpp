// SPDX-License-Identifier: GPL-3.0-or-later
// The XMPP session against real servers: a listener that takes the connection and says nothing,
// a relay to Prosody that stops passing anything on without closing (the keepalive notices it),
// the certificate decision, what Close ends, and the roster asked for before the presence, so a
// contact online before the login is known once the login has settled (Prosody and ejabberd).
#include "platform/client_socket.h"
#include "server/xmpp_session.h"
#include "tests/support/work_folder.h"
#include "tests/support/xmpp_fixture.h"
#include "tools/tcp_relay.h"
#include "xmpp/xmpp.h"

#include <QTcpServer>
#include <QTcpSocket>
#include <QtTest>
#include <memory>

using namespace xmpptest;

Q_DECLARE_METATYPE(CertificateVerdict)

namespace {

// What a session announced, in order, as short words.
struct Told
{
    QStringList said;
    QList<UntrustedCertificate> asked;

    explicit Told(XmppSession& s)
    {
        QObject::connect(&s, &XmppSession::Attempting, [this] { said << "attempt"; });
        QObject::connect(&s, &XmppSession::LoggedIn, [this] { said << "logged in"; });
        QObject::connect(&s, &XmppSession::ConnectionLost,
            [this](XmppSession::Loss loss, int, const QString& why) {
                said << QStringLiteral("lost %1: %2")
                            .arg(QString::fromLatin1(
                                QMetaEnum::fromType<XmppSession::Loss>().valueToKey(int(loss))))
                            .arg(why);
            });
        QObject::connect(&s, &XmppSession::Disconnected, [this] { said << "disconnected"; });
        QObject::connect(&s, &XmppSession::WaitStarted, [this] { said << "wait"; });
        QObject::connect(&s, &XmppSession::Settled, [this] { said << "settled"; });
        QObject::connect(&s, &XmppSession::RosterReceived, [this] { said << "roster"; });
        QObject::connect(&s, &XmppSession::PresenceReceived,
            [this](const TPL& p) { said << "presence " + p.from; });
    }
    int Count(const QString& word) const { return int(said.count(word)); }
    QStringList Losses() const { return said.filter(QRegularExpression("^lost ")); }
};

// A listener that takes every connection and never writes a byte.
struct SilentListener
{
    QTcpServer server;
    std::vector<std::unique_ptr<QTcpSocket>> taken;

    SilentListener()
    {
        server.listen(QHostAddress::LocalHost);
        QObject::connect(&server, &QTcpServer::newConnection, [this] {
            while (QTcpSocket* c = server.nextPendingConnection())
                taken.emplace_back(c);
        });
    }
};

// alice on the test server, Moxtrel 1.1 as the window and kivotec-serve are.
struct Alice
{
    XMPP client;
    XmppSession session { client };

    Alice(const QString& host, quint16 port)
    {
        client.UserName = "alice";
        client.Password = "alice-secret";
        client.ClientName = "Moxtrel";
        client.ClientVersion = "1.1";
        session.Socket().SetHost(host);
        session.Socket().SetPort(port);
        session.ResourceFor = [] { return QStringLiteral("sesja"); };
    }
};

}

class TestXmppSession : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void silentListener_data();
    void silentListener();
    void deadLinkNoticedAndMadeAgain();
    void certificateDecision_data();
    void certificateDecision();
    void closeEnds_data();
    void closeEnds();
    void contactOnlineBeforeLogin_data();
    void contactOnlineBeforeLogin();

private:
    Server m_tls;
    Server m_notls;
};

void TestXmppSession::initTestCase()
{
    const QString script = ServerScript("prosody");
    QVERIFY2(m_tls.Start(script, "tls"), qPrintable(m_tls.error));
    QVERIFY2(m_notls.Start(script, "notls"), qPrintable(m_notls.error));
}

void TestXmppSession::cleanupTestCase() { StopTogether({ &m_tls, &m_notls }); }

void TestXmppSession::silentListener_data()
{
    QTest::addColumn<XmppSession::Retry>("retry");
    QTest::newRow("a service: from the first attempt on") << XmppSession::Retry::Always;
    QTest::newRow("the window before its first login") << XmppSession::Retry::AfterLogin;
}

// The attempt is given up at the login deadline, also while the TCP connection stands; only a
// session that keeps trying from the start (kivotec-serve) knocks again.
void TestXmppSession::silentListener()
{
    QFETCH(XmppSession::Retry, retry);
    SilentListener listener;
    Alice a("127.0.0.1", listener.server.serverPort());
    a.session.RetryPolicy = retry;
    a.session.LoginDeadlineMs = 1000;
    Told told(a.session);
    a.session.Start();
    QTRY_VERIFY_WITH_TIMEOUT(told.Count("disconnected") == 1, kWait);
    QCOMPARE(told.Losses(),
        QStringList { "lost LoginDeadline: serwer nie odpowiedział w wyznaczonym czasie (1 s)" });
    QCOMPARE(listener.taken.size(), size_t(1));
    if (retry == XmppSession::Retry::AfterLogin) {
        // No wait runs: nothing more can come.
        QVERIFY(!a.session.Active());
        QCOMPARE(told.said, QStringList({ "attempt", told.Losses().first(), "disconnected" }));
        return;
    }
    QCOMPARE(told.said.mid(2, 2), QStringList({ "disconnected", "wait" }));
    QTRY_VERIFY_WITH_TIMEOUT(listener.taken.size() == 2, kWait);
    QTRY_VERIFY_WITH_TIMEOUT(told.Count("disconnected") == 2, kWait);
    QCOMPARE(told.Losses().size(), 2);
    a.session.Close();
    QVERIFY(!a.session.Active());
}

// Logged in through the relay, the link idles: the keepalive's pings are answered. Then the
// relay passes nothing any more: a ping goes unanswered, the connection is given up, the next
// attempt meets a path that takes it and says nothing, and once the relay passes again the
// session is back by itself.
void TestXmppSession::deadLinkNoticedAndMadeAgain()
{
    WorkFolder dir;
    TcpRelay relay(m_notls.port);
    WriteFile("Konfiguracja.ini",
        "[XMPP]\r\nport=" + QByteArray::number(relay.Port()) + "\r\nrequire_tls=0\r\n");
    Alice a("localhost", 1);
    a.session.SettingsFile = "./Konfiguracja.ini";
    a.session.RetryPolicy = XmppSession::Retry::AfterLogin;
    a.session.LoginDeadlineMs = 3000;
    a.session.KeepaliveIdleMs = 1000;
    a.session.KeepaliveAnswerMs = 1000;
    Told told(a.session);
    a.session.Start();
    QTRY_VERIFY_WITH_TIMEOUT(told.Count("logged in") == 1, kWait);
    QCOMPARE(a.session.Socket().Port(), relay.Port());
    // The third ping is sent only after the second was answered in time: the settle ping, then
    // two of the keepalive's.
    QTRY_VERIFY_WITH_TIMEOUT(
        relay.FromClients().count("<ping xmlns='urn:xmpp:ping'/>") >= 3, kWait);
    QCOMPARE(told.Losses(), QStringList());
    QVERIFY(a.session.IsLoggedIn());

    relay.Stall();
    QTRY_VERIFY_WITH_TIMEOUT(told.Losses().size() == 1, kWait);
    QCOMPARE(told.Losses().first(),
        QString("lost NoAnswer: serwer nie odpowiedział na ping w ciągu 1 s"));
    QVERIFY(a.session.KeepTrying());
    // The next attempt is taken and hears nothing.
    QTRY_VERIFY_WITH_TIMEOUT(told.Losses().size() == 2, kWait);
    QCOMPARE(told.Losses().last(),
        QString("lost LoginDeadline: serwer nie odpowiedział w wyznaczonym czasie (3 s)"));
    QVERIFY(relay.Accepted() >= 2);

    relay.Resume();
    QTRY_VERIFY_WITH_TIMEOUT(told.Count("logged in") == 2, 3 * kWait);
    QVERIFY(a.session.IsLoggedIn());
    a.session.Close();
    QTRY_VERIFY_WITH_TIMEOUT(!a.session.Active(), kWait);
    // Ended by Close: no loss told, no wait.
    QCOMPARE(told.said.last(), QString("disconnected"));
    QVERIFY(!told.said.mid(told.said.lastIndexOf("logged in")).contains("wait"));
}

void TestXmppSession::certificateDecision_data()
{
    QTest::addColumn<CertificateVerdict>("verdict");
    QTest::newRow("trusted") << CertificateVerdict::Trust;
    QTest::newRow("refused") << CertificateVerdict::Refuse;
    QTest::newRow("nobody to ask") << CertificateVerdict::Later;
}

// The test server's certificate is self-signed and not the one trusted_cert names: the
// decision is asked once the attempt has ended, with both fingerprints.
void TestXmppSession::certificateDecision()
{
    QFETCH(CertificateVerdict, verdict);
    WorkFolder dir;
    const QString old = "AA:BB:CC";
    WriteFile("Konfiguracja.ini",
        "[XMPP]\r\nport=" + QByteArray::number(m_tls.port) + "\r\ntrusted_cert=aabbcc\r\n");
    Alice a("localhost", 1);
    a.session.SettingsFile = "./Konfiguracja.ini";
    a.session.RetryPolicy = XmppSession::Retry::Always;
    Told told(a.session);
    a.session.DecideCertificate = [&](const UntrustedCertificate& c) {
        told.asked << c;
        told.said << "asked";
        return verdict;
    };
    a.session.Start();
    QTRY_VERIFY_WITH_TIMEOUT(told.asked.size() == 1, kWait);
    const UntrustedCertificate c = told.asked.first();
    QCOMPARE(c.Server, QString("localhost"));
    QCOMPARE(c.Fingerprint, m_tls.fingerprint);
    QCOMPARE(c.Trusted, old);
    QVERIFY2(c.Problems.split(' ').contains("self-signed"), qPrintable(c.Problems));

    switch (verdict) {
    case CertificateVerdict::Trust:
        QTRY_VERIFY_WITH_TIMEOUT(told.Count("logged in") == 1, kWait);
        // Logged in on the next attempt, with nothing lost in between.
        QCOMPARE(told.said.mid(0, 4), QStringList({ "attempt", "asked", "attempt", "logged in" }));
        QCOMPARE(a.client.TrustedCert, m_tls.fingerprint);
        break;
    case CertificateVerdict::Refuse:
        QTRY_VERIFY_WITH_TIMEOUT(told.Count("disconnected") == 1, kWait);
        QCOMPARE(told.said, QStringList({ "attempt", "asked", "disconnected" }));
        QVERIFY(!a.session.Active());
        QVERIFY(!a.session.KeepTrying());
        break;
    case CertificateVerdict::Later:
        QTRY_VERIFY_WITH_TIMEOUT(told.asked.size() == 2, kWait);
        QCOMPARE(told.said.mid(0, 6),
            QStringList({ "attempt", "asked",
                "lost Certificate: certyfikat serwera nie jest potwierdzony ani zaufany",
                "disconnected", "wait", "attempt" }));
        QCOMPARE(told.asked.last().Fingerprint, m_tls.fingerprint);
        QCOMPARE(told.asked.last().Trusted, old);
        break;
    }
    a.session.Close();
    QTRY_VERIFY_WITH_TIMEOUT(!a.session.Active(), kWait);
}

void TestXmppSession::closeEnds_data()
{
    QTest::addColumn<QString>("when");
    QTest::newRow("while connecting") << "connecting";
    QTest::newRow("while waiting for the next attempt") << "waiting";
    QTest::newRow("logged in") << "logged in";
}

// Whatever runs, Close ends it with one Disconnected and nothing lost, and nothing runs after.
void TestXmppSession::closeEnds()
{
    QFETCH(QString, when);
    SilentListener listener;
    const bool online = when == "logged in";
    WorkFolder dir;
    WriteFile("Konfiguracja.ini",
        "[XMPP]\r\nrequire_tls=0\r\nport="
            + QByteArray::number(online ? m_notls.port : listener.server.serverPort()) + "\r\n");
    Alice a("localhost", 1);
    a.session.SettingsFile = "./Konfiguracja.ini";
    a.session.RetryPolicy = XmppSession::Retry::Always;
    a.session.LoginDeadlineMs = 1000;
    Told told(a.session);
    a.session.Start();
    if (when == "connecting")
        QTRY_VERIFY_WITH_TIMEOUT(listener.taken.size() == 1, kWait);
    else if (when == "waiting")
        QTRY_VERIFY_WITH_TIMEOUT(a.session.Waiting(), kWait);
    else
        QTRY_VERIFY_WITH_TIMEOUT(a.session.IsLoggedIn(), kWait);
    const qsizetype before = told.said.size();
    a.session.Close();
    QTRY_VERIFY_WITH_TIMEOUT(!a.session.Active(), kWait);
    QCOMPARE(told.said.mid(before), QStringList { "disconnected" });
    QVERIFY(!a.session.KeepTrying());
}

void TestXmppSession::contactOnlineBeforeLogin_data()
{
    QTest::addColumn<QString>("kind");
    for (const QString& kind : ServerKinds())
        QTest::newRow(qPrintable(kind)) << kind;
}

// bob is online and alice sees his presence (her roster item has "to"): at her login the server
// answers her initial presence with his. Asked for before it, the roster is there to keep it.
// Prosody answers the probe before it reads our next stanza, so the ping that settles the login is
// answered after it; ejabberd asks the contact's own session, and its answer may come later.
void TestXmppSession::contactOnlineBeforeLogin()
{
    QFETCH(QString, kind);
    Server other;
    Server* server = &m_tls;
    if (kind != "prosody") {
        QVERIFY2(other.StartKind(kind, "tls"), qPrintable(other.error));
        server = &other;
    }
    QVERIFY(Subscribe(*server, "alice", "bob"));
    Session bob(server->port, "bob", "board");
    QVERIFY(bob.LogIn(server->fingerprint));

    WorkFolder dir;
    WriteFile("Konfiguracja.ini",
        "[XMPP]\r\nport=" + QByteArray::number(server->port)
            + "\r\ntrusted_cert=" + server->fingerprint.toLatin1() + "\r\n");
    Alice a("localhost", 1);
    a.session.SettingsFile = "./Konfiguracja.ini";
    Told told(a.session);
    a.session.Start();
    QTRY_VERIFY_WITH_TIMEOUT(
        a.client.Roster.value("bob@localhost").presence.contains("board"), kWait);
    QTRY_VERIFY_WITH_TIMEOUT(told.Count("settled") == 1, kWait);
    QVERIFY2(told.said.indexOf("roster") < told.said.indexOf("presence bob@localhost/board"),
        qPrintable(told.said.join('|')));
    if (kind == "prosody")
        QVERIFY2(told.said.indexOf("presence bob@localhost/board") < told.said.indexOf("settled"),
            qPrintable(told.said.join('|')));
    a.session.Close();
    QTRY_VERIFY_WITH_TIMEOUT(!a.session.Active(), kWait);
    other.Stop();
}

QTEST_GUILESS_MAIN(TestXmppSession)
#include "tst_xmpp_session.moc"
