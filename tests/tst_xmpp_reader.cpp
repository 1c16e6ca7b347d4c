// SPDX-License-Identifier: GPL-3.0-or-later
// The stanza reader: fixtures fed whole, one byte per read and in random chunks give the same
// events, in order; what a stream must not carry closes it.
#include "tests/support/memory_socket.h"
#include "xmpp/xmpp.h"

#include <QRandomGenerator>
#include <QtTest>

using namespace xmpptest;

namespace {

const QByteArray kStream
    = "<stream:stream xmlns='jabber:client' "
      "xmlns:stream='http://etherx.jabber.org/streams' from='localhost' id='s1' version='1.0'>"
      "<stream:features><mechanisms xmlns='urn:ietf:params:xml:ns:xmpp-sasl'>"
      "<mechanism>SCRAM-SHA-1</mechanism></mechanisms></stream:features>";
const QByteArray kHeader = "<?xml version='1.0'?>" + kStream;

// The events a main window would take, each written as the fields that matter for it.
const QStringList kEventOrder = { "stream_opened", "stream_error", "stream_refused", "iq",
    "auth_success", "auth_fail", "iq_query_get", "iq_query_result", "iq_roster_result",
    "iq_query_error", "presence", "message" };

QString Describe(const QString& name, const TPL& e)
{
    if (name == "presence")
        return QString("presence from=%1 type=%2 show=%3 status=%4")
            .arg(e.from, e.type, e.show, e.status);
    if (name == "message")
        return QString("message from=%1 type=%2 subject=%3 body=%4")
            .arg(e.from, e.type, e.subject, e.body);
    if (name.startsWith("iq_query") || name == "iq_roster_result")
        return QString("%1 id=%2 ns=%3").arg(name, e.id, e.queryXmlns);
    if (name == "iq")
        return QString("iq from=%1 type=%2 id=%3").arg(e.from, e.type, e.id);
    if (name == "stream_refused")
        return QString("stream_refused %1").arg(e.type);
    return name;
}

// The stream opened to localhost in the clear; each event written down as it is taken.
struct Harness : MemoryClient
{
    QStringList log;

    Harness()
    {
        xmpp.Server = "localhost";
        xmpp.RequireTls = false;
        xmpp.SetEventHandler([this] {
            TPL e;
            for (const QString& name : kEventOrder) {
                if (xmpp.TakeEvent(name, e))
                    log << Describe(name, e);
            }
        });
        xmpp.OpenStream();
        socket.Take();
    }
};

enum class Feeding { Whole, ByteByByte, RandomChunks };

void FeedAll(XMPP& client, const QByteArray& bytes, Feeding how)
{
    if (how == Feeding::Whole) {
        client.Parse(bytes);
    } else if (how == Feeding::ByteByByte) {
        for (qsizetype i = 0; i < bytes.size(); ++i)
            client.Parse(bytes.mid(i, 1));
    } else {
        const quint32 seed = QRandomGenerator::global()->generate();
        qInfo("random chunks, seed %u", seed);
        QRandomGenerator rng(seed);
        for (qsizetype at = 0; at < bytes.size();) {
            const qsizetype n = std::min<qsizetype>(1 + rng.bounded(40), bytes.size() - at);
            client.Parse(bytes.mid(at, n));
            at += n;
        }
    }
}

const QList<std::pair<const char*, Feeding>> kFeedings = { { "whole", Feeding::Whole },
    { "byte by byte", Feeding::ByteByByte }, { "random chunks", Feeding::RandomChunks } };

void AddColumns()
{
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<QStringList>("events");
    QTest::addColumn<bool>("refused");
    QTest::addColumn<int>("feeding");
    QTest::addColumn<int>("skipped");
}

// Feeds the row's input and checks the events and what went back to the server.
void CheckRow()
{
    QFETCH(QByteArray, input);
    QFETCH(QStringList, events);
    QFETCH(bool, refused);
    QFETCH(int, feeding);
    QFETCH(int, skipped);

    Harness h;
    FeedAll(h.xmpp, input, Feeding(feeding));
    QCOMPARE(h.log, events);
    QCOMPARE(h.xmpp.SkippedStanzas, skipped);
    QCOMPARE(h.socket.Ended(), refused);
    // Nothing is written after the connection is closed.
    QCOMPARE(h.socket.dropped, QByteArray());
    // A stream error from the server ends the stream as surely as one of ours.
    QCOMPARE(h.xmpp.StreamOpen, !refused && !events.contains("stream_error"));
    if (refused) {
        QVERIFY(h.socket.written.startsWith("<stream:error><"));
        QVERIFY(h.socket.written.endsWith("</stream:error></stream:stream>"));
    }
}

QByteArray Nested(int levels)
{
    QByteArray open, close;
    for (int i = 0; i < levels - 1; ++i) {
        open += "<x>";
        close += "</x>";
    }
    return "<message from='a@b/c' type='chat'>" + open + close + "<body>deep</body></message>";
}

// What comes after a stanza the reader skipped, and the event it gives.
const QByteArray kNext = "<presence from='ann@example.org/pc'/>";
const QString kNextEvent = "presence from=ann@example.org/pc type= show= status=";

// A message with count attributes x0, x1, ... and, where repeat is set, x0 once more.
QByteArray ManyAttributes(int count, bool repeat)
{
    QByteArray out = "<message from='a@b/c' type='chat'";
    for (int i = 0; i < count; ++i)
        out += " x" + QByteArray::number(i) + "='1'";
    return out + (repeat ? " x0='2'" : "") + "><body>many</body></message>";
}

QByteArray ManyNamespaces(int count)
{
    QByteArray out = "<message from='a@b/c' type='chat'";
    for (int i = 0; i < count; ++i)
        out += " xmlns:p" + QByteArray::number(i) + "='urn:x'";
    return out + "><body>ns</body></message>";
}

QByteArray MessageOfSize(qsizetype size)
{
    const QByteArray head = "<message from='a@b/c' type='chat'><body>";
    const QByteArray tail = "</body></message>";
    return head + QByteArray(size - head.size() - tail.size(), 'A') + tail;
}

}

