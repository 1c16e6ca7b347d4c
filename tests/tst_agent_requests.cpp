// SPDX-License-Identifier: GPL-3.0-or-later
// Requests to agents that do not wait: several out at once, each ended by its own agent's answer,
// bounce or deadline, and taken past the window's blocking request to another agent. The real
// server's side (a silent agent beside answering ones) is tst_overview's.
#include "tests/support/memory_socket.h"
#include "xmpp/agent_requests.h"
#include "xmpp/xmpp.h"

#include <QSignalSpy>
#include <QTest>

using namespace xmpptest;

namespace {

const QString kA = QStringLiteral("boiler@example.org/Serwer/pc/ttyUSB0/C000");
const QString kB = QStringLiteral("garage@example.org/Serwer/pi/ttyAMA0/C001");

QByteArray Chat(const QString& from, const QString& body, const QByteArray& extra = QByteArray())
{
    return "<message from='" + from.toUtf8() + "' type='chat'><body>" + body.toUtf8() + "</body>"
        + extra + "</message>";
}

// Logged in as jan@example.org; the "message" events that reach the window, as "from body".
struct Client : MemoryClient
{
    QStringList messages;
    // Each request's end as "jid answered|silent body", in the order they were told.
    QStringList ends;
    std::unique_ptr<AgentRequests> requests;

    Client()
    {
        xmpp.SetEventHandler([this] {
            TPL e;
            if (xmpp.TakeEvent(QStringLiteral("message"), e))
                messages << e.from + u' ' + e.body;
        });
        LegacyLogin();
        requests = std::make_unique<AgentRequests>(xmpp);
    }

    bool Ask(const QString& jid, const QString& body = QStringLiteral("at+state?"))
    {
        return requests->Send(jid, body, [this, jid](bool answered, const QString& reply) {
            ends << jid + (answered ? QStringLiteral(" answered ") : QStringLiteral(" silent "))
                    + reply;
        });
    }
};

}

class TestAgentRequests : public QObject
{
    Q_OBJECT
private slots:
    void overlapping();
    void notAnAnswer_data();
    void notAnAnswer();
    void bounceAndDeadline();
    void pastTheBlockingRequest();
    void beforeLoginAndCancelled();
};

// Out to both at once; each answer ends its own agent's request, in whatever order they come.
void TestAgentRequests::overlapping()
{
    Client c;
    QVERIFY(c.Ask(kA));
    QVERIFY(c.Ask(kB, QStringLiteral("at+port3=1")));
    QCOMPARE(c.socket.Take(),
        QByteArray("<message type=\"chat\" to=\"" + kA.toUtf8()
            + "\" ><subject></subject><body>at+state?</body></message>"
              "<message type=\"chat\" to=\""
            + kB.toUtf8() + "\" ><subject></subject><body>at+port3=1</body></message>"));
    // One at a time to each agent.
    QVERIFY(!c.Ask(kA));
    QCOMPARE(c.socket.Take(), QByteArray());
    QCOMPARE(c.requests->InFlight(), 2);

    c.xmpp.Parse(Chat(kB, "Dg==") + Chat(kA, "A &amp; B"));
    // Told from the event loop, never inside the reader.
    QVERIFY(c.ends.isEmpty());
    QTRY_COMPARE(c.ends,
        QStringList(
            { kB + QStringLiteral(" answered Dg=="), kA + QStringLiteral(" answered A & B") }));
    QCOMPARE(c.messages, QStringList());
    QCOMPARE(c.requests->InFlight(), 0);
    // Over: the next one may go, and a second answer is an ordinary message.
    QVERIFY(c.Ask(kA));
    c.xmpp.Parse(Chat(kB, "again"));
    QCOMPARE(c.messages, QStringList({ kB + QStringLiteral(" again") }));
}

