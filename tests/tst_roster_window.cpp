// SPDX-License-Identifier: GPL-3.0-or-later
// The roster window offscreen: its list of contacts and resources, choosing an agent and the two
// refusals, adding with the JID checks, removing with the question, the probe of each opening, a
// selected row freezing the list; what it writes read back as XML. Adding and removing also
// against a real Prosody and ejabberd.
#include "platform/widgets/message_box.h"
#include "platform/widgets/tpanel.h"
#include "roster/tfrroster.h"
#include "tests/support/memory_socket.h"
#include "tests/support/xmpp_fixture.h"
#include "xmpp/xmpp.h"

#include <QGroupBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QXmlStreamReader>
#include <QtTest>

namespace {

// One written stanza as an XML reader sees it: its name and attributes, and those of the roster
// item, the group, body and status inside it.
struct Stanza
{
    QString name;
    QMap<QString, QString> attr;
    QMap<QString, QString> item;
    QString group;
    QString body;
    QString status;
    bool query = false;
};

QList<Stanza> Parse(const QByteArray& written)
{
    QList<Stanza> out;
    QXmlStreamReader r("<r>" + written + "</r>");
    int depth = 0;
    QString text;
    while (!r.atEnd()) {
        r.readNext();
        if (r.isStartElement()) {
            ++depth;
            text.clear();
            QMap<QString, QString> attrs;
            for (const QXmlStreamAttribute& a : r.attributes())
                attrs[a.name().toString()] = a.value().toString();
            if (depth == 2) {
                out.append(Stanza());
                out.last().name = r.name().toString();
                out.last().attr = attrs;
            } else if (r.name() == u"item")
                out.last().item = attrs;
            else if (r.name() == u"query")
                out.last().query = true;
        } else if (r.isCharacters()) {
            text += r.text();
        } else if (r.isEndElement()) {
            if (r.name() == u"group")
                out.last().group = text;
            else if (r.name() == u"body")
                out.last().body = text;
            else if (r.name() == u"status")
                out.last().status = text;
            --depth;
        }
    }
    if (r.hasError())
        qWarning() << "not well-formed:" << r.errorString() << written;
    return r.hasError() ? QList<Stanza>() : out;
}

// The window with the main window's two panels, on a client that is logged in as bob@x.pl.
struct Fixture
{
    xmpptest::MemorySocket socket;
    XMPP client;
    TPanel remoteJid;
    TPanel server;
    TFrRoster window { client, &remoteJid, &server };

    Fixture()
    {
        socket.encrypted = true;
        client.Socket = &socket;
        client.UserName = QStringLiteral("bob");
        client.Server = QStringLiteral("x.pl");
        client.Authenticated = true;
    }
    void Contact(const QString& jid, const QString& group)
    {
        TROSTER& e = client.Roster[jid];
        e.group = group;
        e.item = true;
    }
    void Presence(const QString& full, const QString& type, const QString& status = QString())
    {
        TPL p;
        p.from = full;
        p.type = type;
        p.status = status;
        client.UpdatePresence(p);
    }
    QStringList Row(int r) const
    {
        QStringList texts;
        for (int c = 0; c < 4; ++c) {
            const QTableWidgetItem* item = window.LvRoster->item(r, c);
            texts << (item ? item->text() : QStringLiteral("<none>"));
        }
        return texts;
    }
    void DoubleClickRow(int r)
    {
        const QRect cell = window.LvRoster->visualRect(window.LvRoster->model()->index(r, 0));
        QTest::mouseClick(window.LvRoster->viewport(), Qt::LeftButton, {}, cell.center());
        QTest::mouseDClick(window.LvRoster->viewport(), Qt::LeftButton, {}, cell.center());
    }
};

const QString kServer = QStringLiteral("Serwer/pc/ttyS0/C000");

}

class TestRosterWindow : public QObject
{
    Q_OBJECT
private slots:
    void layout();
    void listsEveryResource();
    void choose_data();
    void choose();
    void chosenAgentGoes();
    void selectedRowFreezes();
    void add_data();
    void add();
    void remove_data();
    void remove();
    void probeEachOpening();
    void onServer_data();
    void onServer();
    void removingKeepsTheOthersOnline_data();
    void removingKeepsTheOthersOnline();
};

