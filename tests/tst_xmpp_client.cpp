// SPDX-License-Identifier: GPL-3.0-or-later
// What the client writes: stream, legacy login, presence, queries, service answers, escaping;
// the event table, query time-outs, SCRAM-SHA-1 and XEP-0115 against published vectors, and the
// connection keys of Konfiguracja.ini.
#include "platform/ini_file.h"
#include "tests/support/memory_socket.h"
#include "xmpp/caps.h"
#include "xmpp/scram.h"
#include "xmpp/xmpp.h"
#include "xmpp/xmpp_settings.h"

#include <QMessageAuthenticationCode>
#include <QPasswordDigestor>
#include <QTemporaryDir>
#include <QtTest>

using namespace xmpptest;

namespace {

// XEP-0115 over our identity client/bot//Moxtrel and our five features, worked out by hand.
const QString kOurVer = "BjUhQTDmN4FFkqgldNoq3AzN0Y8=";

}

class TestXmppClient : public QObject
{
    Q_OBJECT
private slots:
    void streamHeaderAndClose();
    void legacyLogin_data();
    void legacyLogin();
    void legacyLoginNeedsEncryptionOrConsent_data();
    void legacyLoginNeedsEncryptionOrConsent();
    void loginAnswerFromAnotherSenderIsIgnored();
    void scramLoginBindAndSession();
    void scramServerThatCannotProveItself();
    void presence_data();
    void presence();
    void presenceGatedByLogin();
    void disconnectBeforeLogin();
    void eventTable();
    void escaping_data();
    void escaping();
    void rosterOnlyAfterLogin();
    void queries();
    void timeouts();
    void serviceAnswers_data();
    void serviceAnswers();
    void scramRfc5802();
    void scramRfc7677();
    void mechanismChosen_data();
    void mechanismChosen();
    void scramRefusesBadServer_data();
    void scramRefusesBadServer();
    void capsXep0115();
    void settings_data();
    void settings();
};

void TestXmppClient::streamHeaderAndClose()
{
    MemoryClient c;
    c.xmpp.OpenStream();
    QCOMPARE(c.socket.Take(),
        QByteArray("<?xml version='1.0'  encoding='UTF-8'?><stream:stream xmlns=\"jabber:client\" "
                   "to=\"example.org\" version=\"1.0\" "
                   "xmlns:stream=\"http://etherx.jabber.org/streams\" "
                   "xmlns:xml=\"http://www.w3.org/XML/1998/namespace\" xml:lang=\"en\">"));
    QVERIFY(!c.xmpp.StreamOpen);
    c.xmpp.Parse(kServerHeader);
    QVERIFY(c.xmpp.StreamOpen);
    c.xmpp.CloseStream();
    QVERIFY(!c.xmpp.StreamOpen);
    QCOMPARE(c.socket.Take(), QByteArray("</stream:stream>"));
}

void TestXmppClient::legacyLogin_data()
{
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("resource");
    QTest::addColumn<QByteArray>("second");
    QTest::newRow("plain") << "tajne"
                           << "Klient/PC/1"
                           << QByteArray(
                                  "<iq id=\"auth_2\" type=\"set\" to=\"example.org\" ><query "
                                  "xmlns=\"jabber:iq:auth\"><username>jan</username><password>tajne"
                                  "</password><resource>Klient/PC/1</resource></query></iq>");
    QTest::newRow("specials in the password, empty resource")
        << "a&b<c"
        << ""
        << QByteArray("<iq id=\"auth_2\" type=\"set\" to=\"example.org\" ><query "
                      "xmlns=\"jabber:iq:auth\"><username>jan</username><password>a&amp;b&lt;c"
                      "</password><resource></resource></query></iq>");
}

// Two logins of a run carry the numbers 1 and 2; the answer completes the login.
void TestXmppClient::legacyLogin()
{
    QFETCH(QString, password);
    QFETCH(QString, resource);
    QFETCH(QByteArray, second);
    MemoryClient c;
    c.xmpp.Password = password;
    c.xmpp.Resource = resource;
    c.LegacyLogin();
    QVERIFY(c.xmpp.Authenticated);
    QCOMPARE(c.xmpp.Counters.value("auth"), 1u);
    TPL e;
    QVERIFY(c.xmpp.TakeEvent("auth_success", e));
    QCOMPARE(e.id, QString("auth_1"));
    QCOMPARE(c.xmpp.Jid, "jan@example.org/" + resource);

    c.xmpp.OpenStream();
    QVERIFY(!c.xmpp.Authenticated);
    c.xmpp.Parse(kServerHeader + "<stream:features/>");
    QVERIFY(c.xmpp.TakeEvent("stream_opened", e));
    c.socket.Take();
    c.xmpp.Authenticate();
    QCOMPARE(c.socket.Take(), second);
    c.xmpp.Parse("<iq type='error' id='auth_2'><error type='auth'>"
                 "<not-authorized xmlns='urn:ietf:params:xml:ns:xmpp-stanzas'/></error></iq>");
    QVERIFY(c.xmpp.TakeEvent("auth_fail", e));
    QCOMPARE(e.id, QString("auth_2"));
    QVERIFY(!c.xmpp.Authenticated);
    QVERIFY(!c.xmpp.TakeEvent("auth_success", e));
    c.xmpp.SetPresence("available", "available", "x", 30);
    QCOMPARE(c.socket.Take(), QByteArray());
}

