// SPDX-License-Identifier: GPL-3.0-or-later
// The roster against a real Prosody: get, set and the push that follows, a push from a stranger,
// the presences of two resources of one account, and subscriptions both ways.
#include "tests/support/xmpp_fixture.h"
#include "xmpp/xmpp.h"

#include <QtTest>

using namespace xmpptest;

class TestXmppRosterServer : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void rosterGetSetAndPush();
    void pushFromStrangerIgnored();
    void presencesOfTwoResources();
    void subscriptions();

private:
    Server m_server;
};

void TestXmppRosterServer::initTestCase()
{
    QVERIFY2(m_server.Start(QStringLiteral(KIVOTEC_SOURCE_DIR "/scripts/xmpp-server.sh"), "tls"),
        qPrintable(m_server.error));
}

void TestXmppRosterServer::cleanupTestCase() { m_server.Stop(); }

void TestXmppRosterServer::rosterGetSetAndPush()
{
    Session s(m_server.port, "alice", "roster");
    QVERIFY(s.LogIn(m_server.fingerprint));
    // The login asks for it.
    QTRY_COMPARE_WITH_TIMEOUT(s.Count("iq_roster_result"), 1, kWait);
    QVERIFY(s.xmpp.Roster.isEmpty());

    s.xmpp.SendQuery("alice@localhost", "jabber:iq:roster", "set",
        "<item jid='agent@localhost' name='Agent'><group>Bots</group></item>");
    QTRY_COMPARE_WITH_TIMEOUT(s.Count("iq_roster_push"), 1, kWait);
    const TPL push = s.All("iq_roster_push").first();
    QVERIFY(!push.id.isEmpty());
    const TROSTER agent = s.xmpp.Roster.value("agent@localhost");
    QCOMPARE(agent.name, QString("Agent"));
    QCOMPARE(agent.group, QString("Bots"));
    QCOMPARE(agent.subscription, QString("none"));
    QVERIFY(agent.item);
    QVERIFY(!s.xmpp.InRoster("agent@localhost"));
    QVERIFY(s.recorder.written.contains("<iq id=\"" + push.id.toUtf8() + "\" type=\"result\""));

    // The server kept it: the next full roster holds it.
    s.xmpp.SendQuery("", "jabber:iq:roster", "get", "");
    QTRY_COMPARE_WITH_TIMEOUT(s.Count("iq_roster_result"), 2, kWait);
    QCOMPARE(s.xmpp.Roster.keys(), QStringList({ "agent@localhost" }));
    QCOMPARE(s.xmpp.Roster.value("agent@localhost").name, QString("Agent"));
    for (const auto& [n, e] : s.events)
        QVERIFY2(e.type != "error", qPrintable(n + " " + e.inner));
}

void TestXmppRosterServer::pushFromStrangerIgnored()
{
    Session alice(m_server.port, "alice", "target");
    Session carol(m_server.port, "carol", "mallory");
    QVERIFY(alice.LogIn(m_server.fingerprint));
    QVERIFY(carol.LogIn(m_server.fingerprint));
    carol.xmpp.Send("<iq type='set' id='evil1' to='alice@localhost/target'><query "
                    "xmlns='jabber:iq:roster'><item jid='carol@localhost' subscription='both'/>"
                    "</query></iq>");
    auto replyTo = [&carol] {
        for (const TPL& e : carol.All("iq")) {
            if (e.id == "evil1")
                return e;
        }
        return TPL();
    };
    QTRY_COMPARE_WITH_TIMEOUT(replyTo().id, QString("evil1"), kWait);
    const TPL reply = replyTo();
    QCOMPARE(reply.type, QString("error"));
    QCOMPARE(reply.from, QString("alice@localhost/target"));
    QVERIFY(!alice.xmpp.Roster.contains("carol@localhost"));
    QVERIFY(!alice.xmpp.InRoster("carol@localhost/mallory"));
    QCOMPARE(alice.Count("iq_roster_push"), 0);
}

