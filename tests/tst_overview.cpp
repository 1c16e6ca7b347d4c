// SPDX-License-Identifier: GPL-3.0-or-later
// "Przegląd płytek" in the real main window, offscreen, against a real Prosody: two kivotec-serve
// on board-sims of their own and slixmpp agents that answer slowly, never, or go away. The list
// and its values; a silent agent delays no other's row, also while the main window's own poll
// waits for it; an offline agent is never asked; a double-click drives the agent in the main
// window, the roster window never opened; alarms and boards that stop answering reach a
// notification service on a session bus of the test's own, once per change, and the tray icon.
#include "overview/tfroverview.h"
#include "platform/ini_file.h"
#include "platform/widgets/desktop_notice.h"
#include "platform/widgets/message_box.h"
#include "platform/widgets/tpanel.h"
#include "tests/support/app_fixture.h"
#include "tests/support/serve_fixture.h"
#include "tests/support/session_bus.h"
#include "tests/support/xmpp_fixture.h"

#include <QGuiApplication>
#include <QImage>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QSystemTrayIcon>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>

using namespace xmpptest;

namespace {

// Short, so that three unanswered requests (each given the real 3 s) come round soon.
constexpr int kPeriodMs = 1000;

// By the clock: while the window waits for an agent, one turn of a QTRY loop takes 3 s.
#define WAIT_FOR(condition)                                                                        \
    QVERIFY2(QTest::qWaitFor([&] { return bool(condition); }, kWait), #condition)

QByteArray Settings(const QString& user, const Server& server)
{
    return "[XMPP]\r\nusername=" + user.toLatin1()
        + "\r\nserver=localhost\r\nport=" + QByteArray::number(server.port)
        + "\r\ntrusted_cert=" + server.fingerprint.toLatin1() + "\r\n";
}

// One page of one box for set: its Cards.ini and Panels.ini sections, keys as the window writes
// them ("GAUGE0_name=..." become "page0_Gbx0_GAUGE0_name=...").
QByteArray Cards(const QString& set, const QString& page, const QList<QPair<int, int>>& boxes)
{
    const QByteArray s = set.toUtf8();
    QByteArray text = "[" + s + "]\r\nCNT=1\r\n[" + s + "/page0]\r\nname=" + page.toUtf8()
        + "\r\nGbxCnt=" + QByteArray::number(boxes.size()) + "\r\n";
    for (int k = 0; k < boxes.size(); ++k)
        text += "GbxAddr" + QByteArray::number(k) + "=" + QByteArray::number(boxes[k].first)
            + "\r\nGbxType" + QByteArray::number(k) + "=" + QByteArray::number(boxes[k].second)
            + "\r\n";
    return text;
}

QByteArray Panels(const QString& set, int box, int count, const QByteArray& keys)
{
    const QByteArray prefix = "page0_Gbx" + QByteArray::number(box) + "_";
    QByteArray text = "[" + set.toUtf8() + "/page0_Gbx" + QByteArray::number(box)
        + "]\r\nCNT=" + QByteArray::number(count) + "\r\n";
    for (const QByteArray& line : keys.split('\n')) {
        if (!line.isEmpty())
            text += prefix + line + "\r\n";
    }
    return text;
}

// kivotec-serve for user on a board-sim of its own: frozen values, each answer a byte a
// millisecond, as a 9600-baud line carries it.
bool StartBoard(
    ServeHome& board, const Server& server, const QString& user, const QByteArray& access)
{
    board.user = user;
    QString error;
    if (board.Start(server, access, { "--frozen", "--pieces", "16", "--gap", "1" }, error))
        return true;
    qWarning("%s: %s", qPrintable(user), qPrintable(error));
    return false;
}

bool Busy()
{
    const QCursor* c = QGuiApplication::overrideCursor();
    return c && c->shape() == Qt::WaitCursor;
}

// Pixels of exactly that colour inside the cell, as the list draws it now.
int PixelsOf(QTableWidget& list, int row, int column, const QColor& color)
{
    const QImage shot = list.viewport()->grab().toImage();
    const QRect cell = list.visualRect(list.model()->index(row, column));
    int n = 0;
    for (int y = cell.top(); y <= cell.bottom(); ++y)
        for (int x = cell.left(); x <= cell.right(); ++x)
            n += shot.pixelColor(x, y) == color;
    return n;
}

QColor TrayColor(TFrOverview& o)
{
    return o.TrayIcon->icon().pixmap(16, 16).toImage().pixelColor(8, 8);
}

// What the watch heard of each board: a frame counted each time the last frame's time moved.
struct Heard : QObject
{
    BoardWatch* watch;
    QMap<QString, int> frames;
    QMap<QString, QDateTime> last;
    QStringList asked;
    std::function<void(const QString& jid)> onFrame;

    explicit Heard(BoardWatch* w)
        : watch(w)
    {
        connect(w, &BoardWatch::BoardChanged, this, [this](const QString& jid) {
            const TBoard* b = watch->Find(jid);
            if (b && b->lastFrame.isValid() && b->lastFrame != last.value(jid)) {
                last[jid] = b->lastFrame;
                ++frames[jid];
                if (onFrame)
                    onFrame(jid);
            }
        });
        connect(w, &BoardWatch::Asked, this, [this](const QString& jid) { asked << jid; });
    }
};

}

class TestOverview : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();

