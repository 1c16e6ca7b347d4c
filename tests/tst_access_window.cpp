// SPDX-License-Identifier: GPL-3.0-or-later
// The access list in the main window: the window "Prawa dostępu" offscreen (what it shows, what
// adding, changing and removing write to Konfiguracja.ini, the JIDs it refuses, a refused write
// through the menu), and the served board against a real Prosody with board-sim on a pty: a
// contact listed "view" reads the board and is refused its output, an edit in the window holds
// from the next command, and hostile bodies from a view and a control contact reach the board
// only as the commands parsed out of them.
#include "platform/base64.h"
#include "platform/com_port.h"
#include "platform/widgets/message_box.h"
#include "platform/widgets/tpanel.h"
#include "roster/tfraccess.h"
#include "tests/support/app_fixture.h"
#include "tests/support/dialog_answer.h"
#include "tests/support/serial_fixture.h"
#include "tests/support/xmpp_fixture.h"
#include "xmpp/xmpp_records.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <memory>

using namespace xmpptest;

namespace {

const QString kConfig = QStringLiteral("./Konfiguracja.ini");

QList<QStringList> Shown(const TFrAccess& w)
{
    QList<QStringList> rows;
    for (int r = 0; r < w.LvAccess->rowCount(); ++r)
        rows.append({ w.LvAccess->item(r, 0)->text(), w.LvAccess->item(r, 1)->text() });
    return rows;
}

void Select(TFrAccess& w, const QString& jid)
{
    for (int r = 0; r < w.LvAccess->rowCount(); ++r) {
        if (w.LvAccess->item(r, 0)->text() == jid)
            w.LvAccess->selectRow(r);
    }
}

}

class TestAccessWindow : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void editsTheList();
    void refusesMalformedJid_data();
    void refusesMalformedJid();
    void refusedWriteIsShown();
    void changeAfterHandEditKeepsTheEntry();
    void viewContactIsRefusedOutputs();
    void hostileBodiesThroughTheWindow_data();
    void hostileBodiesThroughTheWindow();

private:
    // The window serving its board to carol (listed view) and bob (approved, not listed), kept
    // from one row of the hostile bodies to the next.
    struct Serving
    {
        WorkFolder dir;
        BoardSimProcess sim;
        BoardCommandLog commands { dir.Path() };
        MessageBoxRecorder boxes;
        // Made once the settings are written: the window reads them as it starts.
        std::unique_ptr<App> app;
        std::unique_ptr<Session> view;
        std::unique_ptr<Session> control;
    };
    bool StartServing();

    Server m_server;
    std::unique_ptr<Serving> m_serving;
};

void TestAccessWindow::initTestCase()
{
    QVERIFY2(m_server.Start(QStringLiteral(KIVOTEC_SOURCE_DIR "/scripts/xmpp-server.sh"),
                 QStringLiteral("tls")),
        qPrintable(m_server.error));
}

void TestAccessWindow::cleanupTestCase()
{
    m_serving.reset();
    m_server.Stop();
}