void TestAgentRequests::notAnAnswer_data()
{
    QTest::addColumn<QByteArray>("stanza");
    QTest::newRow("another resource of the account")
        << Chat(QStringLiteral("boiler@example.org/Serwer/pc/ttyUSB1/C000"), "x");
    QTest::newRow("the bare JID") << Chat(QStringLiteral("boiler@example.org"), "x");
    QTest::newRow("another letter case")
        << Chat(QStringLiteral("Boiler@example.org/Serwer/pc/ttyUSB0/C000"), "x");
    QTest::newRow("held by the server and handed over late") << Chat(
        kA, "x", "<delay xmlns='urn:xmpp:delay' from='example.org' stamp='2024-01-01T00:00:00Z'/>");
    QTest::newRow("type normal") << QByteArray(
        "<message from='" + kA.toUtf8() + "' type='normal'><body>x</body></message>");
}

// Left to the window, as any other message; the request waits on.
void TestAgentRequests::notAnAnswer()
{
    QFETCH(QByteArray, stanza);
    Client c;
    QVERIFY(c.Ask(kA));
    c.xmpp.Parse(stanza);
    QCOMPARE(c.messages.size(), 1);
    QVERIFY(c.requests->Pending(kA));
    // The agent's own answer after it is the one told, and the only one.
    c.xmpp.Parse(Chat(kA, "own"));
    QTRY_COMPARE(c.ends, QStringList({ kA + QStringLiteral(" answered own") }));
    QCOMPARE(c.messages.size(), 1);
}

void TestAgentRequests::bounceAndDeadline()
{
    Client c;
    c.requests->WaitMs = 100;
    QVERIFY(c.Ask(kA));
    QVERIFY(c.Ask(kB));
    // The server could not deliver it: over at once, no answer.
    c.xmpp.Parse("<message from='" + kA.toUtf8()
        + "' type='error'><error type='cancel'><service-unavailable "
          "xmlns='urn:ietf:params:xml:ns:xmpp-stanzas'/></error></message>");
    QTRY_COMPARE(c.ends, QStringList({ kA + QStringLiteral(" silent ") }));
    QVERIFY(c.requests->Pending(kB));
    // B says nothing: its deadline ends it.
    QTRY_COMPARE(
        c.ends, QStringList({ kA + QStringLiteral(" silent "), kB + QStringLiteral(" silent ") }));
    // Its answer after the deadline is no answer any more.
    c.xmpp.Parse(Chat(kB, "late"));
    QCOMPARE(c.messages, QStringList({ kB + QStringLiteral(" late") }));
}

// The window waits for B; A's answer, read meanwhile, is A's request's and not held for after
// B's wait, while everything else still is.
void TestAgentRequests::pastTheBlockingRequest()
{
    Client c;
    QVERIFY(c.Ask(kA));
    c.socket.Take();
    c.socket.arrivals
        = { "<presence from='" + kA.toUtf8() + "'/>" + Chat(kA, "AQID"), Chat(kB, "BAUG") };
    QString reply;
    QVERIFY(c.xmpp.AgentRequest(kB, QStringLiteral("at+state?"), reply));
    QCOMPARE(reply, QStringLiteral("BAUG"));
    QTRY_COMPARE(c.ends, QStringList({ kA + QStringLiteral(" answered AQID") }));
    QCOMPARE(c.messages, QStringList());
}

void TestAgentRequests::beforeLoginAndCancelled()
{
    MemoryClient before;
    AgentRequests requests(before.xmpp);
    bool told = false;
    QVERIFY(!requests.Send(
        kA, QStringLiteral("at+state?"), [&told](bool, const QString&) { told = true; }));
    QCOMPARE(before.socket.written, QByteArray());

    Client c;
    c.requests->WaitMs = 50;
    QVERIFY(c.Ask(kA));
    c.requests->CancelAll();
    QVERIFY(!c.requests->Pending(kA));
    // B's deadline, started after A's, is past A's too: a forgotten request is told nothing.
    QVERIFY(c.Ask(kB));
    QTRY_COMPARE(c.ends, QStringList({ kB + QStringLiteral(" silent ") }));
    // And its answer is an ordinary message.
    c.xmpp.Parse(Chat(kA, "late"));
    QCOMPARE(c.messages, QStringList({ kA + QStringLiteral(" late") }));
    QVERIFY(!told);
}

QTEST_GUILESS_MAIN(TestAgentRequests)
#include "tst_agent_requests.moc"