    void listAndValues();
    void silentAgentDelaysNoOther();
    void doubleClickDrives();
    void offlineAgentNeverAsked();
    void alarmsReachTheUser();

private:
    // Logging in as user with the overview open (before the login, so that the roster window
    // never has to), polling every kPeriodMs; nothing has been read from the server yet.
    std::unique_ptr<App> OpenOverview(const QString& user);
    bool LoggedIn(App& app);
    TFrOverview& Overview(App& app) { return *app.form->FrOverview; }
    QString Text(App& app, const QString& jid, int column);

    Server m_server;
    PrivateSessionBus m_bus;
    NotificationRecorder m_recorder;
    std::unique_ptr<WorkFolder> m_folder;
    ServeHome m_boiler;
    ServeHome m_garage;
    ServeHome m_furnace;
    BoardAgents m_agents;
    MessageBoxRecorder m_boxes;
    std::unique_ptr<App> m_olga;
    int m_rosterShown = 0;
};

void TestOverview::initTestCase()
{
    // Before anything looks for the session bus (the tray icon does).
    QVERIFY(m_bus.Start());
    QVERIFY(m_recorder.Start());
    QVERIFY2(m_server.Start(ServerScript(QStringLiteral("prosody")), QStringLiteral("tls")),
        qPrintable(m_server.error));
    QVERIFY(RegisterAccounts(m_server,
        { "olga", "nina", "boiler", "garage", "furnace", "slow", "silent", "gone", "attic",
            "alarm" }));
    QVERIFY(StartBoard(m_boiler, m_server, "boiler", "olga@localhost=view\r\n"));
    QVERIFY(StartBoard(m_garage, m_server, "garage", "olga@localhost=view\r\n"));
    QVERIFY(StartBoard(m_furnace, m_server, "furnace", "nina@localhost=view\r\n"));
    QVERIFY(m_agents.Start(
        m_server.port, { "slow=0100D780", "silent=0100", "gone=0100", "alarm=3200" }));
    m_agents.Command("delay slow 1500");
    m_agents.Command("silent silent");
    // attic is on the roster and has never logged in.
    QVERIFY(AddAgents(m_server, "olga", { "boiler", "garage", "slow", "silent", "gone", "attic" },
        { "boiler", "garage", "slow", "silent", "gone" }));
    QVERIFY(AddAgents(m_server, "nina", { "furnace", "alarm" }, { "furnace", "alarm" }));

    m_folder = std::make_unique<WorkFolder>();
    const QString boiler = m_boiler.LoggedInJid();
    const QString garage = m_garage.LoggedInJid();
    const QString furnace = m_furnace.LoggedInJid();
    // slow's dashboard as fetched from the agent: under its bare JID, port and channel, which
    // outlive the serving PC's name.
    const QString slow = QStringLiteral("slow@localhost/slow/C000");
    const QString alarm = BoardAgents::Jid("alarm");
    // The frozen board-sim's frame: inputs 0x01, outputs 0x00, then 21.5, 45.2, 1013, 76, 92.5
    // and no value.
    WriteFile("Cards.ini",
        Cards(boiler, "Kotłownia", { { 2, 2 } }) + Cards(garage, "Garaż", { { 1, 1 }, { 8, 2 } })
            + Cards(slow, "Salon", { { 2, 2 } }) + Cards(furnace, "Piec", { { 10, 2 } })
            + Cards(alarm, "Zbiornik", { { 0, 2 } }));
    WriteFile("Panels.ini",
        Panels(boiler, 0, 6,
            "GAUGE0_name=Temperatura\nGAUGE0_unit=°C\nGAUGE0_div=10\n"
            "GAUGE1_name=Wilgotność\nGAUGE1_unit=%\nGAUGE1_div=10\n"
            "GAUGE2_name=Ciśnienie\nGAUGE2_unit=hPa\n"
            "GAUGE3_name=Poziom\nGAUGE3_unit=cm\nGAUGE3_warn_val=70\nGAUGE3_warn_enb=1\n"
            "GAUGE4_name=Kocioł\nGAUGE4_unit=°C\nGAUGE4_div=10\n"
            "GAUGE5_name=Piwnica\n")
            + Panels(garage, 0, 4,
                "OUT0_name=Brama\nOUT1_name=Światło\nOUT2_name=Zawór\n"
                "OUT2_invert=1\n")
            + Panels(garage, 1, 2,
                "GAUGE0_name=Poziom\nGAUGE0_unit=cm\nGAUGE1_name=Kocioł\nGAUGE1_unit=°C\n"
                "GAUGE1_div=10\n")
            + Panels(slow, 0, 1, "GAUGE0_name=Temperatura\nGAUGE0_unit=°C\nGAUGE0_div=10\n")
            + Panels(furnace, 0, 1,
                "GAUGE0_name=Kocioł\nGAUGE0_unit=°C\nGAUGE0_div=10\nGAUGE0_alarm_val=90\n"
                "GAUGE0_alarm_enb=1\n")
            + Panels(alarm, 0, 1,
                "GAUGE0_name=Zbiornik\nGAUGE0_unit=%\nGAUGE0_alarm_val=80\n"
                "GAUGE0_alarm_enb=1\n"));
    m_olga = OpenOverview("olga");
    QVERIFY(m_olga);
    QVERIFY(LoggedIn(*m_olga));
}