class TestXmppReader : public QObject
{
    Q_OBJECT
private slots:
    void stanzas_data();
    void stanzas() { CheckRow(); }
    void streamStart_data();
    void streamStart() { CheckRow(); }
    void manyMessages_data();
    void manyMessages();
    void readWhileBoxIsOpen();
    void restartDropsOldStream();
};

void TestXmppReader::stanzas_data()
{
    AddColumns();
    struct Fixture
    {
        const char* name;
        QByteArray input;
        QStringList events;
        bool refused;
        int skipped = 0;
    };
    const QString presenceA = "presence from=ann@example.org/pc type= show= status=";
    const QList<Fixture> fixtures = {
        { "two presences and a message",
            "<presence from='ann@example.org/pc'/>"
            "<presence from='bob@example.org/phone' type='unavailable'><status>pa</status>"
            "</presence>"
            "<message from='bob@example.org/phone' type='chat'><body>at+state?</body></message>",
            { "stream_opened", presenceA,
                "presence from=bob@example.org/phone type=unavailable show= status=pa",
                "message from=bob@example.org/phone type=chat subject= body=at+state?" },
            false },
        { "Polish letters whole across reads",
            "<message from='ann@example.org/pc' type='chat'><subject>Zażółć</subject>"
            "<body>gęślą jaźń ł</body></message>",
            { "stream_opened",
                "message from=ann@example.org/pc type=chat subject=Zażółć body=gęślą jaźń ł" },
            false },
        { "double-quoted attributes",
            "<presence from=\"ann@example.org/pc\" type=\"away\"><show>xa</show>"
            "<status xml:lang=\"pl\">hi</status></presence>",
            { "stream_opened", "presence from=ann@example.org/pc type=away show=xa status=hi" },
            false },
        { "single-quoted attributes",
            "<presence from='ann@example.org/pc' type='away'><show>xa</show>"
            "<status xml:lang='pl'>hi</status></presence>",
            { "stream_opened", "presence from=ann@example.org/pc type=away show=xa status=hi" },
            false },
        { "entities decoded",
            "<message from='a&amp;b@example.org/x' type='chat'>"
            "<body>&lt;a&gt; &amp; &quot;&apos; &#x142;&#322;</body></message>",
            { "stream_opened",
                "message from=a&b@example.org/x type=chat subject= body=<a> & \"' łł" },
            false },
        { "CDATA section",
            "<message from='ann@example.org/pc' type='chat'><body>x<![CDATA[<a> & ]]]>y</body>"
            "</message>",
            { "stream_opened",
                "message from=ann@example.org/pc type=chat subject= body=x<a> & ]y" },
            false },
        { "line ends read as line feeds",
            "<message from='ann@example.org/pc' type='chat'><body>a\r\nb\rc\n</body></message>",
            { "stream_opened",
                "message from=ann@example.org/pc type=chat subject= body=a\nb\nc\n" },
            false },
        // U+FEFF is a character inside a stream, wherever a read happens to begin.
        { "zero width no-break space",
            "<message from='ann@example.org/pc' type='chat'><body>\xEF\xBB\xBFx</body></message>",
            { "stream_opened",
                QString("message from=ann@example.org/pc type=chat subject= body=") + QChar(0xFEFF)
                    + "x" },
            false },
        // Thirty digits: the reference ends 32 bytes after its '&'.
        { "long character reference",
            "<message from='ann@example.org/pc' type='chat'>"
            "<body>&#000000000000000000000000000065;</body></message>",
            { "stream_opened", "message from=ann@example.org/pc type=chat subject= body=A" },
            false },
        { "many attributes", ManyAttributes(40, false),
            { "stream_opened", "message from=a@b/c type=chat subject= body=many" }, false },
        { "stanza split by whitespace keep-alives", "\n <presence from='ann@example.org/pc'/>\n \n",
            { "stream_opened", presenceA }, false },
        // Read, but no roster is taken from a stream nobody has logged in on (the client tests
        // take one after the login).
        { "roster result before the login",
            "<iq type='result' id='r1'><query xmlns='jabber:iq:roster'>"
            "<item jid='a@x' subscription='none'/>"
            "<item jid='b@x' subscription='both'><group>Bots</group></item></query></iq>",
            { "stream_opened", "iq from= type=result id=r1",
                "iq_query_result id=r1 ns=jabber:iq:roster" },
            false },
        { "server stream error",
            "<stream:error><conflict xmlns='urn:ietf:params:xml:ns:xmpp-streams'/></stream:error>",
            { "stream_opened", "stream_error" }, false },
        { "DTD", "<!DOCTYPE foo [<!ENTITY x 'y'>]><presence/>",
            { "stream_opened", "stream_refused restricted-xml" }, true },
        { "comment", "<!-- hello --><presence from='ann@example.org/pc'/>",
            { "stream_opened", "stream_refused restricted-xml" }, true },
        { "processing instruction", "<?evil data?><presence/>",
            { "stream_opened", "stream_refused restricted-xml" }, true },
        { "undeclared entity", "<message><body>&foo;</body></message>",
            { "stream_opened", "stream_refused not-well-formed" }, true },
        { "broken markup", "<message><body>x</bodyy></message>",
            { "stream_opened", "stream_refused not-well-formed" }, true },
        { "invalid UTF-8", "<message><body>\xC5x</body></message>",
            { "stream_opened", "stream_refused not-well-formed" }, true },
        { "control character", "<message><body>\x01</body></message>",
            { "stream_opened", "stream_refused not-well-formed" }, true },
        { "reference to a control character", "<message><body>&#1;</body></message>",
            { "stream_opened", "stream_refused not-well-formed" }, true },
        { "undeclared prefix", "<message><p:x/></message>",
            { "stream_opened", "stream_refused not-well-formed" }, true },
        { "attribute twice", "<message type='chat' type='chat'/>",
            { "stream_opened", "stream_refused not-well-formed" }, true },
        { "attribute twice among many", ManyAttributes(40, true),
            { "stream_opened", "stream_refused not-well-formed" }, true },
        // With the stream's own two, at most 64 namespaces are in scope.
        { "62 namespaces declared", ManyNamespaces(62),
            { "stream_opened", "message from=a@b/c type=chat subject= body=ns" }, false },
        // A stanza over a limit is dropped whole and the stream goes on.
        { "63 namespaces declared", ManyNamespaces(63) + kNext, { "stream_opened", kNextEvent },
            false, 1 },
        { "70 namespaces on a self-closing stanza",
            ManyNamespaces(70).replace("><body>ns</body></message>", "/>") + kNext,
            { "stream_opened", kNextEvent }, false, 1 },
        { "70 namespaces on a child",
            "<message from='a@b/c' type='chat'><body>x</body>"
                + ManyNamespaces(70).replace("message", "x") + "</message>" + kNext,
            { "stream_opened", kNextEvent }, false, 1 },
        { "stanza of 256 KiB", MessageOfSize(256 * 1024),
            { "stream_opened",
                "message from=a@b/c type=chat subject= body="
                    + QString(256 * 1024 - 57, QLatin1Char('A')) },
            false },
        { "stanza of 256 KiB + 1", MessageOfSize(256 * 1024 + 1) + kNext,
            { "stream_opened", kNextEvent }, false, 1 },
        { "body of a megabyte", MessageOfSize(1024 * 1024) + kNext, { "stream_opened", kNextEvent },
            false, 1 },
        // Markup inside a CDATA section is text, also while skipping.
        { "long stanza with CDATA markup",
            MessageOfSize(300 * 1024).replace("<body>", "<body><![CDATA[<x><y>]]>") + kNext,
            { "stream_opened", kNextEvent }, false, 1 },
        { "two long stanzas", MessageOfSize(300 * 1024) + MessageOfSize(257 * 1024) + kNext,
            { "stream_opened", kNextEvent }, false, 2 },
        // Bytes held for a tag that never ends are bounded too, also inside a stanza.
        { "unfinished tag beyond the limit", "<message to='" + QByteArray(300 * 1024, 'x'),
            { "stream_opened", "stream_refused policy-violation" }, true },
        { "tag beyond the limit inside a stanza",
            "<message><x a='" + QByteArray(300 * 1024, 'x') + "'/></message>" + kNext,
            { "stream_opened", "stream_refused policy-violation" }, true },
        // What is not XML ends the stream, skipped or not.
        { "invalid UTF-8 in a skipped stanza", Nested(40).replace("deep", "\xC5x") + kNext,
            { "stream_opened", "stream_refused not-well-formed" }, true },
        { "32 levels", Nested(32),
            { "stream_opened", "message from=a@b/c type=chat subject= body=deep" }, false },
        { "33 levels", Nested(33) + kNext, { "stream_opened", kNextEvent }, false, 1 },
        { "100000 levels", Nested(100000) + kNext, { "stream_opened", kNextEvent }, false, 1 },
    };
    for (const Fixture& f : fixtures) {
        for (const auto& [how, feeding] : kFeedings) {
            // A quarter of a megabyte one byte at a time proves nothing the small rows do not.
            if (feeding == Feeding::ByteByByte && f.input.size() > 100000)
                continue;
            QTest::addRow("%s, %s", f.name, how) << QByteArray(kHeader + f.input) << f.events
                                                 << f.refused << int(feeding) << f.skipped;
        }
    }
}

