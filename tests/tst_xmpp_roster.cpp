// SPDX-License-Identifier: GPL-3.0-or-later
// The roster: results and pushes (and who may push), presence storage per resource, the
// membership test that decides who may drive the board, and directed presence, in memory with
// captured bytes (against a real Prosody: tst_xmpp_roster_server).
#include "tests/support/memory_socket.h"
#include "xmpp/xmpp.h"

#include <QtTest>

using namespace xmpptest;

namespace {

// Takes each presence into the roster, as the main window does.
struct Client : MemoryClient
{
    Client()
    {
        xmpp.SetEventHandler([this] {
            TPL e;
            if (xmpp.TakeEvent("presence", e))
                xmpp.UpdatePresence(e);
        });
    }
    void Roster()
    {
        xmpp.Parse("<iq type='result' id='r1'><query xmlns='jabber:iq:roster'>"
                   "<item jid='both@example.org' subscription='both' name='B'><group>Bots</group>"
                   "</item><item jid='from@example.org' subscription='from'/>"
                   "<item jid='to@example.org' subscription='to'/>"
                   "<item jid='none@example.org' subscription='none' ask='subscribe'/>"
                   "</query></iq>");
    }
};

}

class TestXmppRoster : public QObject
{
    Q_OBJECT
private slots:
    void sendPresenceTo_data();
    void sendPresenceTo();
    void presenceStorage();
    void rosterResultAndPresences_data();
    void rosterResultAndPresences();
    void presenceFlood();
    void inRoster_data();
    void inRoster();
    void rosterPush_data();
    void rosterPush();
    void pushRemovesAndKeepsPresences();
};

void TestXmppRoster::sendPresenceTo_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("to");
    QTest::addColumn<QString>("status");
    QTest::addColumn<QByteArray>("wire");
    QTest::newRow("subscribe with status")
        << "subscribe"
        << "bot@example.org"
        << "Witaj! Chce subskrybowac Twoj status obecnosci"
        << QByteArray("<presence type=\"subscribe\" to=\"bot@example.org\">\n<status>Witaj! Chce "
                      "subskrybowac Twoj status obecnosci</status>\n</presence>");
    QTest::newRow("subscribed, no status")
        << "subscribed"
        << "bot@example.org"
        << "" << QByteArray("<presence type=\"subscribed\" to=\"bot@example.org\"/>");
    QTest::newRow("escaped")
        << "unsubscribe"
        << "o'k&<x>@example.org"
        << "\"a\" & <b>"
        << QByteArray("<presence type=\"unsubscribe\" "
                      "to=\"o&apos;k&amp;&lt;x&gt;@example.org\">\n<status>&quot;a&quot; "
                      "&amp; &lt;b&gt;</status>\n</presence>");
    QTest::newRow("forbidden characters dropped")
        << "subscribe"
        << "bot@example.org"
        << QString::fromUtf8("a\x01\x1b"
                             "b\xef\xbf\xbe"
                             "ł")
        << QByteArray("<presence type=\"subscribe\" to=\"bot@example.org\">\n<status>ab\xc5\x82"
                      "</status>\n</presence>");
}

void TestXmppRoster::sendPresenceTo()
{
    QFETCH(QString, type);
    QFETCH(QString, to);
    QFETCH(QString, status);
    QFETCH(QByteArray, wire);
    Client c;
    c.xmpp.SendPresenceTo(type, to, status);
    QCOMPARE(c.socket.Take(), QByteArray());
    c.LegacyLogin();
    c.xmpp.SendPresenceTo(type, to, status);
    QCOMPARE(c.socket.Take(), wire);
}

void TestXmppRoster::presenceStorage()
{
    Client c;
    c.LegacyLogin();
    c.Roster();
    c.xmpp.Parse("<presence from='both@example.org/r1'><show>away</show><status>jeden</status>"
                 "</presence>");
    c.xmpp.Parse("<presence from='both@example.org/r2' type='unavailable'/>");
    c.xmpp.Parse("<presence from='stranger@example.org/x/y'><status>hej</status></presence>");
    c.xmpp.Parse("<presence from='bare@example.org' type='subscribe'/>");

    const TROSTER both = c.xmpp.Roster.value("both@example.org");
    QCOMPARE(both.name, QString("B"));
    QCOMPARE(both.presence.keys(), QStringList({ "r1", "r2" }));
    QCOMPARE(both.presence["r1"].show, QString("away"));
    QCOMPARE(both.presence["r1"].status, QString("jeden"));
    QCOMPARE(both.presence["r1"].type, QString());
    QCOMPARE(both.presence["r2"].type, QString("unavailable"));

    // Nobody off the roster is stored, whatever he sends.
    QVERIFY(!c.xmpp.Roster.contains("stranger@example.org"));
    QVERIFY(!c.xmpp.Roster.contains("bare@example.org"));
}