void TestOverview::cleanupTestCase()
{
    if (m_olga)
        m_olga->form->close();
    m_olga.reset();
    m_agents.Command("quit");
    m_server.Stop();
}

std::unique_ptr<App> TestOverview::OpenOverview(const QString& user)
{
    WriteFile("Konfiguracja.ini", Settings(user, m_server));
    auto app = std::make_unique<App>();
    app->client.Password = user + "-secret";
    app->OnRosterShown([this](TFrRoster& w) {
        ++m_rosterShown;
        w.reject();
    });
    TForm1& f = *app->form;
    f.show();
    if (!QTest::qWaitForWindowExposed(&f))
        return nullptr;
    f.XMPPMode->trigger();
    if (!f.MnOverview->isEnabled())
        return nullptr;
    f.MnOverview->trigger();
    if (!f.FrOverview || !f.FrOverview->isVisible())
        return nullptr;
    f.FrOverview->Watch->PeriodMs = kPeriodMs;
    return app;
}

bool TestOverview::LoggedIn(App& app)
{
    TForm1& f = *app.form;
    return QTest::qWaitFor([&f] { return f.PlXMPP->Caption() == "Połączony"; }, kWait);
}

QString TestOverview::Text(App& app, const QString& jid, int column)
{
    TFrOverview& o = Overview(app);
    const int row = o.RowOf(jid);
    return row < 0 ? QStringLiteral("(not listed)") : o.LvBoards->item(row, column)->text();
}