void TestXmppClient::legacyLoginNeedsEncryptionOrConsent_data()
{
    QTest::addColumn<bool>("encrypted");
    QTest::addColumn<bool>("requireTls");
    QTest::addColumn<bool>("legacySent");
    QTest::newRow("encrypted") << true << true << true;
    QTest::newRow("in the clear, TLS switched off by the user") << false << false << true;
    QTest::newRow("in the clear, TLS required") << false << true << false;
}

void TestXmppClient::legacyLoginNeedsEncryptionOrConsent()
{
    QFETCH(bool, encrypted);
    QFETCH(bool, requireTls);
    QFETCH(bool, legacySent);
    MemoryClient c;
    c.socket.encrypted = encrypted;
    c.xmpp.RequireTls = requireTls;
    c.xmpp.OpenStream();
    // PLAIN is no use in the clear, and the server offers nothing else.
    c.xmpp.Parse(kServerHeader
        + "<stream:features><mechanisms xmlns='urn:ietf:params:xml:ns:xmpp-sasl'>"
          "<mechanism>PLAIN</mechanism></mechanisms></stream:features>");
    TPL e;
    if (!encrypted && requireTls) {
        QVERIFY(c.xmpp.TakeEvent("tls_required", e));
        QVERIFY(!c.xmpp.TakeEvent("stream_opened", e));
        return;
    }
    QVERIFY(c.xmpp.TakeEvent("stream_opened", e));
    c.socket.Take();
    c.xmpp.Authenticate();
    const QByteArray sent = c.socket.Take();
    if (encrypted) {
        // PLAIN over TLS comes before the legacy request: base64 of "\0jan\0tajne".
        QCOMPARE(sent,
            QByteArray("<auth xmlns='urn:ietf:params:xml:ns:xmpp-sasl' mechanism='PLAIN'>"
                       "AGphbgB0YWpuZQ==</auth>"));
    } else {
        QCOMPARE(sent.contains("jabber:iq:auth"), legacySent);
        QVERIFY(!sent.contains("PLAIN"));
    }
}

// An iq result that merely carries our login id, from someone else, logs nobody in.
void TestXmppClient::loginAnswerFromAnotherSenderIsIgnored()
{
    MemoryClient c;
    c.socket.encrypted = true;
    c.xmpp.OpenStream();
    c.xmpp.Parse(kServerHeader + "<stream:features/>");
    c.xmpp.Authenticate();
    c.xmpp.Parse("<iq type='result' id='auth_1' from='mallory@evil.example/x'/>");
    QVERIFY(!c.xmpp.Authenticated);
    c.xmpp.Parse("<iq type='result' id='auth_1'/>");
    QVERIFY(c.xmpp.Authenticated);
}

namespace {

QByteArray Between(const QByteArray& text, const QByteArray& open, const QByteArray& close)
{
    const int from = text.indexOf(open);
    if (from < 0)
        return {};
    const int start = from + open.size();
    return text.mid(start, text.indexOf(close, start) - start);
}

// Runs SCRAM up to the server's last word; the salt and count are RFC 5802's.
QByteArray ScramUpToSuccess(MemoryClient& c, const QByteArray& features)
{
    c.xmpp.OpenStream();
    c.xmpp.Parse(kServerHeader
        + "<stream:features><mechanisms xmlns='urn:ietf:params:xml:ns:xmpp-sasl'>"
          "<mechanism>PLAIN</mechanism><mechanism>SCRAM-SHA-1</mechanism></mechanisms>"
        + features + "</stream:features>");
    c.socket.Take();
    c.xmpp.Authenticate();
    const QByteArray first
        = QByteArray::fromBase64(Between(c.socket.Take(), "'SCRAM-SHA-1'>", "<"));
    if (!first.startsWith("n,,n=jan,r="))
        return {};
    const QByteArray serverFirst = "r=" + first.mid(11) + "srv,s=QSXCR+Q6sek8bf92,i=4096";
    c.xmpp.Parse("<challenge xmlns='urn:ietf:params:xml:ns:xmpp-sasl'>" + serverFirst.toBase64()
        + "</challenge>");
    return QByteArray::fromBase64(Between(c.socket.Take(), "sasl'>", "<"));
}

}