void TestRosterWindow::layout()
{
    Fixture f;
    TFrRoster& w = f.window;
    QCOMPARE(w.windowTitle(), QStringLiteral("Lista agentów"));
    QStringList headers;
    QList<int> widths;
    for (int c = 0; c < w.LvRoster->columnCount(); ++c) {
        headers << w.LvRoster->horizontalHeaderItem(c)->text();
        widths << w.LvRoster->columnWidth(c);
    }
    QCOMPARE(headers, QStringList({ "JID", "Grupa", "Zasób", "Status" }));
    QCOMPARE(widths, QList<int>({ 200, 80, 350, 320 }));
    QVERIFY(w.LvRoster->showGrid());
    QCOMPARE(w.LvRoster->selectionBehavior(), QAbstractItemView::SelectRows);
    QCOMPARE(w.LvRoster->editTriggers(), QAbstractItemView::NoEditTriggers);
    QCOMPARE(w.GbNewAgent->title(), QStringLiteral("Nowy agent"));
    QCOMPARE(w.BtnAdd->text(), QStringLiteral("Dodaj"));
    QCOMPARE(w.Usu1->text(), QStringLiteral("Usuń"));
    QVERIFY(w.findChild<QLineEdit*>(QStringLiteral("EdJID")));
}

void TestRosterWindow::listsEveryResource()
{
    Fixture f;
    f.Contact("agent@x.pl", "Bots");
    f.Contact("friend@x.pl", "");
    f.Presence("agent@x.pl/" + kServer, "", "while( 1 ); ...");
    f.Presence("agent@x.pl/Klient/pc/1", "unavailable");
    f.window.RefreshList();
    QCOMPARE(f.window.LvRoster->rowCount(), 3);
    // Resources in ascending order; an entry without a presence has one empty row; no group is
    // "Own".
    QCOMPARE(f.Row(0), QStringList({ "agent@x.pl", "Bots", "Klient/pc/1", "" }));
    QCOMPARE(f.Row(1), QStringList({ "agent@x.pl", "Bots", kServer, "while( 1 ); ..." }));
    QCOMPARE(f.Row(2), QStringList({ "friend@x.pl", "Own", "", "" }));
    QCOMPARE(int(f.window.Rows.size()), 3);
}

void TestRosterWindow::choose_data()
{
    QTest::addColumn<QString>("group");
    QTest::addColumn<QString>("resource");
    QTest::addColumn<QString>("refusal");
    QTest::newRow("Bots, server") << "Bots" << kServer << "";
    QTest::newRow("Own, server") << "" << kServer << "";
    QTest::newRow("other group") << "Friends" << kServer << "Ten agent nie jest kompatybilny.";
    QTest::newRow("client resource") << "Bots"
                                     << "Klient/pc/1767225600"
                                     << "Ten agent nie jest kompatybilny.";
    QTest::newRow("other group, offline") << "Friends"
                                          << ""
                                          << "Ten agent nie jest kompatybilny.";
    QTest::newRow("offline") << "Bots"
                             << ""
                             << "Ten agent nie jest aktualnie dostępny.";
}

void TestRosterWindow::choose()
{
    QFETCH(QString, group);
    QFETCH(QString, resource);
    QFETCH(QString, refusal);
    Fixture f;
    f.Contact("agent@x.pl", group);
    if (!resource.isEmpty())
        f.Presence("agent@x.pl/" + resource, "");
    MessageBoxRecorder boxes;
    f.window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&f.window));
    // Nothing happens without a selected row.
    f.window.LvRosterDblClick();
    QVERIFY(boxes.Records().isEmpty());
    f.DoubleClickRow(0);
    if (refusal.isEmpty()) {
        QVERIFY(boxes.Records().isEmpty());
        QCOMPARE(f.remoteJid.Caption(), "agent@x.pl/" + resource);
        QCOMPARE(f.remoteJid.Color(), clWhite);
        QVERIFY(!f.window.isVisible());
        QCOMPARE(f.window.result(), int(QDialog::Accepted));
    } else {
        QCOMPARE(boxes.Texts(), QStringList({ refusal }));
        QCOMPARE(boxes.Records().first().caption, QStringLiteral("Błąd połączenia"));
        QCOMPARE(boxes.Records().first().icon, MbIcon::Warning);
        QCOMPARE(f.remoteJid.Caption(), QString());
        QVERIFY(f.window.isVisible());
    }
}

