// SPDX-License-Identifier: GPL-3.0-or-later
// The two test XMPP servers the XMPP tests run against (scripts/xmpp-server.sh for Prosody,
// scripts/ejabberd-server.sh for ejabberd): each comes up on its own port with the three
// accounts, the client logs in over STARTTLS or without TLS and reaches another session, and
// stop really stops it.
#include "tests/support/xmpp_fixture.h"

#include <QTcpSocket>
#include <QtTest>

using namespace xmpptest;

class TestTestServers : public QObject
{
    Q_OBJECT
private slots:
    void loginAndMessage_data();
    void loginAndMessage();
};

void TestTestServers::loginAndMessage_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("flavour");
    for (const QString& kind : ServerKinds()) {
        for (const char* flavour : { "tls", "notls" })
            QTest::addRow("%s %s", qPrintable(kind), flavour) << kind << QString(flavour);
    }
}

void TestTestServers::loginAndMessage()
{
    QFETCH(QString, kind);
    QFETCH(QString, flavour);
    Server server;
    QVERIFY2(server.StartKind(kind, flavour), qPrintable(server.error));
    QVERIFY(!server.fingerprint.isEmpty());

    Session alice(server.port, QStringLiteral("alice"), QStringLiteral("a"));
    Session bob(server.port, QStringLiteral("bob"), QStringLiteral("b"));
    if (flavour == QLatin1String("notls")) {
        alice.xmpp.RequireTls = false;
        bob.xmpp.RequireTls = false;
    }
    QVERIFY2(alice.LogIn(server.fingerprint), qPrintable(alice.Names().join(' ')));
    QVERIFY2(bob.LogIn(server.fingerprint), qPrintable(bob.Names().join(' ')));
    QCOMPARE(alice.socket.IsEncrypted(), flavour == QLatin1String("tls"));
    QCOMPARE(alice.xmpp.Jid, QStringLiteral("alice@localhost/a"));

    alice.xmpp.SendMessageTo(
        QStringLiteral("bob@localhost/b"), QString(), QStringLiteral("ping"), "chat");
    QTRY_VERIFY_WITH_TIMEOUT(bob.Has(QStringLiteral("message")), kWait);
    QCOMPARE(bob.Get(QStringLiteral("message")).from, QStringLiteral("alice@localhost/a"));
    QCOMPARE(bob.Get(QStringLiteral("message")).body, QStringLiteral("ping"));

    // A wrong password is refused, so the accounts are really checked.
    Session mallory(server.port, QStringLiteral("carol"), QStringLiteral("c"),
        QStringLiteral("not-her-secret"));
    mallory.xmpp.RequireTls = flavour == QLatin1String("tls");
    QVERIFY(!mallory.LogIn(server.fingerprint));
    QVERIFY(mallory.Has(QStringLiteral("auth_fail")));

    const quint16 port = server.port;
    server.Stop();
    QTcpSocket probe;
    probe.connectToHost(QStringLiteral("127.0.0.1"), port);
    QVERIFY(!probe.waitForConnected(2000));
}

QTEST_GUILESS_MAIN(TestTestServers)
#include "tst_test_servers.moc"