void TestXmppClient::scramLoginBindAndSession()
{
    MemoryClient c;
    c.socket.encrypted = true;
    const QByteArray final = ScramUpToSuccess(c, QByteArray());
    QVERIFY2(final.startsWith("c=biws,r="), final);
    QVERIFY(final.contains(",p="));
    TPL e;
    QVERIFY(!c.xmpp.TakeEvent("auth_success", e));
    // The server's proof, computed here the way RFC 5802 says from the password "tajne".
    const QByteArray nonce = final.mid(9, final.indexOf(",p=") - 9);
    const QByteArray salted = QPasswordDigestor::deriveKeyPbkdf2(
        QCryptographicHash::Sha1, "tajne", QByteArray::fromBase64("QSXCR+Q6sek8bf92"), 4096, 20);
    const QByteArray auth = "n=jan,r=" + nonce.left(nonce.size() - 3) + ",r=" + nonce
        + ",s=QSXCR+Q6sek8bf92,i=4096,c=biws,r=" + nonce;
    const QByteArray serverKey
        = QMessageAuthenticationCode::hash("Server Key", salted, QCryptographicHash::Sha1);
    const QByteArray proof
        = QMessageAuthenticationCode::hash(auth, serverKey, QCryptographicHash::Sha1);
    c.xmpp.Parse("<success xmlns='urn:ietf:params:xml:ns:xmpp-sasl'>"
        + ("v=" + proof.toBase64()).toBase64() + "</success>");
    // The stream starts again and the resource is bound; this server wants a session too.
    QVERIFY(c.socket.Take().startsWith("<?xml version='1.0'  encoding='UTF-8'?><stream:stream"));
    c.xmpp.Parse(kServerHeader
        + "<stream:features><bind xmlns='urn:ietf:params:xml:ns:xmpp-bind'/>"
          "<session xmlns='urn:ietf:params:xml:ns:xmpp-session'/></stream:features>");
    QCOMPARE(c.socket.Take(),
        QByteArray("<iq type='set' id='bind_1'><bind xmlns='urn:ietf:params:xml:ns:xmpp-bind'>"
                   "<resource>Klient/PC/1</resource></bind></iq>"));
    c.xmpp.Parse("<iq type='result' id='bind_1'><bind xmlns='urn:ietf:params:xml:ns:xmpp-bind'>"
                 "<jid>jan@example.org/Klient/PC/1</jid></bind></iq>");
    QCOMPARE(c.socket.Take(),
        QByteArray("<iq type='set' id='session_1'><session "
                   "xmlns='urn:ietf:params:xml:ns:xmpp-session'/></iq>"));
    QVERIFY(!c.xmpp.Authenticated);
    c.xmpp.Parse("<iq type='result' id='session_1'/>");
    QVERIFY(c.xmpp.Authenticated);
    QVERIFY(c.xmpp.TakeEvent("auth_success", e));
    QCOMPARE(c.xmpp.Jid, QString("jan@example.org/Klient/PC/1"));
    // The roster before the initial presence (RFC 6121 2.2).
    QVERIFY(c.socket.Take().startsWith("<iq from='jan@example.org' id='iq_jabber:iq:roster_1' "
                                       "type='get'><query xmlns='jabber:iq:roster'/></iq>"
                                       "<presence><status>Szczęść Boże</status>"));
}

// A server that accepts any password cannot know the proof: the login is refused and the
// connection ends, though the server said success.
void TestXmppClient::scramServerThatCannotProveItself()
{
    MemoryClient c;
    c.socket.encrypted = true;
    QVERIFY(!ScramUpToSuccess(c, QByteArray()).isEmpty());
    c.xmpp.Parse("<success xmlns='urn:ietf:params:xml:ns:xmpp-sasl'>"
        + QByteArray("v=rmF9pqV8S7suAoZWja4dJRkFsKQ=").toBase64() + "</success>");
    TPL e;
    QVERIFY(c.xmpp.TakeEvent("auth_fail", e));
    QVERIFY(!c.xmpp.Authenticated);
    QVERIFY(!c.xmpp.StreamOpen);
    QVERIFY(c.socket.Ended());
    QVERIFY(!c.socket.Take().contains("<stream:stream"));
    QCOMPARE(c.socket.dropped, QByteArray());
}

