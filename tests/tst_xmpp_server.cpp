// SPDX-License-Identifier: GPL-3.0-or-later
// The client against a real Prosody on 127.0.0.1 (scripts/xmpp-server.sh), with slixmpp as an
// independent second session: STARTTLS and SCRAM-SHA-1, certificate trust, refused logins, the
// legacy login, TLS required of a server without it, presence and the service answers.
#include "platform/client_socket.h"
#include "tests/support/xmpp_fixture.h"
#include "xmpp/xmpp.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

namespace {

const QString kScript = QStringLiteral(KIVOTEC_SOURCE_DIR "/scripts/xmpp-server.sh");
using xmpptest::kWait;
using xmpptest::Server;
using xmpptest::Session;

}

class TestXmppServer : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void starttlsAndScram();
    void untrustedCertificateRefused_data();
    void untrustedCertificateRefused();
    void wrongPassword();
    void legacyLogin();
    void tlsRequiredOfServerWithout();
    void tlsSwitchedOffUsesScram();
    void presenceAndServiceAnswers();
    void queryTimeout();
    void oversizedStanzasSkipped_data();
    void oversizedStanzasSkipped();
    void scramSha256OnlyServer();

private:
    Server m_tls;
    Server m_notls;
    Server m_legacy;
};

void TestXmppServer::initTestCase()
{
    QVERIFY2(m_tls.Start(kScript, "tls"), qPrintable(m_tls.error));
    QVERIFY2(m_notls.Start(kScript, "notls"), qPrintable(m_notls.error));
    QVERIFY2(m_legacy.Start(kScript, "legacy"), qPrintable(m_legacy.error));
    QVERIFY(!m_tls.fingerprint.isEmpty());
}

void TestXmppServer::cleanupTestCase() { xmpptest::StopTogether({ &m_tls, &m_notls, &m_legacy }); }

void TestXmppServer::starttlsAndScram()
{
    Session s(m_tls.port, "alice", "Klient/test/1");
    s.xmpp.TrustedCert = m_tls.fingerprint.toLower();
    s.socket.Open();
    QTRY_VERIFY_WITH_TIMEOUT(s.Has("auth_success") || s.disconnected, kWait);
    QCOMPARE(s.Names().filter(QRegularExpression("^(stream|auth|tls)")),
        QStringList({ "stream_opened", "auth_success" }));
    QVERIFY(s.xmpp.Authenticated);
    QVERIFY(s.socket.IsEncrypted());
    QCOMPARE(s.xmpp.Jid, QString("alice@localhost/Klient/test/1"));
    QVERIFY(s.recorder.written.contains("<starttls xmlns='urn:ietf:params:xml:ns:xmpp-tls'/>"));
    QVERIFY(s.recorder.written.contains("mechanism='SCRAM-SHA-1'"));
    QVERIFY(!s.recorder.written.contains("alice-secret"));
    // The login's roster get goes without a to, and its answer, which has no from, matches it.
    // The server answers in order, so an error for the login presence would have come after it;
    // the ping behind both is answered last.
    QTRY_VERIFY_WITH_TIMEOUT(s.Has("iq_roster_result") || s.disconnected, kWait);
    QCOMPARE(s.Get("iq_roster_result").id, QString("iq_jabber:iq:roster_1"));
    QVERIFY(s.xmpp.Pending.empty());
    const QString ping = s.xmpp.SendPing();
    QTRY_VERIFY_WITH_TIMEOUT(
        [&] {
            for (const TPL& iq : s.All("iq"))
                if (iq.id == ping)
                    return iq.type == "result";
            return false;
        }(),
        kWait);
    for (const auto& [n, e] : s.events)
        QVERIFY2(e.type != "error", qPrintable(n + " " + e.inner));
}

void TestXmppServer::untrustedCertificateRefused_data()
{
    QTest::addColumn<QString>("trusted");
    QTest::newRow("nothing trusted") << QString();
    QTest::newRow("another certificate")
        << QString("00:11:22:33:44:55:66:77:88:99:AA:BB:CC:DD:EE:FF:00:11:22:33:44:55:66:77:88:99:"
                   "AA:BB:CC:DD:EE:FF");
}

void TestXmppServer::untrustedCertificateRefused()
{
    QFETCH(QString, trusted);
    Session s(m_tls.port, "alice", "Klient/test/2");
    s.xmpp.TrustedCert = trusted;
    s.socket.Open();
    QTRY_VERIFY_WITH_TIMEOUT(s.Has("tls_untrusted") && !s.socket.Active(), kWait);
    QCOMPARE(s.Get("tls_untrusted").inner, m_tls.fingerprint);
    QVERIFY(!s.Has("stream_opened"));
    QVERIFY(!s.xmpp.Authenticated);
    QVERIFY(!s.recorder.written.contains("<auth"));
    QVERIFY(s.errors.isEmpty());
}