void TestOverview::listAndValues()
{
    App& a = *m_olga;
    TFrOverview& o = Overview(a);
    const QString boiler = m_boiler.LoggedInJid();
    const QString garage = m_garage.LoggedInJid();
    const QString slow = BoardAgents::Jid("slow");
    const QString gone = BoardAgents::Jid("gone");
    WAIT_FOR(o.LvBoards->rowCount() == 6 && !Text(a, boiler, TFrOverview::ColValues).isEmpty()
        && !Text(a, garage, TFrOverview::ColValues).isEmpty()
        && !Text(a, slow, TFrOverview::ColValues).isEmpty()
        && !Text(a, gone, TFrOverview::ColValues).isEmpty());

    struct Row
    {
        QString jid, agent, resource, state, values;
    };
    const QList<Row> rows = {
        { "attic@localhost", "attic@localhost", "", "Niedostępny", "" },
        { boiler, "boiler@localhost", boiler.section('/', 1), "Dostępny",
            "Temperatura 21.5 °C; Wilgotność 45.2 %; Ciśnienie 1013 hPa; Poziom 76 cm; "
            "Kocioł 92.5 °C; Piwnica —" },
        { garage, "garage@localhost", garage.section('/', 1), "Dostępny",
            "Poziom 76 cm; Kocioł 92.5 °C; wł.: Zawór" },
        { gone, "gone@localhost", "Serwer/sim/gone/C000", "Dostępny",
            "brak zapisanego pulpitu tego agenta" },
        { BoardAgents::Jid("silent"), "silent@localhost", "Serwer/sim/silent/C000", "", "" },
        { slow, "slow@localhost", "Serwer/sim/slow/C000", "Dostępny", "Temperatura 21.5 °C" },
    };
    for (int r = 0; r < rows.size(); ++r) {
        const Row& row = rows[r];
        QCOMPARE(o.RowOf(row.jid), r);
        QCOMPARE(Text(a, row.jid, TFrOverview::ColAgent), row.agent);
        QCOMPARE(Text(a, row.jid, TFrOverview::ColResource), row.resource);
        // The silent one is available, until its third request goes unanswered.
        if (!row.state.isEmpty())
            QCOMPARE(Text(a, row.jid, TFrOverview::ColState), row.state);
        QCOMPARE(Text(a, row.jid, TFrOverview::ColValues), row.values);
        const bool framed = !row.values.isEmpty();
        QVERIFY2(QRegularExpression(framed ? "^\\d\\d:\\d\\d:\\d\\d$" : "^—$")
                     .match(Text(a, row.jid, TFrOverview::ColFrame))
                     .hasMatch(),
            qPrintable(Text(a, row.jid, TFrOverview::ColFrame)));
        QVERIFY2(QRegularExpression(framed ? "^\\d+ s$" : "^—$")
                     .match(Text(a, row.jid, TFrOverview::ColAge))
                     .hasMatch(),
            qPrintable(Text(a, row.jid, TFrOverview::ColAge)));
    }
    // boiler's level past its warning is drawn yellow; nothing else is, and nothing is red. Wide
    // enough for the whole line: a narrower list cuts it (its hint holds it whole).
    o.resize(1800, o.height());
    WAIT_FOR(o.LvBoards->columnWidth(TFrOverview::ColValues) > 1000);
    QCOMPARE(o.LvBoards->item(o.RowOf(boiler), TFrOverview::ColValues)->toolTip(),
        Text(a, boiler, TFrOverview::ColValues));
    const QColor yellow(255, 255, 0);
    const QColor red(255, 0, 0);
    QVERIFY(PixelsOf(*o.LvBoards, o.RowOf(boiler), TFrOverview::ColValues, yellow) > 0);
    QCOMPARE(PixelsOf(*o.LvBoards, o.RowOf(garage), TFrOverview::ColValues, yellow), 0);
    QCOMPARE(PixelsOf(*o.LvBoards, o.RowOf(boiler), TFrOverview::ColValues, red), 0);
    QCOMPARE(o.LvBoards->item(o.RowOf(boiler), TFrOverview::ColState)->background().color(),
        QColor(0, 255, 0));
    QCOMPARE(o.Watch->Level(), WatchLevel::Normal);
}