void TestXmppRosterServer::presencesOfTwoResources()
{
    Session alice(m_server.port, "alice", "watcher");
    alice.OnEvent = [&alice](const QString& name, const TPL& e) {
        if (name == "presence")
            alice.xmpp.UpdatePresence(e);
    };
    Session one(m_server.port, "carol", "r1");
    Session two(m_server.port, "carol", "r2");
    QVERIFY(alice.LogIn(m_server.fingerprint));
    QVERIFY(one.LogIn(m_server.fingerprint));
    QVERIFY(two.LogIn(m_server.fingerprint));
    // Not on alice's roster yet: carol's presence arrives and is not kept.
    one.xmpp.Send("<presence to='alice@localhost/watcher'><status>obca</status></presence>");
    QTRY_VERIFY_WITH_TIMEOUT(
        [&] {
            for (const TPL& e : alice.All("presence")) {
                if (e.status == "obca")
                    return true;
            }
            return false;
        }(),
        kWait);
    QVERIFY(!alice.xmpp.Roster.contains("carol@localhost"));
    alice.xmpp.SendQuery("", "jabber:iq:roster", "get", "");
    alice.xmpp.SendQuery("alice@localhost", "jabber:iq:roster", "set",
        "<item jid='carol@localhost'><group>Bots</group></item>");
    QTRY_VERIFY_WITH_TIMEOUT(alice.xmpp.Roster.value("carol@localhost").item, kWait);
    one.xmpp.Send("<presence to='alice@localhost/watcher'><show>dnd</show><status>jeden</status>"
                  "</presence>");
    two.xmpp.Send("<presence to='alice@localhost/watcher'><status>dwa &amp; trzy</status>"
                  "</presence>");
    QTRY_COMPARE_WITH_TIMEOUT(alice.xmpp.Roster.value("carol@localhost").presence.size(), 2, kWait);
    const TROSTER carol = alice.xmpp.Roster.value("carol@localhost");
    QCOMPARE(carol.presence.keys(), QStringList({ "r1", "r2" }));
    QCOMPARE(carol.presence["r1"].show, QString("dnd"));
    QCOMPARE(carol.presence["r1"].status, QString("jeden"));
    QCOMPARE(carol.presence["r2"].status, QString("dwa & trzy"));
    QVERIFY(!alice.xmpp.InRoster("carol@localhost/r1"));
}

void TestXmppRosterServer::subscriptions()
{
    Session alice(m_server.port, "alice", "asker");
    Session bob(m_server.port, "bob", "agent");
    QVERIFY(alice.LogIn(m_server.fingerprint));
    QVERIFY(bob.LogIn(m_server.fingerprint));
    // The server sends pushes and subscription answers only to sessions that fetched the roster,
    // as the login does.
    QTRY_VERIFY_WITH_TIMEOUT(
        alice.Count("iq_roster_result") && bob.Count("iq_roster_result"), kWait);
    const QString hello = "Witaj! Chce subskrybowac Twoj status obecnosci";
    alice.xmpp.SendPresenceTo("subscribe", "bob@localhost", hello);
    QVERIFY(alice.recorder.written.endsWith(
        "<presence type=\"subscribe\" to=\"bob@localhost\">\n<status>" + hello.toUtf8()
        + "</status>\n</presence>"));
    auto asked = [&bob] {
        for (const TPL& p : bob.All("presence")) {
            if (p.type == "subscribe")
                return p;
        }
        return TPL();
    };
    QTRY_COMPARE_WITH_TIMEOUT(asked().from, QString("alice@localhost"), kWait);
    QCOMPARE(asked().status, hello);

    bob.xmpp.SendPresenceTo("subscribed", "alice@localhost", "");
    QVERIFY(
        bob.recorder.written.endsWith("<presence type=\"subscribed\" to=\"alice@localhost\"/>"));
    auto approved = [&alice] {
        for (const TPL& p : alice.All("presence")) {
            if (p.type == "subscribed")
                return p;
        }
        return TPL();
    };
    QTRY_COMPARE_WITH_TIMEOUT(approved().from, QString("bob@localhost"), kWait);
    QCOMPARE(approved().status, QString());
    // The server tells both sides by pushes: bob lets alice see him, alice only sees bob.
    QTRY_COMPARE_WITH_TIMEOUT(
        bob.xmpp.Roster.value("alice@localhost").subscription, QString("from"), kWait);
    QTRY_COMPARE_WITH_TIMEOUT(
        alice.xmpp.Roster.value("bob@localhost").subscription, QString("to"), kWait);
    QVERIFY(bob.xmpp.InRoster("alice@localhost/asker"));
    QVERIFY(!alice.xmpp.InRoster("bob@localhost/agent"));
    for (const auto& [n, e] : alice.events)
        QVERIFY2(e.type != "error", qPrintable(n + " " + e.inner));
    for (const auto& [n, e] : bob.events)
        QVERIFY2(e.type != "error", qPrintable(n + " " + e.inner));
}

QTEST_GUILESS_MAIN(TestXmppRosterServer)
#include "tst_xmpp_roster_server.moc"