// What may come before the stream's own element.
void TestXmppReader::streamStart_data()
{
    AddColumns();
    const QStringList opened = { "stream_opened" };
    const QList<std::tuple<const char*, QByteArray, QStringList>> rows = {
        { "no declaration", "", opened },
        { "byte order mark", "\xEF\xBB\xBF<?xml version='1.0'?>", opened },
        { "UTF-8 declared", "<?xml version=\"1.0\" encoding=\"utf-8\"?>", opened },
        { "another encoding declared", "<?xml version='1.0' encoding='ISO-8859-2'?>",
            { "stream_refused unsupported-encoding" } },
        { "text before the stream", "hello", { "stream_refused not-well-formed" } },
        { "declaration not at the start", " <?xml version='1.0'?>",
            { "stream_refused restricted-xml" } },
    };
    for (const auto& [name, prolog, events] : rows) {
        for (const auto& [how, feeding] : kFeedings) {
            QTest::addRow("%s, %s", name, how) << QByteArray(prolog + kStream) << events
                                               << (events != opened) << int(feeding) << 0;
        }
    }
}

void TestXmppReader::manyMessages_data()
{
    QTest::addColumn<int>("feeding");
    QTest::newRow("whole") << int(Feeding::Whole);
    QTest::newRow("random chunks") << int(Feeding::RandomChunks);
}