void TestXmppServer::wrongPassword()
{
    Session s(m_tls.port, "alice", "Klient/test/3", "not-her-password");
    s.xmpp.TrustedCert = m_tls.fingerprint;
    s.socket.Open();
    QTRY_VERIFY_WITH_TIMEOUT(s.Has("auth_fail") || s.disconnected, kWait);
    QVERIFY(s.Has("auth_fail"));
    QVERIFY(!s.Has("auth_success"));
    QVERIFY(!s.xmpp.Authenticated);
    QCOMPARE(s.Get("auth_fail").status, QString("not-authorized"));
}

void TestXmppServer::legacyLogin()
{
    Session s(m_legacy.port, "bob", "Serwer/test/ttyS0/C000");
    s.xmpp.TrustedCert = m_legacy.fingerprint;
    s.socket.Open();
    QTRY_VERIFY_WITH_TIMEOUT(s.Has("auth_success") || s.Has("auth_fail") || s.disconnected, kWait);
    QVERIFY2(s.Has("auth_success"), qPrintable(s.Names().join(' ')));
    QVERIFY(s.socket.IsEncrypted());
    QVERIFY(
        s.recorder.written.contains("<iq id=\"auth_1\" type=\"set\" to=\"localhost\" >"
                                    "<query xmlns=\"jabber:iq:auth\"><username>bob</username>"
                                    "<password>bob-secret</password>"
                                    "<resource>Serwer/test/ttyS0/C000</resource></query></iq>"));
    QCOMPARE(s.Get("auth_success").id, QString("auth_1"));
}

void TestXmppServer::tlsRequiredOfServerWithout()
{
    Session s(m_notls.port, "alice", "Klient/test/4");
    s.socket.Open();
    QTRY_VERIFY_WITH_TIMEOUT(s.Has("tls_required") && !s.socket.Active(), kWait);
    QVERIFY(!s.Has("stream_opened"));
    // The stream header and its end are all that crossed in the clear.
    QVERIFY(
        s.recorder.written.startsWith("<?xml version='1.0'  encoding='UTF-8'?><stream:stream "));
    QVERIFY(s.recorder.written.endsWith("xml:lang=\"en\"></stream:stream>"));
    QCOMPARE(s.recorder.written.count('<'), 3);
}

void TestXmppServer::tlsSwitchedOffUsesScram()
{
    Session s(m_notls.port, "carol", "Klient/test/5");
    s.xmpp.RequireTls = false;
    s.socket.Open();
    QTRY_VERIFY_WITH_TIMEOUT(s.Has("auth_success") || s.Has("auth_fail") || s.disconnected, kWait);
    QVERIFY2(s.Has("auth_success"), qPrintable(s.Names().join(' ')));
    QVERIFY(!s.socket.IsEncrypted());
    QVERIFY(!s.recorder.written.contains("carol-secret"));
}