void TestXmppClient::presence_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("show");
    QTest::addColumn<QString>("status");
    QTest::addColumn<int>("priority");
    QTest::addColumn<QByteArray>("expected");
    const QByteArray caps = "<c xmlns=\"http://jabber.org/protocol/caps\" hash=\"sha-1\" "
                            "node=\"Bot\" ver=\""
        + kOurVer.toLatin1() + "\" />";
    QTest::newRow("available") << "available"
                               << "available"
                               << "while( 1 ); ..." << 30
                               << QByteArray("<presence><status>while( 1 ); ...</status>" + caps
                                      + "<priority>30</priority></presence>");
    QTest::newRow("unavailable, negative priority")
        << "unavailable"
        << ""
        << "Do widzenia!" << -5
        << QByteArray("<presence type=\"unavailable\"><status>Do widzenia!</status>" + caps
               + "<priority>-5</priority></presence>");
    QTest::newRow("a real show goes in its element")
        << ""
        << "away"
        << "<x>" << 0
        << QByteArray("<presence><show>away</show><status>&lt;x&gt;</status>" + caps
               + "<priority>0</priority></presence>");
    QTest::newRow("priority beyond what RFC 6121 allows")
        << ""
        << "bogus"
        << "" << 1000
        << QByteArray("<presence><status></status>" + caps + "<priority>127</priority></presence>");
}

void TestXmppClient::presence()
{
    QFETCH(QString, type);
    QFETCH(QString, show);
    QFETCH(QString, status);
    QFETCH(int, priority);
    QFETCH(QByteArray, expected);
    MemoryClient c;
    c.LegacyLogin();
    c.xmpp.SetPresence(type, show, status, priority);
    QCOMPARE(c.socket.Take(), expected);
}

void TestXmppClient::presenceGatedByLogin()
{
    MemoryClient c;
    c.xmpp.SetPresence("available", "available", "x", 30);
    QCOMPARE(c.socket.Take(), QByteArray());
    // The login answer sends the login presence by itself.
    c.socket.encrypted = true;
    c.xmpp.OpenStream();
    c.xmpp.Parse(kServerHeader + "<stream:features/>");
    c.xmpp.Authenticate();
    c.socket.Take();
    c.xmpp.Parse("<iq type='result' id='auth_1'/>");
    // Behind the roster request, so that the presences it brings find their contacts.
    QCOMPARE(c.socket.Take(),
        QByteArray("<iq from='jan@example.org' id='iq_jabber:iq:roster_1' type='get'><query "
                   "xmlns='jabber:iq:roster'/></iq><presence><status>Szczęść Boże</status><c "
                   "xmlns=\"http://jabber.org/protocol/caps\" hash=\"sha-1\" node=\"Bot\" ver=\""
            + kOurVer.toLatin1() + "\" /><priority>30</priority></presence>"));
}

void TestXmppClient::disconnectBeforeLogin()
{
    MemoryClient c;
    c.xmpp.Disconnect();
    QCOMPARE(c.socket.Take(), QByteArray("</stream:stream>"));
}

void TestXmppClient::eventTable()
{
    XMPP x;
    TPL e;
    QVERIFY(!x.TakeEvent("presence", e));
    x.Current.status = "first";
    x.RaiseEvent("presence");
    x.Current.status = "second";
    x.RaiseEvent("presence");
    e.body = "untouched";
    QVERIFY(x.TakeEvent("presence", e));
    QCOMPARE(e.status, QString("second"));
    QCOMPARE(e.body, QString());
    e.status = "kept";
    QVERIFY(!x.TakeEvent("presence", e));
    QCOMPARE(e.status, QString("kept"));
}

void TestXmppClient::escaping_data()
{
    QTest::addColumn<QString>("status");
    QTest::addColumn<QByteArray>("written");
    QTest::newRow("five specials") << "&<>\"'" << QByteArray("&amp;&lt;&gt;&quot;&apos;");
    QTest::newRow("control characters dropped") << QString("a") + QChar(0x01) + "b" + QChar(0x1F)
            + "\tc\n" << QByteArray("ab\tc\n");
    QTest::newRow("lone surrogate and U+FFFE dropped")
        << QString("x") + QChar(0xD800) + "y" + QChar(0xFFFE) << QByteArray("xy");
    QTest::newRow("pair kept") << QString::fromUtf8("\xF0\x9F\x98\x80")
                               << QByteArray("\xF0\x9F\x98\x80");
    QTest::newRow("Polish") << QString::fromUtf8("Szczęść") << QByteArray("Szczęść");
}