void TestRosterWindow::chosenAgentGoes()
{
    Fixture f;
    f.Contact("agent@x.pl", "Bots");
    f.Presence("agent@x.pl/" + kServer, "");
    f.remoteJid.SetCaption("agent@x.pl/" + kServer);
    f.remoteJid.SetColor(clWhite);
    // Another resource of the agent going away is not the chosen one.
    f.Presence("agent@x.pl/Serwer/pc/ttyS1/C000", "unavailable");
    f.window.RefreshList();
    QCOMPARE(f.remoteJid.Caption(), "agent@x.pl/" + kServer);
    // Nor does the chosen one's: it stays chosen, and the main window says it has gone
    // (tst_agent_words).
    f.Presence("agent@x.pl/" + kServer, "unavailable");
    f.window.RefreshList();
    QCOMPARE(f.remoteJid.Caption(), "agent@x.pl/" + kServer);
    QCOMPARE(f.remoteJid.Color(), clWhite);
}

void TestRosterWindow::selectedRowFreezes()
{
    Fixture f;
    f.Contact("agent@x.pl", "Bots");
    f.window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&f.window));
    f.window.LvRoster->selectRow(0);
    QCOMPARE(f.window.SelectedRow, std::optional<int>(0));
    f.Presence("agent@x.pl/" + kServer, "");
    f.window.RefreshList();
    QCOMPARE(f.window.LvRoster->rowCount(), 1);
    QCOMPARE(f.Row(0).at(2), QString());
    f.window.LvRoster->clearSelection();
    QCOMPARE(f.window.SelectedRow, std::nullopt);
    f.window.RefreshList();
    QCOMPARE(f.Row(0).at(2), kServer);
    // Closing forgets the selection too.
    f.window.LvRoster->selectRow(0);
    f.window.reject();
    QCOMPARE(f.window.SelectedRow, std::nullopt);
}

void TestRosterWindow::add_data()
{
    QTest::addColumn<QString>("jid");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("plain") << "agent@example.com" << true;
    QTest::newRow("resource part") << "agent@example.com/Serwer/pc" << true;
    QTest::newRow("two dots") << "agent@mail.example.com" << true;
    QTest::newRow("two characters after the dot") << "agent@b.pl" << true;
    QTest::newRow("server on this PC") << "agent@localhost" << true;
    QTest::newRow("two @") << "agent@x@example.com" << false;
    QTest::newRow("no @") << "example.com" << false;
    QTest::newRow("starts with @") << "@example.com" << false;
    QTest::newRow("domain without dot") << "agent@example" << false;
    QTest::newRow("two-character domain") << "agent@pl" << false;
    QTest::newRow("domain starts with dot") << "agent@.example.com" << false;
    QTest::newRow("domain with ..") << "agent@example..com" << false;
    QTest::newRow("one character after the dot") << "agent@example.c" << false;
    QTest::newRow("nothing after the dot") << "agent@example." << false;
    QTest::newRow("two characters, one after the dot") << "agent@b.c" << false;
    QTest::newRow("localhost with something more") << "agent@localhostx" << false;
}

