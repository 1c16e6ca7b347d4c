// SPDX-License-Identifier: GPL-3.0-or-later
// The dashboard travels with the board, against a real Prosody: kivotec-serve and the serving
// window (in a process of its own) each hand their demo dashboard to a client window that has
// none, which then shows the board's names and units; "Pobierz pulpit z agenta" asks before it
// replaces the client's own; a server without a stored dashboard says so. A hostile agent (a
// slixmpp peer) answers with oversized, malformed and out-of-range layouts: each is refused in
// words, nothing is written and the other sets stay byte for byte. The agent's PC renamed: the
// dashboard fetched before is found under the agent's bare JID, port and channel.
#include "layout/agent_set.h"
#include "platform/ini_file.h"
#include "platform/widgets/message_box.h"
#include "platform/widgets/tpanel.h"
#include "tests/support/app_fixture.h"
#include "tests/support/serial_fixture.h"
#include "tests/support/serve_fixture.h"
#include "tests/support/xmpp_fixture.h"

#include <QDir>
#include <QLabel>
#include <QMenu>
#include <QProcess>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <memory>

using namespace xmpptest;

namespace {

// The frozen board's frame (tools/board-sim): input 0 on, six gauges from byte 2.
const QString kFrameHex = QStringLiteral("0100d7c0c441f5834cc09dc3ffff");

QByteArray Account(const QString& user, const Server& server)
{
    return "[XMPP]\r\nusername=" + user.toLatin1()
        + "\r\nserver=localhost\r\nport=" + QByteArray::number(server.port)
        + "\r\ntrusted_cert=" + server.fingerprint.toLatin1() + "\r\n";
}

QString GaugeLabel(const TForm1& f, const QString& body, const char* part)
{
    const auto* label = f.findChild<QLabel*>(body + QLatin1String(part));
    return label ? label->text() : QStringLiteral("(none)");
}

QString PanelCaption(const TForm1& f, const QString& body)
{
    const auto* panel = f.findChild<TPanel*>(body);
    return panel ? panel->Caption() : QStringLiteral("(none)");
}

QString Words(const TForm1& f) { return f.LbRemoteState->toolTip(); }

// bob's window, its agent chosen in the roster window as a user chooses it. The window reads
// its account as it opens: WriteClientAccount comes before it.
void WriteClientAccount(const Server& server)
{
    WriteFile(QStringLiteral("Konfiguracja.ini"), Account(QStringLiteral("bob"), server));
}

void StartClient(App& b, const QString& agent)
{
    b.client.Password = QStringLiteral("bob-secret");
    ChooseWhenListed(b, agent);
    b.form->XMPPMode->trigger();
}

void FetchFromMenu(TForm1& f)
{
    emit f.MnDashboard->aboutToShow();
    QVERIFY(f.MnFetchDashboard->isVisible());
    QVERIFY(f.MnFetchDashboard->isEnabled());
    f.MnFetchDashboard->trigger();
}

// The demo dashboard as the client shows it: what scripts/demo's files name.
void ShowsTheDemo(const TForm1& f)
{
    QCOMPARE(f.PageControl2->count(), 2);
    QCOMPARE(f.PageControl2->tabText(0), QStringLiteral("Wejścia i wyjścia"));
    QCOMPARE(f.PageControl2->tabText(1), QStringLiteral("Pomiary"));
    QCOMPARE(PanelCaption(f, QStringLiteral("page0_Gbx0_IN0")), QStringLiteral("Drzwi"));
    QCOMPARE(PanelCaption(f, QStringLiteral("page0_Gbx1_OUT2")), QStringLiteral("Pompa"));
    QCOMPARE(GaugeLabel(f, QStringLiteral("page1_Gbx0_GAUGE4"), "_NAME"), QStringLiteral("Kocioł"));
    QCOMPARE(
        GaugeLabel(f, QStringLiteral("page1_Gbx0_GAUGE1"), "_NAME"), QStringLiteral("Wilgotność"));
}

}

class TestAgentDashboard : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void servingPCHandsItsDashboard_data();
    void servingPCHandsItsDashboard();
    void serverWithoutDashboardSaysSo();
    void hostileAgentIsRefused();
    void renamedPCKeepsTheDashboard();

private:
    Server m_server;
    std::unique_ptr<WorkFolder> m_dir;
};