void TestXmppClient::escaping()
{
    QFETCH(QString, status);
    QFETCH(QByteArray, written);
    MemoryClient c;
    c.LegacyLogin();
    c.xmpp.SetPresence("", "", status, 0);
    const QByteArray sent = c.socket.Take();
    const int from = sent.indexOf("<status>") + 8;
    QCOMPARE(sent.mid(from, sent.indexOf("</status>") - from), written);
}

void TestXmppClient::rosterOnlyAfterLogin()
{
    // Before STARTTLS anyone on the path can write into the stream: a roster push, a roster
    // result and a forged contact's command read before the login change nothing.
    MemoryClient c;
    c.xmpp.OpenStream();
    c.xmpp.Parse(kServerHeader
        + "<iq type='set' id='p1'><query xmlns='jabber:iq:roster'><item jid='evil@x' "
          "subscription='both'/></query></iq><iq type='result' id='r1'><query "
          "xmlns='jabber:iq:roster'><item jid='evil@x' subscription='both'/></query></iq>");
    QVERIFY(!c.xmpp.InRoster("evil@x"));
    TPL e;
    QVERIFY(!c.xmpp.TakeEvent("iq_roster_result", e));
    QVERIFY(!c.xmpp.TakeEvent("iq_roster_push", e));
}

void TestXmppClient::queries()
{
    MemoryClient c;
    // The roster is taken only from a logged-in stream; the login asks for it (roster_1).
    c.LegacyLogin();
    c.xmpp.SendQuery("jan@example.org", "jabber:iq:roster", "set",
        "<item subscription='both' jid='a@b'><group>Bots</group></item>");
    QCOMPARE(c.socket.Take(),
        QByteArray("<iq from='jan@example.org' to='jan@example.org' id='iq_jabber:iq:roster_2' "
                   "type='set'><query xmlns='jabber:iq:roster'><item subscription='both' "
                   "jid='a@b'><group>Bots</group></item></query></iq>"));
    QCOMPARE(c.xmpp.Pending.size(), size_t(1));
    QCOMPARE(c.xmpp.Pending[0]->id, QString("iq_jabber:iq:roster_1"));
    QCOMPARE(c.xmpp.Pending[0]->sent, c.clock);

    // The roster answer has no from, which matches the query written without a to.
    c.xmpp.Parse("<iq type='result' id='iq_jabber:iq:roster_1'><query xmlns='jabber:iq:roster'>"
                 "<item jid='agent@example.org' name='Piec' subscription='both'>"
                 "<group>Bots</group></item><item jid='b@example.org' subscription='none'/>"
                 "</query></iq>");
    QVERIFY(c.xmpp.Pending.empty());
    TPL e;
    QVERIFY(c.xmpp.TakeEvent("iq_roster_result", e));
    QCOMPARE(c.xmpp.Roster.keys(), QStringList({ "agent@example.org", "b@example.org" }));
    QCOMPARE(c.xmpp.Roster["agent@example.org"].name, QString("Piec"));
    QCOMPARE(c.xmpp.Roster["agent@example.org"].group, QString("Bots"));
    QCOMPARE(c.xmpp.Roster["b@example.org"].subscription, QString("none"));
}

void TestXmppClient::timeouts()
{
    MemoryClient c;
    c.xmpp.Parse(kServerHeader + "<stream:features/>");
    c.xmpp.SendQuery("a@example.org/x", "jabber:iq:version", "get", "");
    c.clock += 1;
    c.xmpp.SendQuery("b@example.org/y", "jabber:iq:version", "get", "");
    c.xmpp.SendQuery("c@example.org/z", "jabber:iq:last", "get", "");
    // An answer from another address than asked leaves the query pending.
    c.xmpp.Parse("<iq type='result' from='B@example.org/y' id='iq_jabber:iq:version_2'>"
                 "<query xmlns='jabber:iq:version'/></iq>");
    c.xmpp.Parse("<iq type='result' from='c@example.org/z' id='iq_jabber:iq:last_1'>"
                 "<query xmlns='jabber:iq:last'/></iq>");
    QCOMPARE(c.xmpp.Pending.size(), size_t(2));
    TPL e;
    c.clock += 5; // 6 s after the first, 5 after the second
    c.xmpp.CheckQueryTimeouts();
    QVERIFY(c.xmpp.TakeEvent("iq_query_timeout", e));
    QCOMPARE(e.id, QString("iq_jabber:iq:version_1"));
    QCOMPARE(e.from, QString("a@example.org/x"));
    QCOMPARE(e.queryXmlns, QString("jabber:iq:version"));
    QCOMPARE(c.xmpp.Pending.size(), size_t(1));
    c.xmpp.SendQuery("d@example.org/w", "jabber:iq:time", "get", "");
    c.clock += 6;
    c.xmpp.CheckQueryTimeouts();
    QVERIFY(c.xmpp.TakeEvent("iq_query_timeout", e));
    QCOMPARE(e.id, QString("iq_jabber:iq:time_1"));
    QVERIFY(c.xmpp.Pending.empty());
    QVERIFY(!c.xmpp.TakeEvent("iq_query_timeout", e));
}