void TestRosterWindow::add()
{
    QFETCH(QString, jid);
    QFETCH(bool, accepted);
    Fixture f;
    MessageBoxRecorder boxes;
    f.window.show();
    f.window.EdJID->setText(jid);
    QTest::mouseClick(f.window.BtnAdd, Qt::LeftButton);
    QVERIFY(f.window.isVisible());
    if (!accepted) {
        QCOMPARE(boxes.Texts(), QStringList({ "Wartość w polu \"JID\" jest nieprawidłowa." }));
        QCOMPARE(boxes.Records().first().caption, QStringLiteral("Nieprawidłowe dane"));
        QCOMPARE(f.window.EdJID->text(), jid);
        QCOMPARE(f.socket.written, QByteArray());
        return;
    }
    QVERIFY(boxes.Records().isEmpty());
    QCOMPARE(f.window.EdJID->text(), QString());
    const QList<Stanza> out = Parse(f.socket.written);
    QCOMPARE(out.size(), 2);
    QCOMPARE(out[0].name, QStringLiteral("iq"));
    QCOMPARE(out[0].attr.value("type"), QStringLiteral("set"));
    QCOMPARE(out[0].attr.value("to"), QStringLiteral("bob@x.pl"));
    QCOMPARE(out[0].item.value("jid"), jid);
    QCOMPARE(out[0].item.value("subscription"), QStringLiteral("to"));
    QCOMPARE(out[0].group, QStringLiteral("Bots"));
    QCOMPARE(out[1].name, QStringLiteral("presence"));
    QCOMPARE(out[1].attr.value("type"), QStringLiteral("subscribe"));
    QCOMPARE(out[1].attr.value("to"), jid);
    QCOMPARE(out[1].status, QStringLiteral("Witaj! Chce subskrybowac Twoj status obecnosci"));
    // An empty field does nothing.
    f.socket.written.clear();
    QTest::mouseClick(f.window.BtnAdd, Qt::LeftButton);
    QCOMPARE(f.socket.written, QByteArray());
    QCOMPARE(boxes.Records().size(), 0);
}

void TestRosterWindow::remove_data()
{
    QTest::addColumn<QString>("jid");
    QTest::addColumn<MbAnswer>("answer");
    QTest::addColumn<bool>("removed");
    // The JID of a hand-edited roster may hold what must be escaped in markup.
    QTest::newRow("yes") << "it's&co@x.pl" << MbAnswer::Yes << true;
    QTest::newRow("no") << "agent@x.pl" << MbAnswer::No << false;
    QTest::newRow("cancel") << "agent@x.pl" << MbAnswer::Cancel << false;
}

void TestRosterWindow::remove()
{
    QFETCH(QString, jid);
    QFETCH(MbAnswer, answer);
    QFETCH(bool, removed);
    Fixture f;
    f.Contact(jid, "Bots");
    f.Contact("bob@x.pl", "");
    MessageBoxRecorder boxes;
    f.window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&f.window));
    // The own JID first: refused without a question.
    const int own = f.Row(0).at(0) == "bob@x.pl" ? 0 : 1;
    f.window.LvRoster->selectRow(own);
    f.window.Usu1->trigger();
    QCOMPARE(boxes.Texts(), QStringList({ "Nie można usunąć własnego JID z rostera." }));
    QCOMPARE(boxes.Records().first().caption, QStringLiteral("Błąd usuwania"));
    boxes.Clear();
    f.socket.written.clear();

    f.window.LvRoster->selectRow(1 - own);
    boxes.Answer(answer);
    f.window.Usu1->trigger();
    QCOMPARE(
        boxes.Texts(), QStringList({ "Czy napewno chcesz usunąć JID: " + jid + " z rostera?" }));
    QCOMPARE(boxes.Records().first().caption, QStringLiteral("Potwierdź"));
    QCOMPARE(boxes.Records().first().icon, MbIcon::Question);
    QCOMPARE(boxes.Records().first().buttons, MbButtons::YesNoCancel);
    if (!removed) {
        QCOMPARE(f.socket.written, QByteArray());
        QVERIFY(f.window.isVisible());
        return;
    }
    QVERIFY(!f.window.isVisible());
    const QList<Stanza> out = Parse(f.socket.written);
    QCOMPARE(out.size(), 4);
    QCOMPARE(out[0].attr.value("type"), QStringLiteral("set"));
    QCOMPARE(out[0].item.value("jid"), jid);
    QCOMPARE(out[0].item.value("subscription"), QStringLiteral("remove"));
    QCOMPARE(out[1].name + ' ' + out[1].attr.value("type") + ' ' + out[1].attr.value("to"),
        "presence unsubscribe " + jid);
    QCOMPARE(out[2].name + ' ' + out[2].attr.value("type") + ' ' + out[2].attr.value("to"),
        "presence unsubscribed " + jid);
    QCOMPARE(out[3].name, QStringLiteral("iq"));
    QCOMPARE(out[3].attr.value("type"), QStringLiteral("get"));
    QVERIFY(!out[3].attr.contains("to"));
    QVERIFY(out[3].query);
}