void TestAccessWindow::editsTheList()
{
    WorkFolder dir;
    WriteFile(kConfig,
        "[XMPP]\r\nusername=alice\r\n[Access]\r\n; who may\r\nbob@localhost=control\r\n"
        "Carol@Example.org=view\r\nbob=view\r\nerin@example.org=root\r\n");
    MessageBoxRecorder boxes;
    TFrAccess w(kConfig);
    int changes = 0;
    w.OnChanged = [&changes] { ++changes; };
    w.show();
    QCOMPARE(w.windowTitle(), QStringLiteral("Prawa dostępu"));
    // In lower case, as the list compares them; the entries it cannot use are named below.
    QCOMPARE(Shown(w),
        (QList<QStringList> {
            { "bob@localhost", "sterowanie" }, { "carol@example.org", "podgląd" } }));
    QVERIFY(w.LbProblems->isVisible());
    QVERIFY2(w.LbProblems->text().contains(QStringLiteral("[Access] bob: ")),
        qPrintable(w.LbProblems->text()));
    QVERIFY2(
        w.LbProblems->text().contains(QStringLiteral("„root”")), qPrintable(w.LbProblems->text()));
    QVERIFY(!w.BtnRight->isEnabled());
    QVERIFY(!w.BtnRemove->isEnabled());

    // Added with the lesser right unless another is chosen; Enter in the field adds too.
    QCOMPARE(w.CbRight->currentText(), QStringLiteral("podgląd"));
    w.EdJID->setText(QStringLiteral(" Dave@Example.ORG "));
    QTest::mouseClick(w.BtnAdd, Qt::LeftButton);
    w.CbRight->setCurrentIndex(w.CbRight->findText(QStringLiteral("sterowanie")));
    w.EdJID->setText(QStringLiteral("agent@localhost"));
    QTest::keyClick(w.EdJID, Qt::Key_Return);
    QVERIFY(w.isVisible());
    QCOMPARE(w.EdJID->text(), QString());
    QCOMPARE(changes, 2);
    QCOMPARE(ReadFile(kConfig),
        QByteArray("[XMPP]\r\nusername=alice\r\n[Access]\r\n; who may\r\nbob@localhost=control\r\n"
                   "Carol@Example.org=view\r\nbob=view\r\nerin@example.org=root\r\n"
                   "dave@example.org=view\r\nagent@localhost=control\r\n"));
    QCOMPARE(Shown(w),
        (QList<QStringList> { { "agent@localhost", "sterowanie" },
            { "bob@localhost", "sterowanie" }, { "carol@example.org", "podgląd" },
            { "dave@example.org", "podgląd" } }));

    // The button switches the right; the row menu sets one, its mark showing the current one.
    Select(w, QStringLiteral("carol@example.org"));
    QVERIFY(w.BtnRight->isEnabled());
    QVERIFY(w.MnView->isChecked());
    QVERIFY(!w.MnControl->isChecked());
    QTest::mouseClick(w.BtnRight, Qt::LeftButton);
    Select(w, QStringLiteral("bob@localhost"));
    QVERIFY(w.MnControl->isChecked());
    w.MnView->trigger();
    QCOMPARE(changes, 4);
    // The key keeps the spelling it has in the file; the value is what kivotec-serve reads.
    QCOMPARE(ReadFile(kConfig),
        QByteArray("[XMPP]\r\nusername=alice\r\n[Access]\r\n; who may\r\nbob@localhost=view\r\n"
                   "Carol@Example.org=control\r\nbob=view\r\nerin@example.org=root\r\n"
                   "dave@example.org=view\r\nagent@localhost=control\r\n"));
    QCOMPARE(w.LvAccess->item(1, 0)->text(), QStringLiteral("bob@localhost"));
    QVERIFY(w.LvAccess->item(1, 0)->isSelected());

    // Adding one that is listed changes its right.
    w.CbRight->setCurrentIndex(w.CbRight->findText(QStringLiteral("sterowanie")));
    w.EdJID->setText(QStringLiteral("dave@example.org"));
    QTest::mouseClick(w.BtnAdd, Qt::LeftButton);
    QVERIFY(ReadFile(kConfig).contains("\r\ndave@example.org=control\r\n"));
    QCOMPARE(Shown(w).size(), 4);

    // Removing asks first; only "Tak" removes.
    Select(w, QStringLiteral("agent@localhost"));
    boxes.Clear();
    boxes.Answer(MbAnswer::No);
    QTest::mouseClick(w.BtnRemove, Qt::LeftButton);
    QCOMPARE(boxes.Texts(),
        QStringList {
            QStringLiteral("Czy na pewno chcesz usunąć JID: agent@localhost z listy dostępu?") });
    QCOMPARE(boxes.Records().first().caption, QStringLiteral("Potwierdź"));
    QCOMPARE(Shown(w).size(), 4);
    boxes.Answer(MbAnswer::Yes);
    w.MnRemove->trigger();
    Select(w, QStringLiteral("carol@example.org"));
    boxes.Answer(MbAnswer::Yes);
    QTest::mouseClick(w.BtnRemove, Qt::LeftButton);
    QCOMPARE(boxes.Records().size(), 3);
    QCOMPARE(changes, 7);
    QCOMPARE(ReadFile(kConfig),
        QByteArray("[XMPP]\r\nusername=alice\r\n[Access]\r\n; who may\r\nbob@localhost=view\r\n"
                   "bob=view\r\nerin@example.org=root\r\ndave@example.org=control\r\n"));
    QCOMPARE(Shown(w),
        (QList<QStringList> {
            { "bob@localhost", "podgląd" }, { "dave@example.org", "sterowanie" } }));
    QVERIFY(!w.BtnRemove->isEnabled());

    // An edit by hand meanwhile is seen at the next opening.
    w.accept();
    WriteFile(kConfig, "[Access]\r\nbob@localhost=control\r\n");
    w.show();
    QCOMPARE(Shown(w), (QList<QStringList> { { "bob@localhost", "sterowanie" } }));
    QVERIFY(!w.LbProblems->isVisible());
    // A double click on a row switches its right as the button does.
    const QPoint cell = w.LvAccess->visualItemRect(w.LvAccess->item(0, 0)).center();
    QTest::mouseClick(w.LvAccess->viewport(), Qt::LeftButton, {}, cell);
    QCOMPARE(ReadFile(kConfig), QByteArray("[Access]\r\nbob@localhost=control\r\n"));
    QTest::mouseDClick(w.LvAccess->viewport(), Qt::LeftButton, {}, cell);
    QCOMPARE(ReadFile(kConfig), QByteArray("[Access]\r\nbob@localhost=view\r\n"));
}