// slixmpp logs in as a second resource of the same account, so the server routes our
// broadcast presence to it, and puts the service queries to our full JID.
void TestXmppServer::presenceAndServiceAnswers()
{
    Session s(m_tls.port, "alice", "Klient/agent/6");
    s.xmpp.TrustedCert = m_tls.fingerprint;
    s.socket.Open();
    QTRY_VERIFY_WITH_TIMEOUT(s.Has("auth_success") || s.disconnected, kWait);
    QVERIFY(s.xmpp.Authenticated);

    static const char* const observer = R"PY(
import asyncio, json, ssl, sys, logging
import slixmpp
from slixmpp.exceptions import IqError
port, target = int(sys.argv[1]), sys.argv[2]
out = {}
class Observer(slixmpp.ClientXMPP):
    def __init__(self):
        super().__init__("alice@localhost/observer", "alice-secret")
        self.ssl_context.check_hostname = False
        self.ssl_context.verify_mode = ssl.CERT_NONE
        for p in ("xep_0030", "xep_0092", "xep_0199", "xep_0115", "xep_0012"):
            self.register_plugin(p)
        self.seen = asyncio.get_event_loop().create_future()
        self.add_event_handler("session_start", self.start)
        self.add_event_handler("presence", self.on_presence)
    def on_presence(self, p):
        if str(p["from"]) == target and not self.seen.done():
            self.seen.set_result(p)
    async def start(self, _):
        try:
            await self.ask()
        except Exception as e:
            out["failure"] = repr(e)
        self.disconnect()
    async def ask(self):
        self.send_presence(ppriority=-1)
        p = await asyncio.wait_for(self.seen, 30)
        c = p.xml.find("{http://jabber.org/protocol/caps}c")
        out["presence"] = {"type": p["type"], "status": p["status"], "priority": p["priority"],
                           "show": p.xml.find("{jabber:client}show") is not None,
                           "ver": c.get("ver"), "node": c.get("node"), "hash": c.get("hash")}
        v = await self["xep_0092"].get_version(target)
        out["version"] = {"name": v["software_version"]["name"],
                          "version": v["software_version"]["version"]}
        t = await self.make_iq_get(queryxmlns="jabber:iq:time", ito=target).send()
        q = t.xml.find("{jabber:iq:time}query")
        out["time"] = {"timestamp": q.findtext("{jabber:iq:time}timestamp"),
                       "display": q.findtext("{jabber:iq:time}display")}
        l = await self["xep_0012"].get_last_activity(target)
        out["last"] = {"seconds": l["last_activity"]["seconds"], "status": l["last_activity"]["status"]}
        info = await self["xep_0030"].get_info(target, node="Bot#" + c.get("ver"))
        out["disco"] = sorted(info["disco_info"]["features"])
        out["identities"] = [list(i) for i in info["disco_info"]["identities"]]
        out["ver_by_slixmpp"] = self["xep_0115"].generate_verstring(info["disco_info"], "sha-1")
        out["ping"] = await self["xep_0199"].ping(target, timeout=20) is not None
        try:
            await self.make_iq_get(queryxmlns="urn:example:nothing", ito=target).send(timeout=20)
            out["unknown"] = "answered"
        except IqError as e:
            out["unknown"] = e.iq["error"]["condition"]
x = Observer()
x.connect(("127.0.0.1", port))
try:
    x.loop.run_until_complete(asyncio.wait_for(x.disconnected, 90))
except asyncio.TimeoutError:
    out["failure"] = "no end within 90 s"
print(json.dumps(out))
)PY";
    QProcess py;
    py.start("/usr/bin/python3",
        { "-c", observer, QString::number(m_tls.port), "alice@localhost/Klient/agent/6" });
    QTRY_VERIFY_WITH_TIMEOUT(py.state() == QProcess::NotRunning, 120000);
    const QByteArray stdoutText = py.readAllStandardOutput();
    const QJsonObject r = QJsonDocument::fromJson(stdoutText.trimmed().split('\n').last()).object();
    QVERIFY2(!r.isEmpty(), stdoutText + py.readAllStandardError());
    QVERIFY2(!r.contains("failure"), qPrintable(r["failure"].toString()));

    const QJsonObject p = r["presence"].toObject();
    QCOMPARE(p["type"].toString(), QString("available"));
    QCOMPARE(p["status"].toString(), QString("Szczęść Boże"));
    QCOMPARE(p["priority"].toInt(), 30);
    QCOMPARE(p["show"].toBool(), false);
    QCOMPARE(p["node"].toString(), QString("Bot"));
    QCOMPARE(p["hash"].toString(), QString("sha-1"));
    QCOMPARE(p["ver"].toString(), r["ver_by_slixmpp"].toString());

    QCOMPARE(r["version"].toObject()["name"].toString(), QString("Moxtrel"));
    QCOMPARE(r["version"].toObject()["version"].toString(), QString("1.1"));
    const qint64 stamp = r["time"].toObject()["timestamp"].toString().toLongLong();
    QVERIFY(qAbs(stamp - QDateTime::currentSecsSinceEpoch()) < 120);
    QVERIFY(!r["time"].toObject()["display"].toString().isEmpty());
    QCOMPARE(r["last"].toObject()["status"].toString(), QString("Czas od uruchomienia"));
    QVERIFY(r["last"].toObject()["seconds"].toInt() >= 0);
    QCOMPARE(r["disco"].toArray().toVariantList(),
        QVariantList({ "http://jabber.org/protocol/disco#info", "jabber:iq:last", "jabber:iq:time",
            "jabber:iq:version", "urn:xmpp:ping" }));
    QCOMPARE(r["ping"].toBool(), true);
    QCOMPARE(r["unknown"].toString(), QString("service-unavailable"));

    // And we saw the observer's presence.
    bool seen = false;
    for (const auto& [n, e] : s.events)
        seen = seen || (n == "presence" && e.from == "alice@localhost/observer");
    QVERIFY(seen);
}