void TestRosterWindow::probeEachOpening()
{
    Fixture f;
    f.Contact("a@x.pl", "Bots");
    f.Contact("b@x.pl", "Bots");
    f.Contact("c@x.pl", "Friends");
    f.server.SetCaption(QStringLiteral("Odbiór danych..."));
    f.server.SetColor(clLime);
    auto probes = [&f] {
        QStringList to;
        for (const Stanza& s : Parse(f.socket.written)) {
            if (s.name == u"message" && s.attr.value("type") == u"chat" && s.body == u"at+itworks?")
                to << s.attr.value("to");
        }
        return to;
    };
    f.window.show();
    QCOMPARE(probes(), QStringList({ "a@x.pl", "b@x.pl" }));
    QCOMPARE(f.server.Caption(), QString());
    QCOMPARE(f.server.Color(), clBtnFace);
    // Later refreshes of the same opening probe nobody again.
    f.window.RefreshList();
    QCOMPARE(probes().size(), 2);
    f.window.reject();
    f.window.show();
    QCOMPARE(probes(), QStringList({ "a@x.pl", "b@x.pl", "a@x.pl", "b@x.pl" }));
}

// What the window writes, taken by a real server: the added agent is on the roster in "Bots"
// and is asked for its presence, a JID with markup characters does not break the stream, and a
// removed agent is gone from the roster the window asks for again.
void TestRosterWindow::onServer_data()
{
    QTest::addColumn<QString>("kind");
    for (const QString& kind : xmpptest::ServerKinds())
        QTest::newRow(qPrintable(kind)) << kind;
}

void TestRosterWindow::onServer()
{
    QFETCH(QString, kind);
    xmpptest::Server server;
    QVERIFY2(server.StartKind(kind, QStringLiteral("tls")), qPrintable(server.error));
    xmpptest::Session bob(server.port, QStringLiteral("bob"), QStringLiteral("Klient/pc/1"));
    xmpptest::Session alice(server.port, QStringLiteral("alice"), kServer);
    QVERIFY(bob.LogIn(server.fingerprint));
    QVERIFY(alice.LogIn(server.fingerprint));
    TPanel remoteJid;
    TPanel plServer;
    // Only a session that asked for the roster gets its changes pushed (RFC 6121 2.1.6); the
    // login does.
    QTRY_VERIFY_WITH_TIMEOUT(bob.Has(QStringLiteral("iq_roster_result")), xmpptest::kWait);
    TFrRoster window(bob.xmpp, &remoteJid, &plServer);
    MessageBoxRecorder boxes;
    window.show();

    window.EdJID->setText(QStringLiteral("alice@localhost"));
    window.BtnAddClick();
    QTRY_VERIFY_WITH_TIMEOUT(
        bob.xmpp.Roster.contains(QStringLiteral("alice@localhost")), xmpptest::kWait);
    QCOMPARE(
        bob.xmpp.Roster.value(QStringLiteral("alice@localhost")).group, QStringLiteral("Bots"));
    auto asked = [&alice] {
        for (const TPL& p : alice.All(QStringLiteral("presence"))) {
            if (p.type == QLatin1String("subscribe"))
                return p;
        }
        return TPL();
    };
    QTRY_VERIFY_WITH_TIMEOUT(!asked().from.isEmpty(), xmpptest::kWait);
    QCOMPARE(asked().from, QStringLiteral("bob@localhost"));
    QCOMPARE(asked().status, QStringLiteral("Witaj! Chce subskrybowac Twoj status obecnosci"));

    // Prosody refuses an item with a resource (bad-request), ejabberd stores it; either way the
    // stream goes on.
    window.EdJID->setText(QStringLiteral("alice@localhost/it's&<co>"));
    window.BtnAddClick();
    QTRY_VERIFY_WITH_TIMEOUT(
        bob.Count(QStringLiteral("iq_query_error")) + bob.Count(QStringLiteral("iq_roster_push"))
            >= 2,
        xmpptest::kWait);
    QVERIFY(!bob.Has(QStringLiteral("stream_error")));
    QVERIFY(!bob.disconnected);

    window.RefreshList();
    int row = -1;
    for (int r = 0; r < window.LvRoster->rowCount(); ++r) {
        if (window.LvRoster->item(r, 0)->text() == QStringLiteral("alice@localhost"))
            row = r;
    }
    QVERIFY(row >= 0);
    window.LvRoster->selectRow(row);
    boxes.Answer(MbAnswer::Yes);
    const int results = bob.Count(QStringLiteral("iq_roster_result"));
    window.Usu1->trigger();
    QVERIFY(!window.isVisible());
    QTRY_VERIFY_WITH_TIMEOUT(
        bob.Count(QStringLiteral("iq_roster_result")) > results, xmpptest::kWait);
    QVERIFY(!bob.xmpp.Roster.contains(QStringLiteral("alice@localhost")));
    QVERIFY(!bob.disconnected);
}