void TestAgentDashboard::initTestCase()
{
    QVERIFY2(m_server.StartKind(QStringLiteral("prosody"), QStringLiteral("tls")),
        qPrintable(m_server.error));
    QVERIFY(Subscribe(m_server, QStringLiteral("bob"), QStringLiteral("alice")));
}

void TestAgentDashboard::init() { m_dir = std::make_unique<WorkFolder>(); }

void TestAgentDashboard::cleanup() { m_dir.reset(); }

void TestAgentDashboard::servingPCHandsItsDashboard_data()
{
    QTest::addColumn<bool>("window");
    QTest::newRow("kivotec-serve") << false;
    QTest::newRow("the serving window") << true;
}

void TestAgentDashboard::servingPCHandsItsDashboard()
{
    QFETCH(bool, window);
    // The serving PC's folder: the demo dashboard for its board.
    QTemporaryDir home;
    ServeHome served;
    QProcess servingWindow;
    BoardSimProcess sim;
    QString agent;
    if (!window) {
        QVERIFY(MakeDemoFolder(served.home.path(), served.File(QStringLiteral("board"))));
        QString error;
        QVERIFY2(
            served.Start(m_server, "bob@localhost=view\r\n", { QStringLiteral("--frozen") }, error),
            qPrintable(error));
        agent
            = served.serve.log.section(QStringLiteral("zalogowano jako "), 1).section(u'\n', 0, 0);
    } else {
        QVERIFY2(sim.Start({ QStringLiteral("--frozen") }), qPrintable(sim.Error()));
        QVERIFY(MakeDemoFolder(home.path(), sim.Path()));
        QFile config(home.filePath(QStringLiteral("Konfiguracja.ini")));
        QVERIFY(config.open(QIODevice::WriteOnly));
        config.write(Account(QStringLiteral("alice"), m_server));
        config.close();
        servingWindow.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        servingWindow.start(QStringLiteral(KIVOTEC_SERVE_BOARD), { home.path() });
        QByteArray said;
        QTRY_VERIFY_WITH_TIMEOUT((said += servingWindow.readAllStandardOutput()).contains('\n')
                || servingWindow.state() == QProcess::NotRunning,
            kWait * 2);
        QVERIFY2(said.startsWith("ready "), said.constData());
        agent = QString::fromUtf8(said.mid(6).trimmed());
    }
    QVERIFY2(agent.startsWith(QStringLiteral("alice@localhost/Serwer/")), qPrintable(agent));
    const QString stable = AgentStableSet(agent);
    QVERIFY(!stable.isEmpty());

    // The client has no dashboard for it: choosing the agent is all it takes.
    MessageBoxRecorder boxes;
    WriteClientAccount(m_server);
    App b;
    TForm1& f = *b.form;
    StartClient(b, agent);
    QTRY_COMPARE_WITH_TIMEOUT(Words(f),
        QStringLiteral("Pulpit pobrany od agenta alice@localhost (stron: 2)."), kWait * 2);
    QCOMPARE(f.PlRemoteJID->Caption(), agent);
    ShowsTheDemo(f);
    // The board's frame fills it, with the gauges' units.
    QTRY_VERIFY_WITH_TIMEOUT(
        !f.findChild<TPanel*>(QStringLiteral("page0_Gbx0_IN0"))->ParentColor(), kWait);
    QTRY_COMPARE_WITH_TIMEOUT(
        GaugeLabel(f, QStringLiteral("page1_Gbx0_GAUGE0"), "_UNIT"), QStringLiteral("°C"), kWait);
    QCOMPARE(GaugeLabel(f, QStringLiteral("page1_Gbx0_GAUGE0"), "_VALUE").trimmed(),
        QStringLiteral("21.5"));
    QCOMPARE(GaugeLabel(f, QStringLiteral("page1_Gbx0_GAUGE2"), "_UNIT"), QStringLiteral("hPa"));
    QCOMPARE(b.dashboard.SetName, stable);
    QVERIFY(SetStored(IniFile(QStringLiteral("Cards.ini")).Read(), stable));
    QVERIFY2(boxes.Records().isEmpty(), qPrintable(boxes.Texts().join(u'|')));

    // The client's own change, then the menu: asked first; "Nie" leaves it.
    IniFile(QStringLiteral("Cards.ini"))
        .WriteString(
            stable + QStringLiteral("/page0"), QStringLiteral("name"), QStringLiteral("Moje"));
    const QByteArray cards = ReadFile(QStringLiteral("Cards.ini"));
    const QByteArray panels = ReadFile(QStringLiteral("Panels.ini"));
    boxes.Answer(MbAnswer::No);
    FetchFromMenu(f);
    QCOMPARE(boxes.Records().size(), 1);
    QCOMPARE(boxes.Records().first().caption, QStringLiteral("Potwierdź"));
    QCOMPARE(boxes.Records().first().text,
        QStringLiteral(
            "Zastąpić pulpit tej płytki pulpitem, który przechowuje agent "
            "alice@localhost?\nStrony zbudowane tutaj dla tej płytki zostaną usunięte."));
    QCOMPARE(ReadFile(QStringLiteral("Cards.ini")), cards);
    QCOMPARE(ReadFile(QStringLiteral("Panels.ini")), panels);
    QVERIFY(f.Timer1->isActive());

    // "Tak": the agent's dashboard again, in place of the client's change.
    boxes.Answer(MbAnswer::Yes);
    FetchFromMenu(f);
    QCOMPARE(boxes.Records().size(), 2);
    QCOMPARE(Words(f), QStringLiteral("Pulpit pobrany od agenta alice@localhost (stron: 2)."));
    QCOMPARE(IniFile(QStringLiteral("Cards.ini"))
                 .ReadString(stable + QStringLiteral("/page0"), QStringLiteral("name"), QString()),
        QStringLiteral("Wejścia i wyjścia"));
    ShowsTheDemo(f);
    QVERIFY(f.Timer1->isActive());
    if (!window) {
        // Asked twice: the "Nie" sent nothing.
        QCOMPARE(
            served.serve.log.count(QStringLiteral("info: odpowiedź (pulpit) dla bob@localhost/")),
            2);
        // Nothing of it went to the board.
        QVERIFY(!served.commands.NewCommands().join(u'|').contains(QStringLiteral("pulpit")));
    }
    QCOMPARE(boxes.Records().size(), 2);
    f.MnDisconnect->trigger();
    QTRY_VERIFY_WITH_TIMEOUT(!f.XMPPMode->isChecked(), kWait);
    servingWindow.terminate();
    servingWindow.waitForFinished(kWait);
}