void TestXmppClient::serviceAnswers_data()
{
    QTest::addColumn<QByteArray>("query");
    QTest::addColumn<QByteArray>("answer");
    const QByteArray from = " from='ann@example.org/pc' id='q1'";
    QTest::newRow("version")
        << "<iq type='get'" + from + "><query xmlns='jabber:iq:version'/></iq>"
        << QByteArray("<iq id=\"q1\" type=\"result\" to=\"ann@example.org/pc\"><query "
                      "xmlns=\"jabber:iq:version\"><name>Moxtrel</name><version>1.1</version>"
                      "<os></os></query></iq>");
    QTest::newRow("last activity counts from the start")
        << "<iq type='get'" + from + "><query xmlns='jabber:iq:last'/></iq>"
        << QByteArray("<iq id=\"q1\" type=\"result\" to=\"ann@example.org/pc\"><query "
                      "xmlns=\"jabber:iq:last\" seconds=\"42\">Czas od uruchomienia</query></iq>");
    QTest::newRow("ping") << "<iq type='get'" + from + "><ping xmlns='urn:xmpp:ping'/></iq>"
                          << QByteArray(
                                 "<iq id=\"q1\" type=\"result\" to=\"ann@example.org/pc\"/>");
    QTest::newRow("no from: no to")
        << QByteArray("<iq type='get' id='q1'><query xmlns='jabber:iq:version'/></iq>")
        << QByteArray("<iq id=\"q1\" type=\"result\"><query xmlns=\"jabber:iq:version\">"
                      "<name>Moxtrel</name><version>1.1</version><os></os></query></iq>");
    const QByteArray disco
        = "<identity category=\"client\" type=\"bot\" name=\"Moxtrel\"/>"
          "<feature var=\"http://jabber.org/protocol/disco#info\"/>"
          "<feature var=\"jabber:iq:last\"/><feature var=\"jabber:iq:time\"/>"
          "<feature var=\"jabber:iq:version\"/><feature var=\"urn:xmpp:ping\"/></query></iq>";
    QTest::newRow("disco#info")
        << "<iq type='get'" + from + "><query xmlns='http://jabber.org/protocol/disco#info'/></iq>"
        << QByteArray("<iq id=\"q1\" type=\"result\" to=\"ann@example.org/pc\"><query "
                      "xmlns=\"http://jabber.org/protocol/disco#info\">"
               + disco);
    QTest::newRow("disco#info of our caps node")
        << "<iq type='get'" + from
            + "><query xmlns='http://jabber.org/protocol/disco#info' node='Bot#"
            + kOurVer.toLatin1() + "'/></iq>"
        << QByteArray("<iq id=\"q1\" type=\"result\" to=\"ann@example.org/pc\"><query "
                      "xmlns=\"http://jabber.org/protocol/disco#info\" node=\"Bot#"
               + kOurVer.toLatin1() + "\">" + disco);
    const QByteArray unavailable
        = "<iq id=\"q1\" type=\"error\" to=\"ann@example.org/pc\"><error type=\"cancel\">"
          "<service-unavailable xmlns=\"urn:ietf:params:xml:ns:xmpp-stanzas\"/></error></iq>";
    QTest::newRow("unknown get") << "<iq type='get'" + from
            + "><query xmlns='http://jabber.org/protocol/disco#items'/></iq>"
                                 << unavailable;
    QTest::newRow("unknown set") << "<iq type='set'" + from + "><foo xmlns='urn:example'/></iq>"
                                 << unavailable;
    QTest::newRow("roster push from someone else")
        << "<iq type='set'" + from + "><query xmlns='jabber:iq:roster'/></iq>" << unavailable;
    QTest::newRow("roster push from our server") << QByteArray(
        "<iq type='set' id='p1'><query xmlns='jabber:iq:roster'><item jid='x@y'/>"
        "</query></iq>") << QByteArray("<iq id=\"p1\" type=\"result\"/>");
    QTest::newRow("results are never answered")
        << "<iq type='result'" + from + "><query xmlns='jabber:iq:version'/></iq>" << QByteArray();
    QTest::newRow("errors are never answered")
        << "<iq type='error'" + from + "><foo xmlns='urn:example'/></iq>" << QByteArray();
}