void TestAccessWindow::refusesMalformedJid_data()
{
    const QString wrong = QStringLiteral("Wartość w polu \"JID\" jest nieprawidłowa.");
    QTest::addColumn<QString>("jid");
    QTest::addColumn<QString>("message");
    QTest::newRow("no @") << "example.org" << wrong;
    QTest::newRow("two @") << "bob@x@example.org" << wrong;
    QTest::newRow("starts with @") << "@example.org" << wrong;
    QTest::newRow("domain without dot") << "bob@example" << wrong;
    QTest::newRow("domain with ..") << "bob@example..org" << wrong;
    QTest::newRow("blank inside") << "bob smith@example.org" << wrong;
    QTest::newRow("= would end the key") << "a=b@example.org" << wrong;
    QTest::newRow("quote") << "bo\"b@example.org" << wrong;
    // Lines that start so are comments or a section in the file: the entry would be lost.
    QTest::newRow("starts with ;") << ";bob@example.org" << wrong;
    QTest::newRow("starts with #") << "#bob@example.org" << wrong;
    QTest::newRow("starts with [") << "[bob]@example.org" << wrong;
    QTest::newRow("resource") << "bob@example.org/phone"
                              << QStringLiteral("Wartość w polu \"JID\" ma być gołym JID-em "
                                                "(nazwa@serwer), bez zasobu po \"/\".");
    QTest::newRow("resource on localhost")
        << "bob@localhost/Serwer/pc"
        << QStringLiteral(
               "Wartość w polu \"JID\" ma być gołym JID-em (nazwa@serwer), bez zasobu po \"/\".");
}

void TestAccessWindow::refusesMalformedJid()
{
    QFETCH(QString, jid);
    QFETCH(QString, message);
    WorkFolder dir;
    const QByteArray before = "[Access]\r\nbob@localhost=control\r\n";
    WriteFile(kConfig, before);
    MessageBoxRecorder boxes;
    TFrAccess w(kConfig);
    bool changed = false;
    w.OnChanged = [&changed] { changed = true; };
    w.show();
    w.EdJID->setText(jid);
    QTest::mouseClick(w.BtnAdd, Qt::LeftButton);
    QCOMPARE(boxes.Texts(), QStringList { message });
    QCOMPARE(boxes.Records().first().caption, QStringLiteral("Nieprawidłowe dane"));
    QCOMPARE(w.EdJID->text(), jid);
    QCOMPARE(ReadFile(kConfig), before);
    QCOMPARE(Shown(w), (QList<QStringList> { { "bob@localhost", "sterowanie" } }));
    QVERIFY(!changed);
}