void TestXmppReader::manyMessages()
{
    QFETCH(int, feeding);
    QByteArray input = kHeader;
    for (int i = 0; i < 10000; ++i)
        input += "<message from='bot@example.org/Serwer' type='chat'><body>m"
            + QByteArray::number(i) + "</body></message>";
    Harness h;
    FeedAll(h.xmpp, input, Feeding(feeding));
    QCOMPARE(h.log.size(), 10001);
    for (int i : { 0, 1, 4999, 9999 })
        QCOMPARE(h.log[i + 1],
            QString("message from=bot@example.org/Serwer type=chat subject= body=m%1").arg(i));
    QVERIFY(!h.socket.Ended());
}

// A modal box opened by a handler keeps the loop running: what is read meanwhile, and what was
// left of the read that raised the box, is handled while the box is open, in order.
void TestXmppReader::readWhileBoxIsOpen()
{
    Harness h;
    const auto message = [](const char* body) {
        return QByteArray("<message from='a@b/c' type='chat'><body>") + body + "</body></message>";
    };
    QStringList whileOpen;
    h.xmpp.SetEventHandler([&] {
        TPL e;
        for (const QString& name : kEventOrder) {
            if (!h.xmpp.TakeEvent(name, e))
                continue;
            h.log << Describe(name, e);
            if (name == "message" && e.body == "first" && whileOpen.isEmpty()) {
                h.xmpp.Parse(message("third"));
                whileOpen = h.log;
            }
        }
    });
    h.xmpp.Parse(kHeader + message("first") + message("second"));
    const QString m = "message from=a@b/c type=chat subject= body=";
    const QStringList all = { "stream_opened", m + "first", m + "second", m + "third" };
    QCOMPARE(whileOpen, all);
    QCOMPARE(h.log, all);
    QVERIFY(!h.socket.Ended());
}

// After STARTTLS or SASL the server starts a new stream; a new header must be read as such.
void TestXmppReader::restartDropsOldStream()
{
    Harness h;
    h.xmpp.Parse(kHeader);
    h.xmpp.OpenStream();
    h.xmpp.Parse(kHeader + "<presence from='ann@example.org/pc'/>");
    QCOMPARE(h.log,
        QStringList({ "stream_opened", "stream_opened",
            "presence from=ann@example.org/pc type= show= status=" }));
}

QTEST_GUILESS_MAIN(TestXmppReader)
#include "tst_xmpp_reader.moc"