void TestXmppClient::serviceAnswers()
{
    QFETCH(QByteArray, query);
    QFETCH(QByteArray, answer);
    MemoryClient c;
    c.LegacyLogin();
    c.clock += 42;
    c.socket.Take();
    c.xmpp.Parse(query);
    QCOMPARE(c.socket.Take(), answer);
}

// RFC 5802 section 5: user "user", password "pencil".
void TestXmppClient::scramRfc5802()
{
    Scram scram(QCryptographicHash::Sha1, "user", "pencil", "fyko+d2lbbFgONRv9qkxdawL");
    QCOMPARE(scram.ClientFirst(), QByteArray("n,,n=user,r=fyko+d2lbbFgONRv9qkxdawL"));
    QCOMPARE(scram.ClientFinal("r=fyko+d2lbbFgONRv9qkxdawL3rfcNHYJY1ZVvWVs7j,"
                               "s=QSXCR+Q6sek8bf92,i=4096"),
        QByteArray("c=biws,r=fyko+d2lbbFgONRv9qkxdawL3rfcNHYJY1ZVvWVs7j,"
                   "p=v0X8v3Bz2T0CJGbJQyF0X+HI4Ts="));
    QVERIFY(scram.VerifyServerFinal("v=rmF9pqV8S7suAoZWja4dJRkFsKQ="));
    QVERIFY(!scram.VerifyServerFinal("v=rmF9pqV8S7suAoZWja4dJRkFsKA="));
    QVERIFY(!scram.VerifyServerFinal("e=other-error"));
}

// RFC 7677 section 3: the same user and password with SHA-256.
void TestXmppClient::scramRfc7677()
{
    Scram scram(QCryptographicHash::Sha256, "user", "pencil", "rOprNGfwEbeRWgbNEkqO");
    QCOMPARE(scram.ClientFirst(), QByteArray("n,,n=user,r=rOprNGfwEbeRWgbNEkqO"));
    QCOMPARE(scram.ClientFinal("r=rOprNGfwEbeRWgbNEkqO%hvYDpWUa2RaTCAfuxFIlj)hNlF$k0,"
                               "s=W22ZaJ0SNY7soEsUEjb6gQ==,i=4096"),
        QByteArray("c=biws,r=rOprNGfwEbeRWgbNEkqO%hvYDpWUa2RaTCAfuxFIlj)hNlF$k0,"
                   "p=dHzbZapWIk4jUhN+Ute9ytag9zjfMHgsqmmiz7AndVQ="));
    QVERIFY(scram.VerifyServerFinal("v=6rriTRBi23WpRR/wtup+mMhUZUn/dB5nLTJRsjl95G4="));
    QVERIFY(!scram.VerifyServerFinal("v=rmF9pqV8S7suAoZWja4dJRkFsKQ="));
}

void TestXmppClient::mechanismChosen_data()
{
    QTest::addColumn<QByteArray>("offered");
    QTest::addColumn<QByteArray>("chosen");
    const auto list = [](std::initializer_list<const char*> names) {
        QByteArray out;
        for (const char* n : names)
            out += QByteArray("<mechanism>") + n + "</mechanism>";
        return out;
    };
    QTest::newRow("SHA-256 first") << list({ "PLAIN", "SCRAM-SHA-1", "SCRAM-SHA-256" })
                                   << QByteArray("mechanism='SCRAM-SHA-256'");
    QTest::newRow("then SHA-1") << list({ "PLAIN", "SCRAM-SHA-1" })
                                << QByteArray("mechanism='SCRAM-SHA-1'");
    // Channel binding is not ours to offer.
    QTest::newRow("then PLAIN over TLS")
        << list({ "SCRAM-SHA-256-PLUS", "PLAIN" }) << QByteArray("mechanism='PLAIN'");
}