// Reached from the main window's settings menu; a write the system refuses is the standard
// exception report, and the list says what the file holds.
void TestAccessWindow::refusedWriteIsShown()
{
    WorkFolder dir;
    // A folder where the file should be: no system lets us replace it, not even for root.
    QVERIFY(QDir().mkdir(QStringLiteral("Konfiguracja.ini")));
    App app;
    TForm1& f = *app.form;
    QCOMPARE(f.Ustawienia->actions(), (QList<QAction*> { f.PortCOM, f.XMPPSetup, f.AccessSetup }));
    QCOMPARE(f.AccessSetup->text(), QStringLiteral("Prawa dostępu"));
    QVERIFY(f.AccessSetup->isEnabled());
    MessageBoxRecorder boxes;
    WithDialog([&f] { f.AccessSetup->trigger(); },
        [&boxes](QWidget& dialog) {
            auto* w = qobject_cast<TFrAccess*>(&dialog);
            QVERIFY(w);
            QCOMPARE(w->LvAccess->rowCount(), 0);
            w->EdJID->setText(QStringLiteral("bob@localhost"));
            QTest::mouseClick(w->BtnAdd, Qt::LeftButton);
            QCOMPARE(boxes.Records().size(), 1);
            QCOMPARE(boxes.Records()[0].kind, MbKind::Exception);
            QCOMPARE(
                boxes.Records()[0].text, QStringLiteral("Unable to write to ./Konfiguracja.ini"));
            QCOMPARE(w->LvAccess->rowCount(), 0);
            QCOMPARE(w->EdJID->text(), QStringLiteral("bob@localhost"));
        });
    QCOMPARE(boxes.Records().size(), 1);
}

// The list is read back at each change, also when the file was edited by hand meanwhile: the
// entry that was changed stays selected, wherever it now stands and however long the list grew.
void TestAccessWindow::changeAfterHandEditKeepsTheEntry()
{
    WorkFolder dir;
    WriteFile(kConfig, "[Access]\r\nbob@localhost=view\r\ndave@example.org=view\r\n");
    MessageBoxRecorder boxes;
    TFrAccess w(kConfig);
    w.show();
    Select(w, QStringLiteral("dave@example.org"));
    QVERIFY(w.LvAccess->item(1, 0)->isSelected());

    // bob gone and zed added by hand: dave is first now.
    WriteFile(kConfig, "[Access]\r\ndave@example.org=view\r\nzed@example.org=view\r\n");
    QTest::mouseClick(w.BtnRight, Qt::LeftButton);
    QCOMPARE(ReadFile(kConfig),
        QByteArray("[Access]\r\ndave@example.org=control\r\nzed@example.org=view\r\n"));
    QCOMPARE(Shown(w),
        (QList<QStringList> {
            { "dave@example.org", "sterowanie" }, { "zed@example.org", "podgląd" } }));
    QVERIFY(w.LvAccess->item(0, 0)->isSelected());
    QVERIFY(!w.LvAccess->item(1, 0)->isSelected());

    // Many more by hand, all after dave: the list read back no longer fits where it was.
    QByteArray many = "[Access]\r\n";
    for (int k = 0; k < 40; ++k)
        many += "z" + QByteArray::number(k) + "@example.org=view\r\n";
    WriteFile(kConfig, many + "dave@example.org=control\r\n");
    w.MnView->trigger();
    QVERIFY(ReadFile(kConfig).endsWith("\r\ndave@example.org=view\r\n"));
    QCOMPARE(Shown(w).size(), 41);
    QCOMPARE(w.LvAccess->item(0, 0)->text(), QStringLiteral("dave@example.org"));
    QCOMPARE(w.LvAccess->selectedItems().size(), 2);
    QVERIFY(w.LvAccess->item(0, 0)->isSelected());
    QVERIFY(boxes.Records().isEmpty());
}