void TestXmppRoster::rosterResultAndPresences_data()
{
    // Steps after a login, which has asked for the roster: "roster" is the result of Client's
    // four items, "only both" one with both@example.org alone (the others removed), "get" the
    // roster asked for again, "login" a new login; anything else is a stanza from the server.
    QTest::addColumn<QList<QByteArray>>("steps");
    // Every stored presence as "jid/resource type status", in key order.
    QTest::addColumn<QStringList>("stored");
    const QByteArray both
        = "<presence from='both@example.org/r1'><status>jeden</status></presence>";
    const QByteArray from = "<presence from='from@example.org/x'><status>f</status></presence>";
    const QByteArray stranger
        = "<presence from='stranger@example.org/x'><status>obcy</status></presence>";
    QTest::newRow("before the result: its contacts' kept, a stranger's not")
        << QList<QByteArray> { both, stranger, "roster" }
        << QStringList { "both@example.org/r1  jeden" };
    QTest::newRow("unavailable before the result") << QList<QByteArray> {
        "<presence from='both@example.org/r2' type='unavailable'/>", "roster"
    } << QStringList { "both@example.org/r2 unavailable " };
    QTest::newRow("asked again: those still on it keep theirs") << QList<QByteArray> { "roster",
        both, from, "get", "only both" } << QStringList { "both@example.org/r1  jeden" };
    QTest::newRow("asked again: a presence meanwhile joins them") << QList<QByteArray> { "roster",
        from, "get", "<presence from='both@example.org/r3'><status>trzy</status></presence>",
        "roster" } << QStringList { "both@example.org/r3  trzy", "from@example.org/x  f" };
    QTest::newRow("nothing asked: a stranger stays unknown")
        << QList<QByteArray> { "roster", stranger, "get",
               "<iq type='result' id='r2'><query xmlns='jabber:iq:roster'><item "
               "jid='stranger@example.org' subscription='both'/></query></iq>" }
        << QStringList {};
    QTest::newRow("a new login forgets the last connection's")
        << QList<QByteArray> { "roster", both, from, "login", "roster" } << QStringList {};
}

// Logged in, a client asks for the roster before it announces itself, and the server may still
// send a contact's presence first; a roster asked for again after "Usuń" must not forget who is
// online.
void TestXmppRoster::rosterResultAndPresences()
{
    QFETCH(QList<QByteArray>, steps);
    QFETCH(QStringList, stored);
    Client c;
    c.LegacyLogin();
    for (const QByteArray& step : steps) {
        if (step == "roster")
            c.Roster();
        else if (step == "only both")
            c.xmpp.Parse("<iq type='result' id='r2'><query xmlns='jabber:iq:roster'><item "
                         "jid='both@example.org' subscription='both'/></query></iq>");
        else if (step == "get")
            c.xmpp.SendQuery(QString(), "jabber:iq:roster", "get", QString());
        else if (step == "login")
            c.LegacyLogin();
        else
            c.xmpp.Parse(step);
    }
    QStringList got;
    for (auto item = c.xmpp.Roster.cbegin(); item != c.xmpp.Roster.cend(); ++item) {
        for (auto p = item->presence.cbegin(); p != item->presence.cend(); ++p)
            got << item.key() + "/" + p.key() + " " + p->type + " " + p->status;
    }
    QCOMPARE(got, stored);
}

// Ten thousand strangers, and ten thousand resources of one contact: the table stays small and
// keeps the contact's newest resources.
void TestXmppRoster::presenceFlood()
{
    Client c;
    c.LegacyLogin();
    QByteArray flood;
    for (int i = 0; i < 10000; ++i) {
        flood += "<presence from='s" + QByteArray::number(i) + "@example.org/x'/>";
        flood += "<presence from='both@example.org/r" + QByteArray::number(i) + "'/>";
    }
    // Before the roster result as well as after it, when strangers cannot be told yet.
    c.xmpp.Parse(flood);
    c.Roster();
    c.xmpp.Parse(flood);
    QCOMPARE(c.xmpp.Roster.keys(),
        QStringList(
            { "both@example.org", "from@example.org", "none@example.org", "to@example.org" }));
    QStringList newest;
    for (int i = 10000 - XMPP::MaxResources; i < 10000; ++i)
        newest << QString("r%1").arg(i);
    QStringList kept = c.xmpp.Roster.value("both@example.org").presence.keys();
    std::sort(newest.begin(), newest.end());
    QCOMPARE(kept, newest);
    // A resource already kept is updated in place and counts as new again.
    c.xmpp.Parse("<presence from='both@example.org/" + newest.first().toUtf8()
        + "' type='unavailable'/><presence from='both@example.org/late'/>");
    kept = c.xmpp.Roster.value("both@example.org").presence.keys();
    QCOMPARE(kept.size(), XMPP::MaxResources);
    QVERIFY(kept.contains(newest.first()));
    QVERIFY(kept.contains("late"));
}