void TestXmppClient::mechanismChosen()
{
    QFETCH(QByteArray, offered);
    QFETCH(QByteArray, chosen);
    MemoryClient c;
    c.socket.encrypted = true;
    c.xmpp.OpenStream();
    c.xmpp.Parse(kServerHeader
        + "<stream:features><mechanisms "
          "xmlns='urn:ietf:params:xml:ns:xmpp-sasl'>"
        + offered + "</mechanisms></stream:features>");
    c.socket.Take();
    c.xmpp.Authenticate();
    const QByteArray written = c.socket.Take();
    QVERIFY2(written.startsWith("<auth ") && written.contains(chosen), written);
}

void TestXmppClient::scramRefusesBadServer_data()
{
    QTest::addColumn<QByteArray>("serverFirst");
    QTest::newRow("nonce not ours")
        << QByteArray("r=AAAA3rfcNHYJY1ZVvWVs7j,s=QSXCR+Q6sek8bf92,i=4096");
    QTest::newRow("nonce not extended")
        << QByteArray("r=fyko+d2lbbFgONRv9qkxdawL,s=QSXCR+Q6sek8bf92,i=4096");
    QTest::newRow("no salt") << QByteArray("r=fyko+d2lbbFgONRv9qkxdawLxyz,i=4096");
    QTest::newRow("no iterations")
        << QByteArray("r=fyko+d2lbbFgONRv9qkxdawLxyz,s=QSXCR+Q6sek8bf92");
    QTest::newRow("absurd iterations")
        << QByteArray("r=fyko+d2lbbFgONRv9qkxdawLxyz,s=QSXCR+Q6sek8bf92,i=2000000000");
    QTest::newRow("unknown mandatory extension")
        << QByteArray("m=x,r=fyko+d2lbbFgONRv9qkxdawLxyz,s=QSXCR+Q6sek8bf92,i=4096");
}

void TestXmppClient::scramRefusesBadServer()
{
    QFETCH(QByteArray, serverFirst);
    Scram scram(QCryptographicHash::Sha1, "user", "pencil", "fyko+d2lbbFgONRv9qkxdawL");
    QCOMPARE(scram.ClientFinal(serverFirst), QByteArray());
    QVERIFY(!scram.VerifyServerFinal("v=rmF9pqV8S7suAoZWja4dJRkFsKQ="));
}

// XEP-0115 section 5.2, the simple example.
void TestXmppClient::capsXep0115()
{
    QCOMPARE(CapsVerification({ "client/pc//Exodus 0.9.1" },
                 { "http://jabber.org/protocol/disco#info", "http://jabber.org/protocol/caps",
                     "http://jabber.org/protocol/muc", "http://jabber.org/protocol/disco#items" }),
        QString("QgayPKawpkPSDYmwT/WM94uAlu0="));
    XMPP x;
    x.ClientName = "Moxtrel";
    QCOMPARE(x.CapsVer(), kOurVer);
}

void TestXmppClient::settings_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<int>("port");
    QTest::addColumn<bool>("requireTls");
    QTest::addColumn<QString>("trusted");
    QTest::newRow("absent") << QByteArray("[XMPP]\r\nserver=example.org\r\n") << 5222 << true << "";
    QTest::newRow("all set") << QByteArray(
        "[xmpp]\r\nPort=5223\r\nrequire_tls=0\r\ntrusted_cert=ab:cd:ef\r\n")
                             << 5223 << false << "AB:CD:EF";
    QTest::newRow("not a number") << QByteArray("[XMPP]\r\nport=abc\r\nrequire_tls=no\r\n") << 5222
                                  << true << "";
    QTest::newRow("out of range") << QByteArray("[XMPP]\r\nport=70000\r\nrequire_tls=1\r\n") << 5222
                                  << true << "";
    QTest::newRow("hex") << QByteArray("[XMPP]\r\nport=0x1467\r\n") << 5223 << true << "";
}

void TestXmppClient::settings()
{
    QFETCH(QByteArray, file);
    QFETCH(int, port);
    QFETCH(bool, requireTls);
    QFETCH(QString, trusted);
    QTemporaryDir dir;
    const QString path = dir.filePath("Konfiguracja.ini");
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(file);
    f.close();
    IniFile ini(path);
    const XmppSettings s = ReadXmppSettings(ini);
    QCOMPARE(int(s.Port), port);
    QCOMPARE(s.RequireTls, requireTls);
    QCOMPARE(s.TrustedCert, trusted);

    StoreTrustedCert(ini, "0a 1b 2c");
    QCOMPARE(ini.ReadString("XMPP", "trusted_cert", ""), QString("0A:1B:2C"));
    QCOMPARE(ReadXmppSettings(ini).TrustedCert, QString("0A:1B:2C"));
}

QTEST_GUILESS_MAIN(TestXmppClient)
#include "tst_xmpp_client.moc"