// The window serving its board: carol, listed "view", reads it and is refused an output that
// never reaches the board; bob, approved and not listed, switches one as before. Rights edited
// in the window while it serves hold from the next command.
void TestAccessWindow::viewContactIsRefusedOutputs()
{
    WorkFolder dir;
    BoardSimProcess sim;
    BoardCommandLog commands(dir.Path());
    QVERIFY2(sim.Start(QStringList { QStringLiteral("--frozen") } + commands.Args()),
        qPrintable(sim.Error()));
    WriteFile(
        QStringLiteral("configport.ini"), "[Serial]\r\nPort=" + sim.Path().toLocal8Bit() + "\r\n");
    WriteFile(kConfig,
        "[XMPP]\r\nusername=alice\r\nserver=localhost\r\nport=" + QByteArray::number(m_server.port)
            + "\r\ntrusted_cert=" + m_server.fingerprint.toLatin1()
            + "\r\n[Access]\r\ncarol@localhost=view\r\n");
    MessageBoxRecorder boxes;
    // Both subscription requests are approved: the question is asked as for anyone.
    boxes.Answer(MbAnswer::Yes);
    boxes.Answer(MbAnswer::Yes);
    App app;
    TForm1& f = *app.form;
    app.client.Password = QStringLiteral("alice-secret");
    f.SerialMode->trigger();
    QVERIFY(f.Serial->Connected());
    emit f.PlServer->Click();
    QTRY_COMPARE_WITH_TIMEOUT(f.PlXMPP->Caption(), QStringLiteral("Połączony"), kWait);
    const QString server = app.client.Jid;
    commands.NewCommands();

    Session bob(m_server.port, QStringLiteral("bob"), QStringLiteral("Klient/test"));
    Session carol(m_server.port, QStringLiteral("carol"), QStringLiteral("Klient/test"));
    for (Session* s : { &bob, &carol }) {
        QVERIFY(s->LogIn(m_server.fingerprint));
        s->xmpp.SendPresenceTo(
            QStringLiteral("subscribe"), QStringLiteral("alice@localhost"), QString());
        QTRY_VERIFY_WITH_TIMEOUT(app.client.InRoster(BareJid(s->xmpp.Jid)), kWait);
    }
    QCOMPARE(boxes.Records().size(), 2);
    QCOMPARE(boxes.Records()[1].caption, QStringLiteral("Potwierdź"));
    QCOMPARE(boxes.Records()[1].text,
        QStringLiteral(
            "Prośba o zezwolenie na subskrybcję\nstatusu obecności od: carol@localhost"));

    // Each command waits for its answer, so the replies pair with the commands.
    const auto ask = [&server](Session& s, const QString& command) {
        const int before = s.Count(QStringLiteral("message"));
        s.xmpp.SendMessageTo(server, QString(), command, QStringLiteral("chat"));
        if (!QTest::qWaitFor([&] { return s.Count(QStringLiteral("message")) > before; }, kWait))
            return QStringLiteral("(no answer)");
        return s.All(QStringLiteral("message")).last().body;
    };
    // The outputs of the board, byte 1 of the frame's data.
    const auto outputs = [](const QString& body) {
        const QByteArray frame = Base64Decode(body);
        return frame.size() > 3 ? int(uint8_t(frame[2])) : -1;
    };
    const QString refusal
        = QStringLiteral("Odmowa: to konto może tylko odczytywać stan i dzienniki płytki.");

    // The frozen board: all outputs off, its first gauge at 21.5.
    const QByteArray first = Base64Decode(ask(carol, QStringLiteral("at+state?")));
    QVERIFY(first.size() > 3);
    QCOMPARE(uint8_t(first[2]), uint8_t(0));
    QCOMPARE(uint8_t(first[3]), uint8_t(215));
    QCOMPARE(ask(carol, QStringLiteral("at+port1=1")), refusal);
    QCOMPARE(outputs(ask(carol, QStringLiteral("at+state?"))), 0);
    QCOMPARE(commands.NewCommands(), (QStringList { "at+state?", "at+state?" }));
    QCOMPARE(outputs(ask(bob, QStringLiteral("at+port3=1"))), 0x08);
    QCOMPARE(commands.NewCommands(), QStringList { "at+port3=1" });

    // carol to "sterowanie", bob added as "podgląd", in the window while it serves.
    WithDialog([&f] { f.AccessSetup->trigger(); },
        [](QWidget& dialog) {
            auto* w = qobject_cast<TFrAccess*>(&dialog);
            QVERIFY(w);
            QCOMPARE(Shown(*w), (QList<QStringList> { { "carol@localhost", "podgląd" } }));
            Select(*w, QStringLiteral("carol@localhost"));
            QTest::mouseClick(w->BtnRight, Qt::LeftButton);
            w->EdJID->setText(QStringLiteral("bob@localhost"));
            QTest::mouseClick(w->BtnAdd, Qt::LeftButton);
            QCOMPARE(Shown(*w),
                (QList<QStringList> {
                    { "bob@localhost", "podgląd" }, { "carol@localhost", "sterowanie" } }));
        });
    QCOMPARE(outputs(ask(carol, QStringLiteral("at+port1=1"))), 0x0A);
    QCOMPARE(ask(bob, QStringLiteral("at+port3=0")), refusal);
    QCOMPARE(outputs(ask(bob, QStringLiteral("at+state?"))), 0x0A);
    QCOMPARE(commands.NewCommands(), (QStringList { "at+port1=1", "at+state?" }));

    // The refusals and the switches, each with the full JID, in order.
    const QStringList lines
        = QString::fromUtf8(ReadFile(QStringLiteral("audit.log"))).split(u'\n', Qt::SkipEmptyParts);
    const QStringList ends { " carol@localhost/Klient/test refused at+port1=1",
        " bob@localhost/Klient/test done at+port3=1",
        " carol@localhost/Klient/test done at+port1=1",
        " bob@localhost/Klient/test refused at+port3=0" };
    QCOMPARE(lines.size(), ends.size());
    for (int i = 0; i < lines.size(); ++i)
        QVERIFY2(lines[i].endsWith(ends[i]), qPrintable(lines[i]));
    QCOMPARE(boxes.Records().size(), 2);
    f.close();
}