void TestAgentDashboard::serverWithoutDashboardSaysSo()
{
    ServeHome served;
    QString error;
    QVERIFY2(
        served.Start(m_server, "bob@localhost=view\r\n", { QStringLiteral("--frozen") }, error),
        qPrintable(error));
    const QString agent
        = served.serve.log.section(QStringLiteral("zalogowano jako "), 1).section(u'\n', 0, 0);
    MessageBoxRecorder boxes;
    WriteClientAccount(m_server);
    App b;
    TForm1& f = *b.form;
    StartClient(b, agent);
    QTRY_COMPARE_WITH_TIMEOUT(Words(f),
        QStringLiteral(
            "Agent alice@localhost nie ma zapisanego pulpitu swojej płytki; strony można "
            "dodać tutaj przyciskiem +."),
        kWait * 2);
    QVERIFY(!QFile::exists(QStringLiteral("Cards.ini")));
    QVERIFY(!QFile::exists(QStringLiteral("Panels.ini")));
    // An empty set is built: "+" adds its first page.
    QCOMPARE(f.PageControl2->count(), 0);
    QVERIFY(f.BtnAddPage->isEnabled());
    QVERIFY(served.serve.log.contains(QStringLiteral("info: odpowiedź (brak pulpitu) dla bob@")));
    // Asked from the menu, it is said in a box as well.
    FetchFromMenu(f);
    QCOMPARE(boxes.Texts(), QStringList { Words(f) });
    QCOMPARE(boxes.Records().first().caption, QStringLiteral("Pulpit agenta"));
}