// The silent agent's requests run their 3 s; meanwhile the others' answers come and show. Then
// the main window drives the silent one, its own poll holding the window for each 3 s: the rows
// of the others go on filling all the same.
void TestOverview::silentAgentDelaysNoOther()
{
    App& a = *m_olga;
    TFrOverview& o = Overview(a);
    const QString silent = BoardAgents::Jid("silent");
    const QString slow = BoardAgents::Jid("slow");
    const QString boiler = m_boiler.LoggedInJid();
    Heard heard(o.Watch);
    bool boilerWhileSilent = false;
    bool slowWhileSilent = false;
    bool boilerWhileSlow = false;
    heard.onFrame = [&](const QString& jid) {
        const bool silentOut = o.Watch->Requests.Pending(silent);
        boilerWhileSilent |= jid == boiler && silentOut;
        slowWhileSilent |= jid == slow && silentOut;
        boilerWhileSlow |= jid == boiler && o.Watch->Requests.Pending(slow);
    };
    WAIT_FOR(boilerWhileSilent && slowWhileSilent && boilerWhileSlow);
    WAIT_FOR(Text(a, silent, TFrOverview::ColState) == QStringLiteral("Nie odpowiada"));
    QCOMPARE(Text(a, silent, TFrOverview::ColState), QStringLiteral("Nie odpowiada"));
    QCOMPARE(o.LvBoards->item(o.RowOf(silent), TFrOverview::ColState)->background().color(),
        QColor(255, 255, 0));
    QCOMPARE(Text(a, boiler, TFrOverview::ColState), QStringLiteral("Dostępny"));
    // The slow one was never asked again before it had answered.
    int slowAsked = 0;
    for (const QJsonObject& e : m_agents.Events()) {
        if (e["event"].toString() == "asked" && e["agent"].toString() == "slow") {
            ++slowAsked;
            QCOMPARE(e["outstanding"].toInt(), 1);
        }
    }
    QVERIFY(slowAsked >= 2);

    a.form->ChooseAgent(silent);
    QCOMPARE(a.form->PlRemoteJID->Caption(), silent);
    bool boilerWhileWindowWaits = false;
    heard.onFrame = [&](const QString& jid) { boilerWhileWindowWaits |= jid == boiler && Busy(); };
    WAIT_FOR(boilerWhileWindowWaits);
    // Its answers (none) come from the window's poll; it is asked no more from the list.
    const int askedBefore = int(heard.asked.count(silent));
    const int boilerFrames = heard.frames.value(boiler);
    WAIT_FOR(heard.frames.value(boiler) >= boilerFrames + 3);
    QCOMPARE(int(heard.asked.count(silent)), askedBefore);
    QCOMPARE(Text(a, silent, TFrOverview::ColState), QStringLiteral("Nie odpowiada"));
}

void TestOverview::doubleClickDrives()
{
    App& a = *m_olga;
    TForm1& f = *a.form;
    TFrOverview& o = Overview(a);
    const QString boiler = m_boiler.LoggedInJid();
    const QString garage = m_garage.LoggedInJid();
    auto doubleClick = [&o](int row) {
        const QRect cell = o.LvBoards->visualRect(o.LvBoards->model()->index(row, 0));
        QTest::mouseClick(o.LvBoards->viewport(), Qt::LeftButton, {}, cell.center());
        QTest::mouseDClick(o.LvBoards->viewport(), Qt::LeftButton, {}, cell.center());
    };
    // Not online: nothing to drive.
    const QString before = f.PlRemoteJID->Caption();
    const int boxes = int(m_boxes.Records().size());
    doubleClick(o.RowOf("attic@localhost"));
    WAIT_FOR(int(m_boxes.Records().size()) == boxes + 1);
    QCOMPARE(int(m_boxes.Records().size()), boxes + 1);
    QCOMPARE(
        m_boxes.Records().last().text, QStringLiteral("Ten agent nie jest aktualnie dostępny."));
    QCOMPARE(m_boxes.Records().last().caption, QStringLiteral("Błąd połączenia"));
    QCOMPARE(f.PlRemoteJID->Caption(), before);

    Heard heard(o.Watch);
    doubleClick(o.RowOf(boiler));
    WAIT_FOR(f.PlRemoteJID->Caption() == boiler);
    QCOMPARE(f.PlRemoteJID->Caption(), boiler);
    QCOMPARE(f.PlRemoteJID->Color(), clWhite);
    QVERIFY(f.Timer1->isActive());
    QCOMPARE(a.dashboard.SetName, boiler);
    QCOMPARE(f.PageControl2->count(), 1);
    QCOMPARE(f.PageControl2->tabText(0), QStringLiteral("Kotłownia"));
    // The window's own poll fills its dashboard and the list's row; the list asks it no more,
    // while it goes on asking the others (and the agent it drove before, once more).
    WAIT_FOR(heard.frames.value(boiler) >= 3 && heard.asked.count(garage) >= 3);
    QCOMPARE(int(heard.asked.count(boiler)), 0);
    QVERIFY(heard.asked.contains(BoardAgents::Jid("silent")));
    QCOMPARE(Text(a, boiler, TFrOverview::ColState), QStringLiteral("Dostępny"));
    QCOMPARE(m_rosterShown, 0);
}