bool TestAccessWindow::StartServing()
{
    m_serving = std::make_unique<Serving>();
    Serving& s = *m_serving;
    if (!s.sim.Start(QStringList { QStringLiteral("--frozen") } + s.commands.Args()))
        return false;
    WriteFile(QStringLiteral("configport.ini"),
        "[Serial]\r\nPort=" + s.sim.Path().toLocal8Bit() + "\r\n");
    WriteFile(kConfig,
        "[XMPP]\r\nusername=alice\r\nserver=localhost\r\nport=" + QByteArray::number(m_server.port)
            + "\r\ntrusted_cert=" + m_server.fingerprint.toLatin1()
            + "\r\n[Access]\r\ncarol@localhost=view\r\n");
    s.boxes.Answer(MbAnswer::Yes);
    s.boxes.Answer(MbAnswer::Yes);
    s.app = std::make_unique<App>();
    TForm1& f = *s.app->form;
    s.app->client.Password = QStringLiteral("alice-secret");
    f.SerialMode->trigger();
    emit f.PlServer->Click();
    if (!QTest::qWaitFor(
            [&f] { return f.PlXMPP->Caption() == QStringLiteral("Połączony"); }, kWait))
        return false;
    s.view = std::make_unique<Session>(
        m_server.port, QStringLiteral("carol"), QStringLiteral("phone"));
    s.control
        = std::make_unique<Session>(m_server.port, QStringLiteral("bob"), QStringLiteral("phone"));
    for (Session* contact : { s.view.get(), s.control.get() }) {
        if (!contact->LogIn(m_server.fingerprint))
            return false;
        contact->xmpp.SendPresenceTo(
            QStringLiteral("subscribe"), QStringLiteral("alice@localhost"), QString());
        if (!QTest::qWaitFor(
                [&] { return s.app->client.InRoster(BareJid(contact->xmpp.Jid)); }, kWait))
            return false;
    }
    s.commands.NewCommands();
    return true;
}