void TestRosterWindow::removingKeepsTheOthersOnline_data() { onServer_data(); }

// "Usuń" asks for the roster again; the agents still on it stay listed with their resources,
// though none of them announces itself again.
void TestRosterWindow::removingKeepsTheOthersOnline()
{
    QFETCH(QString, kind);
    xmpptest::Server server;
    QVERIFY2(server.StartKind(kind, QStringLiteral("tls")), qPrintable(server.error));
    for (const QString& agent : { QStringLiteral("alice"), QStringLiteral("carol") })
        QVERIFY(xmpptest::Subscribe(server, QStringLiteral("bob"), agent));
    xmpptest::Session alice(server.port, QStringLiteral("alice"), kServer);
    xmpptest::Session carol(server.port, QStringLiteral("carol"), kServer);
    QVERIFY(alice.LogIn(server.fingerprint));
    QVERIFY(carol.LogIn(server.fingerprint));
    xmpptest::Session bob(server.port, QStringLiteral("bob"), QStringLiteral("Klient/pc/1"));
    // As the XMPP session does for the window.
    bob.OnEvent = [&bob](const QString& name, const TPL& e) {
        if (name == QStringLiteral("presence"))
            bob.xmpp.UpdatePresence(e);
    };
    QVERIFY(bob.LogIn(server.fingerprint));
    const auto online = [&bob](const QString& jid) {
        return bob.xmpp.Roster.value(jid).presence.contains(kServer);
    };
    QTRY_VERIFY_WITH_TIMEOUT(
        online(QStringLiteral("alice@localhost")) && online(QStringLiteral("carol@localhost")),
        xmpptest::kWait);
    TPanel remoteJid;
    TPanel plServer;
    TFrRoster window(bob.xmpp, &remoteJid, &plServer);
    MessageBoxRecorder boxes;
    window.show();
    int row = -1;
    for (int r = 0; r < window.LvRoster->rowCount(); ++r) {
        if (window.LvRoster->item(r, 0)->text() == QStringLiteral("carol@localhost"))
            row = r;
    }
    QVERIFY(row >= 0);
    window.LvRoster->selectRow(row);
    boxes.Answer(MbAnswer::Yes);
    const int results = bob.Count(QStringLiteral("iq_roster_result"));
    window.Usu1->trigger();
    QTRY_VERIFY_WITH_TIMEOUT(
        bob.Count(QStringLiteral("iq_roster_result")) > results, xmpptest::kWait);
    QVERIFY(!bob.xmpp.Roster.contains(QStringLiteral("carol@localhost")));
    QVERIFY(online(QStringLiteral("alice@localhost")));
    window.RefreshList();
    QCOMPARE(window.Rows.size(), size_t(1));
    QCOMPARE(window.Rows[0].jid, QStringLiteral("alice@localhost"));
    QCOMPARE(window.Rows[0].resource, kServer);
}

QTEST_MAIN(TestRosterWindow)
#include "tst_roster_window.moc"