// The client's files hold other sets; each answer below is refused whole.
void TestAgentDashboard::hostileAgentIsRefused()
{
    const QByteArray cards = "[ttyUSB0/C000]\r\nCNT=1\r\n[ttyUSB0/C000/page0]\r\nname=Moja\r\n"
                             "[carol@localhost/ttyS1/C000]\r\nCNT=1\r\n";
    const QByteArray panels = "[ttyUSB0/C000/page0_Gbx0]\r\nCNT=3\r\n";
    WriteFile(QStringLiteral("Cards.ini"), cards);
    WriteFile(QStringLiteral("Panels.ini"), panels);
    QTemporaryDir folder;
    LayoutAgent agent(folder.path());
    const QString ports = QStringLiteral(
        "Kivotec: pulpit\n[pulpit]\nCNT=1\n[pulpit/page0]\nname=Porty\nGbxCnt=1\nGbxAddr0=0\n"
        "GbxType0=0\n[pulpit/page0_Gbx0]\nCNT=1\npage0_Gbx0_IN0_name=Drzwi\n");
    QVERIFY(agent.Answer(QStringLiteral("Kivotec: pulpit\n[pulpit]\nCNT=9").toUtf8()));
    QVERIFY(agent.Start(m_server.port, QStringLiteral("Serwer/obcy/ttyS9/C000"), kFrameHex));
    MessageBoxRecorder boxes;
    WriteClientAccount(m_server);
    App b;
    TForm1& f = *b.form;
    StartClient(b, agent.Jid());
    const QString refused = QStringLiteral("Pulpit od agenta alice@localhost odrzucony: %1. Nic "
                                           "nie zapisano.");
    QTRY_COMPARE_WITH_TIMEOUT(
        Words(f), refused.arg(QStringLiteral("[pulpit] CNT=9: poza zakresem 1..7")), kWait * 2);
    QCOMPARE(boxes.Records().size(), 1);
    QCOMPARE(boxes.Records().first().caption, QStringLiteral("Nieprawidłowe dane"));

    struct Row
    {
        const char* name;
        QString answer;
        QString words;
    };
    const QString silent
        = QStringLiteral("Agent alice@localhost nie odpowiedział na prośbę o pulpit "
                         "(starsza wersja programu albo brak połączenia).");
    const std::vector<Row> rows {
        { "over 64 KiB",
            QString(ports).replace(QStringLiteral("=Drzwi"), u'=' + QString(70000, u'd')),
            refused.arg(QStringLiteral("pulpit większy niż 64 KiB")) },
        // Skipped by the reader (over 256 KiB): no answer at all within the request's 3 s.
        { "over the stanza limit", ports + QString(300 * 1024, u'x'), silent },
        // Not a server's words: a late reply to something else, never taken for the answer.
        { "no header", ports.sliced(16), silent },
        { "an older server's help",
            QStringLiteral(
                "Kivotec: można zapytać o:\nstan – stan płytki słowami\npomoc – ta lista"),
            QStringLiteral(
                "Agent alice@localhost nie przysłał pulpitu, odpowiedział: można zapytać "
                "o:") },
        { "a line of neither",
            QString(ports).replace(QStringLiteral("CNT=1\n[pulpit/page0]"),
                QStringLiteral("CNT=1\nhej\n[pulpit/page0]")),
            refused.arg(QStringLiteral("wiersz 3 nie jest ani sekcją, ani kluczem=wartością")) },
        { "a control character",
            QString(ports).replace(QStringLiteral("Porty"), QStringLiteral("Po\trty")),
            refused.arg(QStringLiteral("wiersz 4 zawiera znak sterujący")) },
        { "nine ports",
            QString(ports).replace(QStringLiteral("Gbx0]\nCNT=1"), QStringLiteral("Gbx0]\nCNT=9")),
            refused.arg(QStringLiteral("[pulpit/page0_Gbx0] CNT=9: poza zakresem 0..8")) },
        { "address 40",
            QString(ports).replace(QStringLiteral("GbxAddr0=0"), QStringLiteral("GbxAddr0=40")),
            refused.arg(QStringLiteral("[pulpit/page0] GbxAddr0=40: poza zakresem 0..32")) },
        { "another set's section", ports + QStringLiteral("[ttyUSB0/C000/page0]\nname=Obca\n"),
            refused.arg(QStringLiteral("nieznana sekcja [ttyUSB0/C000/page0]")) },
        { "a key the layout lacks", ports + QStringLiteral("page0_Gbx0_IN0_script=rm\n"),
            refused.arg(
                QStringLiteral("[pulpit/page0_Gbx0] nieznany klucz page0_Gbx0_IN0_script")) },
    };
    for (const Row& row : rows) {
        boxes.Clear();
        QVERIFY2(agent.Answer(row.answer.toUtf8()), row.name);
        FetchFromMenu(f);
        QVERIFY2(
            Words(f) == row.words, qPrintable(QString::fromLatin1(row.name) + u':' + Words(f)));
        QVERIFY2(boxes.Texts() == QStringList { row.words }, row.name);
        QVERIFY2(ReadFile(QStringLiteral("Cards.ini")) == cards, row.name);
        QVERIFY2(ReadFile(QStringLiteral("Panels.ini")) == panels, row.name);
        QVERIFY2(f.PageControl2->count() == 0, row.name);
    }

    // The same path takes a good one: the agent's set is added, the others stay as they were.
    boxes.Clear();
    QVERIFY(agent.Answer(ports.toUtf8()));
    FetchFromMenu(f);
    QCOMPARE(Words(f), QStringLiteral("Pulpit pobrany od agenta alice@localhost (stron: 1)."));
    QVERIFY2(boxes.Records().isEmpty(), qPrintable(boxes.Texts().join(u'|')));
    QVERIFY(ReadFile(QStringLiteral("Cards.ini")).startsWith(cards));
    QVERIFY(ReadFile(QStringLiteral("Panels.ini")).startsWith(panels));
    QCOMPARE(f.PageControl2->count(), 1);
    QCOMPARE(PanelCaption(f, QStringLiteral("page0_Gbx0_IN0")), QStringLiteral("Drzwi"));
    // Nothing of it reached the agent as a command: only requests and polls.
    for (const QString& body : agent.Received())
        QVERIFY2(body == QStringLiteral("kivotec:pulpit") || body == QStringLiteral("at+state?")
                || body == QStringLiteral("at+itworks?"),
            qPrintable(body));
}