void TestOverview::offlineAgentNeverAsked()
{
    App& a = *m_olga;
    TFrOverview& o = Overview(a);
    const QString gone = BoardAgents::Jid("gone");
    const QString garage = m_garage.LoggedInJid();
    m_agents.Command("offline gone");
    QVERIFY(m_agents.WaitFor([](const QJsonObject& e) { return e["event"] == "offline"; }));
    WAIT_FOR(Text(a, gone, TFrOverview::ColState) == QStringLiteral("Niedostępny"));
    QCOMPARE(Text(a, gone, TFrOverview::ColState), QStringLiteral("Niedostępny"));
    // The last values stay, grey; the agent hears nothing while away.
    QCOMPARE(Text(a, gone, TFrOverview::ColValues),
        QStringLiteral("brak zapisanego pulpitu tego agenta"));
    Heard heard(o.Watch);
    const int goneAsked = m_agents.Asked("gone");
    const int slowAsked = m_agents.Asked("slow");
    // Two rounds of the others' requests reach their agents meanwhile.
    WAIT_FOR(heard.asked.count(garage) >= 2 && m_agents.Asked("slow") >= slowAsked + 2);
    QCOMPARE(m_agents.Asked("gone"), goneAsked);
    QCOMPARE(int(heard.asked.count(gone)), 0);

    m_agents.Command("online gone");
    WAIT_FOR(m_agents.Asked("gone") > goneAsked);
    WAIT_FOR(Text(a, gone, TFrOverview::ColState) == QStringLiteral("Dostępny"));
    QCOMPARE(Text(a, gone, TFrOverview::ColState), QStringLiteral("Dostępny"));
}