void TestXmppRoster::inRoster_data()
{
    QTest::addColumn<QString>("jid");
    QTest::addColumn<bool>("member");
    QTest::newRow("both, full JID") << "both@example.org/Klient/1" << true;
    QTest::newRow("both, bare") << "both@example.org" << true;
    QTest::newRow("from") << "from@example.org/x" << true;
    QTest::newRow("to only") << "to@example.org/x" << false;
    QTest::newRow("none, asked") << "none@example.org/x" << false;
    QTest::newRow("another letter case") << "Both@example.org/x" << false;
    QTest::newRow("only sent a presence") << "walker@example.org/x" << false;
    QTest::newRow("presence claiming both") << "liar@example.org/x" << false;
    QTest::newRow("unknown") << "nobody@example.org" << false;
    QTest::newRow("empty") << "" << false;
}

void TestXmppRoster::inRoster()
{
    QFETCH(QString, jid);
    QFETCH(bool, member);
    Client c;
    c.LegacyLogin();
    c.Roster();
    c.xmpp.Parse("<presence from='walker@example.org/x'/>");
    // Whatever a presence-made entry comes to hold, it is no server item.
    c.xmpp.Parse("<presence from='liar@example.org/x'/>");
    c.xmpp.Roster["liar@example.org"].subscription = "both";
    QCOMPARE(c.xmpp.InRoster(jid), member);
}

void TestXmppRoster::rosterPush_data()
{
    QTest::addColumn<QString>("fromAttr");
    QTest::addColumn<bool>("applied");
    QTest::addColumn<QByteArray>("answer");
    const QByteArray error = "><error type=\"cancel\"><service-unavailable "
                             "xmlns=\"urn:ietf:params:xml:ns:xmpp-stanzas\"/></error></iq>";
    QTest::newRow("no from") << "" << true << QByteArray("<iq id=\"push1\" type=\"result\"/>");
    QTest::newRow("own bare JID")
        << " from='jan@example.org'" << true
        << QByteArray("<iq id=\"push1\" type=\"result\" to=\"jan@example.org\"/>");
    QTest::newRow("stranger") << " from='mallory@example.org/x'" << false
                              << "<iq id=\"push1\" type=\"error\" to=\"mallory@example.org/x\""
            + error;
    QTest::newRow("own other resource")
        << " from='jan@example.org/other'" << false
        << "<iq id=\"push1\" type=\"error\" to=\"jan@example.org/other\"" + error;
    QTest::newRow("the server's domain")
        << " from='example.org'" << false
        << "<iq id=\"push1\" type=\"error\" to=\"example.org\"" + error;
}

void TestXmppRoster::rosterPush()
{
    QFETCH(QString, fromAttr);
    QFETCH(bool, applied);
    QFETCH(QByteArray, answer);
    Client c;
    c.LegacyLogin();
    c.Roster();
    c.xmpp.Parse("<iq type='set' id='push1'" + fromAttr.toUtf8()
        + "><query xmlns='jabber:iq:roster'><item jid='evil@example.org' subscription='both' "
          "name='E'><group>Bots</group></item></query></iq>");
    QCOMPARE(c.socket.Take(), answer);
    QCOMPARE(c.xmpp.Roster.contains("evil@example.org"), applied);
    QCOMPARE(c.xmpp.InRoster("evil@example.org/r"), applied);
    QCOMPARE(c.xmpp.Events.contains("iq_roster_push"), applied);
    QCOMPARE(c.xmpp.Roster.size(), applied ? 5 : 4);
    if (applied) {
        const TROSTER e = c.xmpp.Roster.value("evil@example.org");
        QCOMPARE(e.name, QString("E"));
        QCOMPARE(e.group, QString("Bots"));
    }
}

void TestXmppRoster::pushRemovesAndKeepsPresences()
{
    Client c;
    c.LegacyLogin();
    c.Roster();
    c.xmpp.Parse("<presence from='to@example.org/r'><status>s</status></presence>");
    // Approval of our subscription by the contact arrives as a push that changes the item.
    c.xmpp.Parse("<iq type='set' id='p1'><query xmlns='jabber:iq:roster'>"
                 "<item jid='to@example.org' subscription='both'/></query></iq>");
    QVERIFY(c.xmpp.InRoster("to@example.org/r"));
    QCOMPARE(c.xmpp.Roster.value("to@example.org").presence.value("r").status, QString("s"));
    c.xmpp.Parse("<iq type='set' id='p2'><query xmlns='jabber:iq:roster'>"
                 "<item jid='both@example.org' subscription='remove'/></query></iq>");
    QVERIFY(!c.xmpp.Roster.contains("both@example.org"));
    QVERIFY(!c.xmpp.InRoster("both@example.org"));
    QCOMPARE(c.socket.Take(),
        QByteArray("<iq id=\"p1\" type=\"result\"/><iq id=\"p2\" type=\"result\"/>"));
}

QTEST_GUILESS_MAIN(TestXmppRoster)
#include "tst_xmpp_roster.moc"