// The serving PC gets another name: its full JID changes, its board's port and channel do not.
void TestAgentDashboard::renamedPCKeepsTheDashboard()
{
    QTemporaryDir before;
    QTemporaryDir after;
    auto agent = std::make_unique<LayoutAgent>(before.path());
    QVERIFY(agent->Answer("Kivotec: pulpit\n[pulpit]\nCNT=1\n[pulpit/page0]\nname=Porty\n"
                          "GbxCnt=1\nGbxType0=0\n[pulpit/page0_Gbx0]\nCNT=8\n"));
    QVERIFY(agent->Start(m_server.port, QStringLiteral("Serwer/stary/ttyS9/C000"), kFrameHex));
    MessageBoxRecorder boxes;
    WriteClientAccount(m_server);
    App b;
    TForm1& f = *b.form;
    StartClient(b, agent->Jid());
    QTRY_COMPARE_WITH_TIMEOUT(Words(f),
        QStringLiteral("Pulpit pobrany od agenta alice@localhost (stron: 1)."), kWait * 2);
    QCOMPARE(b.dashboard.SetName, QStringLiteral("alice@localhost/ttyS9/C000"));

    // The PC goes, and comes back under its new name.
    agent.reset();
    QTRY_VERIFY_WITH_TIMEOUT(
        Words(f).startsWith(QStringLiteral("Agent alice@localhost przestał udostępniać płytkę")),
        kWait);
    LayoutAgent renamed(after.path());
    QVERIFY(renamed.Start(m_server.port, QStringLiteral("Serwer/nowy/ttyS9/C000"), kFrameHex));
    ChooseWhenListed(b, renamed.Jid());
    emit f.PlRemoteJID->Click();
    QCOMPARE(f.PlRemoteJID->Caption(), renamed.Jid());
    QCOMPARE(b.dashboard.SetName, QStringLiteral("alice@localhost/ttyS9/C000"));
    QCOMPARE(f.PageControl2->count(), 1);
    QCOMPARE(f.PageControl2->tabText(0), QStringLiteral("Porty"));
    // Polled at once, and never asked for its dashboard: a request would have come first.
    QTRY_VERIFY_WITH_TIMEOUT(!renamed.Received().isEmpty(), kWait);
    QTRY_VERIFY_WITH_TIMEOUT(
        !f.findChild<TPanel*>(QStringLiteral("page0_Gbx0_IN0"))->ParentColor(), kWait);
    QVERIFY(!renamed.Received().contains(QStringLiteral("kivotec:pulpit")));
    QVERIFY(renamed.Received().contains(QStringLiteral("at+state?")));
    QVERIFY2(boxes.Records().isEmpty(), qPrintable(boxes.Texts().join(u'|')));
}

QTEST_MAIN(TestAgentDashboard)
#include "tst_agent_dashboard.moc"
