// SPDX-License-Identifier: GPL-3.0-or-later
// Chat messages and the agent request in memory: the message stanza as written, and a request
// read through the reader, also from inside a handler (through a real Prosody:
// tst_xmpp_messages_server).
#include "tests/support/memory_socket.h"
#include "xmpp/xmpp.h"

#include <QtTest>

using namespace xmpptest;

namespace {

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

}

class TestXmppMessages : public QObject
{
    Q_OBJECT
private slots:
    void sendMessageTo_data();
    void sendMessageTo();
    void requestReadsThroughTheReader();
    void requestFromAHandler();
    void requestTakesOnlyWhatItAccepts();
};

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

// A late reply of the agent to something else comes first: refused by the request's test, it is
// an ordinary message after the request, and the answer that passes is taken.
void TestXmppMessages::requestTakesOnlyWhatItAccepts()
{
    Client c;
    const QString agent = "bot@example.org/Serwer/1";
    c.socket.arrivals = {
        "<message from='bot@example.org/Serwer/1' type='chat'><body>Odmowa: late</body></message>"
        "<message from='bot@example.org/Serwer/1' type='chat'><body>Kivotec: answer</body>"
        "</message>",
    };
    QString reply;
    QVERIFY(c.xmpp.AgentRequest(agent, "kivotec:pulpit", reply,
        [](const QString& body) { return body.startsWith("Kivotec: "); }));
    QCOMPARE(reply, QString("Kivotec: answer"));
    QTRY_COMPARE(c.seen, QStringList { "message bot@example.org/Serwer/1 Odmowa: late" });
}

QTEST_GUILESS_MAIN(TestXmppMessages)
#include "tst_xmpp_messages.moc"