// The server answers a query to "LOCALHOST" from "localhost": not the address asked, so the
// query stays pending until the check that comes 6 s after it was sent. The client's clock is
// moved on rather than waited for.
void TestXmppServer::queryTimeout()
{
    int64_t clock = 0;
    Session s(m_tls.port, "alice", "Klient/test/7");
    s.xmpp.TrustedCert = m_tls.fingerprint;
    s.socket.Open();
    QTRY_VERIFY_WITH_TIMEOUT(s.Has("auth_success") || s.disconnected, kWait);
    QVERIFY(s.xmpp.Authenticated);
    clock = s.xmpp.Now();
    s.xmpp.Now = [&clock] { return clock; };
    s.xmpp.SendQuery("LOCALHOST", "jabber:iq:version", "get", "");
    // Behind the answer to the login's roster request.
    QTRY_COMPARE_WITH_TIMEOUT(s.Count("iq_query_result"), 2, kWait);
    QCOMPARE(s.All("iq_query_result").last().from, QString("localhost"));
    QCOMPARE(s.xmpp.Pending.size(), size_t(1));
    clock += 5;
    s.xmpp.CheckQueryTimeouts();
    s.TakeAll();
    QVERIFY(!s.Has("iq_query_timeout"));
    QCOMPARE(s.xmpp.Pending.size(), size_t(1));
    clock += 1;
    s.xmpp.CheckQueryTimeouts();
    s.TakeAll();
    QVERIFY(s.Has("iq_query_timeout"));
    const TPL e = s.Get("iq_query_timeout");
    QCOMPARE(e.from, QString("LOCALHOST"));
    QCOMPARE(e.id, QString("iq_jabber:iq:version_1"));
    QCOMPARE(e.queryXmlns, QString("jabber:iq:version"));
    QVERIFY(s.xmpp.Pending.empty());
}

void TestXmppServer::oversizedStanzasSkipped_data()
{
    QTest::addColumn<QString>("sender");
    QTest::addColumn<bool>("contact");
    QTest::newRow("from a stranger") << "carol" << false;
    QTest::newRow("from a contact") << "bob" << true;
}

// Prosody hands on what its own limits allow; a stanza beyond ours is dropped, not the stream.
void TestXmppServer::oversizedStanzasSkipped()
{
    QFETCH(QString, sender);
    QFETCH(bool, contact);
    Session s(m_tls.port, "alice", "Klient/limits");
    s.OnEvent = [&s](const QString& name, const TPL& e) {
        if (name == "presence" && e.type == "subscribe")
            s.xmpp.SendPresenceTo("subscribed", e.from, QString());
    };
    QVERIFY(s.LogIn(m_tls.fingerprint));
    for (const char* reason : { "nested too deep", "too many namespaces", "stanza too large" })
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(reason));

    const QStringList kinds = { "deep", "namespaces", "body" };
    QStringList args = { KIVOTEC_FIXTURES "/slixmpp_oversized.py", QString::number(m_tls.port),
        sender, "alice@localhost/Klient/limits" };
    if (contact)
        args << "--subscribe";
    QProcess peer;
    peer.start("/usr/bin/python3", args + kinds);
    QTRY_VERIFY_WITH_TIMEOUT(peer.state() == QProcess::NotRunning, 120000);
    QVERIFY2(peer.readAllStandardOutput().contains("done"), peer.readAllStandardError());

    QStringList bodies;
    QTRY_COMPARE_WITH_TIMEOUT(
        [&] {
            bodies.clear();
            for (const TPL& m : s.All("message"))
                bodies << m.body;
            return bodies;
        }(),
        QStringList({ "next-deep", "next-namespaces", "next-body" }), kWait);
    QCOMPARE(s.xmpp.SkippedStanzas, 3);
    QVERIFY(!s.Has("stream_refused"));
    QVERIFY(s.socket.Active());
    QVERIFY(s.xmpp.StreamOpen);
}

// An ejabberd that keeps only SHA-256 keys can check SCRAM-SHA-256 and PLAIN, nothing else: the
// login takes SCRAM-SHA-256 and the password never crosses the wire.
void TestXmppServer::scramSha256OnlyServer()
{
    Server ejabberd;
    QVERIFY2(ejabberd.StartKind("ejabberd", "sha256"), qPrintable(ejabberd.error));
    Session s(ejabberd.port, "alice", "Klient/test/256");
    QVERIFY2(s.LogIn(ejabberd.fingerprint), qPrintable(s.Names().join(' ')));
    const QString offered = s.Get("stream_opened").inner;
    QVERIFY2(offered.contains("SCRAM-SHA-256<") && !offered.contains("SCRAM-SHA-1<"),
        qPrintable(offered));
    QVERIFY(s.recorder.written.contains("mechanism='SCRAM-SHA-256'"));
    QVERIFY(!s.recorder.written.contains("alice-secret"));
    QVERIFY(s.socket.IsEncrypted());

    Session wrong(ejabberd.port, "alice", "Klient/test/257", "not-her-password");
    QVERIFY(!wrong.LogIn(ejabberd.fingerprint));
    QVERIFY(wrong.Has("auth_fail"));
    ejabberd.Stop();
}

QTEST_GUILESS_MAIN(TestXmppServer)
#include "tst_xmpp_server.moc"