// nina watches furnace (kivotec-serve, its boiler past the alarm level of her dashboard) and the
// agent alarm, whose tank the test fills and empties, silences and sends away. Each change is
// one notice and at most one change of the tray's colour, however many polls see it.
void TestOverview::alarmsReachTheUser()
{
    m_olga->form->close();
    m_olga.reset();
    // What olga's list said before it closed is on its way still: the bus keeps one sender's
    // order, so it is all in once this has come.
    QVERIFY(ShowDesktopNotice("olga's list is closed", QString(), NoticeUrgency::Low));
    QVERIFY(QTest::qWaitFor(
        [this] { return m_recorder.Summaries().contains("olga's list is closed"); }, kWait));
    const int before = int(m_recorder.Notices().size());
    std::unique_ptr<App> nina = OpenOverview("nina");
    QVERIFY(nina);
    TFrOverview& o = Overview(*nina);
    QSignalSpy levels(o.Watch, &BoardWatch::LevelChanged);
    Heard heard(o.Watch);
    QVERIFY(LoggedIn(*nina));
    const QString furnace = m_furnace.LoggedInJid();
    const QString alarm = BoardAgents::Jid("alarm");
    const QColor red(255, 0, 0), lime(0, 255, 0), yellow(255, 255, 0);
    auto notices = [&] { return m_recorder.Notices().mid(before); };

    QVERIFY(m_recorder.WaitForCount(before + 1));
    QCOMPARE(notices().at(0)["summary"].toString(), QStringLiteral("Alarm: furnace@localhost"));
    QCOMPARE(notices().at(0)["body"].toString(), QStringLiteral("Kocioł 92.5 °C"));
    QCOMPARE(notices().at(0)["urgency"].toInt(), 2);
    QCOMPARE(TrayColor(o), red);
    QVERIFY(PixelsOf(*o.LvBoards, o.RowOf(furnace), TFrOverview::ColValues, red) > 0);
    QCOMPARE(PixelsOf(*o.LvBoards, o.RowOf(alarm), TFrOverview::ColValues, red), 0);
    // Three more polls in alarm tell nothing new; the tank's alarm after them is the next notice.
    const int furnaceFrames = heard.frames.value(furnace);
    WAIT_FOR(heard.frames.value(furnace) >= furnaceFrames + 3);
    m_agents.Command("frame alarm 5A00");
    QVERIFY(m_recorder.WaitForCount(before + 2));
    m_agents.Command("frame alarm 3200");
    QVERIFY(m_recorder.WaitForCount(before + 3));
    // The alarm level moved above the value: the furnace's alarm is over.
    IniFile(QStringLiteral("./Panels.ini"))
        .WriteBool(furnace + "/page0_Gbx0", "page0_Gbx0_GAUGE0_alarm_enb", false);
    QVERIFY(m_recorder.WaitForCount(before + 4));
    WAIT_FOR(TrayColor(o) == lime);
    QCOMPARE(TrayColor(o), lime);
    m_agents.Command("silent alarm");
    QVERIFY(m_recorder.WaitForCount(before + 5));
    WAIT_FOR(TrayColor(o) == yellow);
    QCOMPARE(TrayColor(o), yellow);
    QCOMPARE(Text(*nina, alarm, TFrOverview::ColState), QStringLiteral("Nie odpowiada"));
    m_agents.Command("answer alarm");
    QVERIFY(m_recorder.WaitForCount(before + 6));
    WAIT_FOR(TrayColor(o) == lime);
    QCOMPARE(TrayColor(o), lime);
    m_agents.Command("offline alarm");
    QVERIFY(m_recorder.WaitForCount(before + 7));
    WAIT_FOR(TrayColor(o) == yellow);
    QCOMPARE(TrayColor(o), yellow);

    const QStringList summaries = [&] {
        QStringList s;
        for (const QJsonObject& n : notices())
            s << n["summary"].toString();
        return s;
    }();
    QCOMPARE(summaries,
        QStringList({ "Alarm: furnace@localhost", "Alarm: alarm@localhost",
            "Koniec alarmu: alarm@localhost", "Koniec alarmu: furnace@localhost",
            "alarm@localhost nie odpowiada", "alarm@localhost znów odpowiada",
            "alarm@localhost jest niedostępna" }));
    QList<int> urgencies;
    for (const QJsonObject& n : notices())
        urgencies << n["urgency"].toInt();
    QCOMPARE(urgencies, QList<int>({ 2, 2, 1, 1, 2, 1, 2 }));
    QCOMPARE(notices().at(1)["body"].toString(), QStringLiteral("Zbiornik 90 %"));
    QCOMPARE(notices().at(2)["body"].toString(), QStringLiteral("Zbiornik 50 %"));
    QCOMPARE(notices().at(3)["body"].toString(), QStringLiteral("Kocioł 92.5 °C"));
    QVERIFY2(QRegularExpression("^Trzy zapytania z rzędu bez odpowiedzi\\. Ostatnia ramka: "
                                "\\d\\d:\\d\\d:\\d\\d\\.$")
                 .match(notices().at(4)["body"].toString())
                 .hasMatch(),
        qPrintable(notices().at(4)["body"].toString()));
    QCOMPARE(notices().at(5)["body"].toString(), QStringLiteral("Zbiornik 50 %"));
    QVERIFY(notices().at(6)["body"].toString().startsWith("Agent " + alarm + " wylogował się."));
    // The tray: red from the first alarm to the end of the last, then once yellow and lime each
    // time a board stopped answering and came back.
    QList<WatchLevel> seen;
    for (const QList<QVariant>& args : levels)
        seen << args.at(0).value<WatchLevel>();
    QCOMPARE(seen,
        QList<WatchLevel>({ WatchLevel::Alarm, WatchLevel::Normal, WatchLevel::NotAnswering,
            WatchLevel::Normal, WatchLevel::NotAnswering }));
    QCOMPARE(m_rosterShown, 0);

    // The server goes: the connection with it, and nobody's failure for it.
    m_server.Stop();
    WAIT_FOR(Text(*nina, furnace, TFrOverview::ColState) == QStringLiteral("Brak połączenia"));
    QVERIFY(!o.Watch->IsLoggedIn());
    QCOMPARE(o.Watch->Requests.InFlight(), 0);
    nina->form->close();
}

QTEST_MAIN(TestOverview)
#include "tst_overview.moc"