void TestAccessWindow::hostileBodiesThroughTheWindow_data()
{
    QTest::addColumn<bool>("control");
    QTest::addColumn<QString>("body");
    QTest::addColumn<QStringList>("board");
    // A state frame is given by its outputs byte.
    QTest::addColumn<QStringList>("replies");
    QTest::addColumn<QString>("audit");
    const QString one = QStringLiteral("Kivotec: jedno polecenie w wiadomości, bez nowej linii i "
                                       "innych znaków sterujących; nie trafiło do płytki.");
    QTest::newRow("view: state in capitals") << false << "AT+STATE?" << QStringList { "at+state?" }
                                             << QStringList { "outputs 0" } << QString();
    QTest::newRow("view: port after state, glued")
        << false << "at+state?at+port3=1" << QStringList() << QStringList { one }
        << "carol@localhost/phone refused at+state?at+port3=1";
    QTest::newRow("view: port after state=")
        << false << "at+state=at+port1=1" << QStringList() << QStringList { one }
        << "carol@localhost/phone refused at+state=at+port1=1";
    QTest::newRow("view: port as a log name")
        << false << "at+log1h=at+port1=1" << QStringList() << QStringList { one }
        << "carol@localhost/phone refused at+log1h=at+port1=1";
    QTest::newRow("control: port from a phone")
        << true << "At+port1=1" << QStringList { "at+port1=1" } << QStringList { "outputs 2" }
        << "bob@localhost/phone done at+port1=1";
    QTest::newRow("control: second port on the next line")
        << true << "at+port1=0\nat+port3=1" << QStringList() << QStringList { one }
        << "bob@localhost/phone refused at+port1=0\\nat+port3=1";
    QTest::newRow("control: our own kind of reply")
        << true << "Kivotec: at+port3=1" << QStringList() << QStringList() << QString();
}

// The window's server mode runs the same core as kivotec-serve: a few of its rows, each ended
// by a version query whose answer comes after any reply to the body.
void TestAccessWindow::hostileBodiesThroughTheWindow()
{
    QFETCH(bool, control);
    QFETCH(QString, body);
    QFETCH(QStringList, board);
    QFETCH(QStringList, replies);
    QFETCH(QString, audit);
    if (!m_serving)
        QVERIFY(StartServing());
    Serving& s = *m_serving;
    Session& contact = control ? *s.control : *s.view;
    const QString server = s.app->client.Jid;
    const int messages = contact.Count(QStringLiteral("message"));
    const int answers = contact.Count(QStringLiteral("iq_query_result"));
    const qsizetype auditBefore
        = QString::fromUtf8(ReadFile(QStringLiteral("audit.log"))).count(u'\n');
    contact.xmpp.SendMessageTo(server, QString(), body, QStringLiteral("chat"));
    contact.xmpp.SendQuery(
        server, QStringLiteral("jabber:iq:version"), QStringLiteral("get"), QString());
    QVERIFY(QTest::qWaitFor(
        [&] { return contact.Count(QStringLiteral("iq_query_result")) > answers; }, kWait));
    QStringList got;
    for (const TPL& m : contact.All(QStringLiteral("message")).mid(messages)) {
        const QByteArray frame = Base64Decode(m.body);
        got << (frame.size() > 3 && uint8_t(frame[0]) == frame.size() - 2
                ? QStringLiteral("outputs %1").arg(uint8_t(frame[2]))
                : m.body);
    }
    QCOMPARE(got, replies);
    QCOMPARE(s.commands.NewCommands(), board);
    const QStringList lines = QString::fromUtf8(ReadFile(QStringLiteral("audit.log")))
                                  .split(u'\n', Qt::SkipEmptyParts)
                                  .mid(auditBefore);
    QCOMPARE(lines.size(), audit.isEmpty() ? 0 : 1);
    if (!audit.isEmpty())
        QVERIFY2(lines[0].endsWith(QLatin1Char(' ') + audit), qPrintable(lines[0]));
    // Nobody is asked anything but the subscription questions (none when an earlier case of
    // this server has approved the two already).
    for (const MessageBoxRecord& box : s.boxes.Records())
        QCOMPARE(box.caption, QStringLiteral("Potwierdź"));
}

QTEST_MAIN(TestAccessWindow)
#include "tst_access_window.moc"
