// SPDX-License-Identifier: GPL-3.0-or-later
// The main window on a real X server (tests/with-x11.sh), driven through it with xdotool as a
// user does: menus clicked, keys pressed, the window resized and moved by the window system, the
// box about a lost port as X shows it, and a client's journey to a served board (Prosody and
// kivotec-serve): the agent double-clicked in the roster window, its dashboard arriving, a
// refused output's box, the dashboard fetched again from the menu after its question.
#include "app/tform1.h"
#include "platform/widgets/tpanel.h"
#include "tests/support/app_fixture.h"
#include "tests/support/serial_fixture.h"
#include "tests/support/serve_fixture.h"
#include "tests/support/xmpp_fixture.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <functional>
#include <memory>
#include <vector>

namespace {

// Time for anything X or the simulated board is asked to do; nothing depends on its length.
constexpr int kSafetyMs = 30000;

// xdotool with the given arguments; its standard output, or nothing when it failed.
QString Xdo(const QStringList& args, bool* ok = nullptr)
{
    QProcess xdo;
    xdo.start(QStringLiteral("xdotool"), args);
    const bool finished = xdo.waitForFinished(kSafetyMs);
    const bool good = finished && xdo.exitStatus() == QProcess::NormalExit && xdo.exitCode() == 0;
    if (ok)
        *ok = good;
    return good ? QString::fromUtf8(xdo.readAllStandardOutput()).trimmed() : QString();
}

// The pointer to the middle of what a user would click on, and a click of the left button.
void ClickOn(const QWidget* w, const QRect& area)
{
    const QPoint at = w->mapToGlobal(area.center());
    Xdo({ QStringLiteral("mousemove"), QString::number(at.x()), QString::number(at.y()),
        QStringLiteral("click"), QStringLiteral("1") });
}

void ClickOn(const QWidget* w) { ClickOn(w, w->rect()); }

void ClickOn(const QMenuBar* bar, QAction* menu) { ClickOn(bar, bar->actionGeometry(menu)); }

void ClickOn(const QMenu* menu, QAction* item) { ClickOn(menu, menu->actionGeometry(item)); }

void DoubleClickOn(const QWidget* w, const QRect& area)
{
    const QPoint at = w->mapToGlobal(area.center());
    Xdo({ QStringLiteral("mousemove"), QString::number(at.x()), QString::number(at.y()),
        QStringLiteral("click"), QStringLiteral("--repeat"), QStringLiteral("2"),
        QStringLiteral("--delay"), QStringLiteral("60"), QStringLiteral("1") });
}

void Keys(const QString& keys) { Xdo({ QStringLiteral("key"), keys }); }

void Type(const QString& text)
{
    Xdo({ QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("30"), text });
}

// What the user does, step by step, each once the window shows what it waits for. The steps run
// from the event loop, also from inside a dialog's own loop, so a modal dialog opened by a click
// does not stop them.
class UserSteps : public QObject
{
public:
    void Then(std::function<bool()> ready, std::function<void()> act)
    {
        m_steps.push_back({ std::move(ready), std::move(act) });
    }
    // Runs them all; false when one waited in vain.
    bool Run()
    {
        QTimer timer;
        timer.setInterval(20);
        connect(&timer, &QTimer::timeout, this, [this, &timer] {
            if (m_next < m_steps.size() && m_steps[m_next].ready()) {
                // The next step waits for this one's effect, not for the timer.
                Step& step = m_steps[m_next++];
                step.act();
            }
            if (m_next == m_steps.size())
                timer.stop();
        });
        timer.start();
        const bool done = QTest::qWaitFor([this] { return m_next == m_steps.size(); }, kSafetyMs);
        if (!done)
            qWarning("step %zu of %zu waited in vain", m_next + 1, m_steps.size());
        return done;
    }

private:
    struct Step
    {
        std::function<bool()> ready;
        std::function<void()> act;
    };
    std::vector<Step> m_steps;
    size_t m_next = 0;
};

bool Always() { return true; }

// The box a window shows about a lost port, when it is up.
QMessageBox* OpenBox()
{
    for (QWidget* w : QApplication::topLevelWidgets()) {
        auto* box = qobject_cast<QMessageBox*>(w);
        if (box && box->isVisible())
            return box;
    }
    return nullptr;
}

// What X itself has mapped under a title: the box as the user sees it, whatever Qt thinks.
bool XShowsWindowNamed(const QString& pattern)
{
    bool found = false;
    Xdo({ QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"),
            pattern },
        &found);
    return found;
}

// Answers paced as a 9600 baud line delivers them: a few bytes at a time.
const QStringList kLineArgs { QStringLiteral("--frozen"), QStringLiteral("--pieces"),
    QStringLiteral("4"), QStringLiteral("--gap"), QStringLiteral("3") };

}

class TestX11Window : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void editingThroughMenusAndKeys();
    void grownAndMovedComesBackThere();
    void lostPortBoxClosesWhenPortIsBack();
    void remoteDashboardByClicks();

private:
    std::unique_ptr<WorkFolder> m_dir;
};

void TestX11Window::initTestCase()
{
    QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));
    bool ok = false;
    Xdo({ QStringLiteral("getmouselocation") }, &ok);
    QVERIFY2(ok, "xdotool does not reach the X server");
}

void TestX11Window::init()
{
    m_dir = std::make_unique<WorkFolder>();
    QVERIFY(m_dir->IsValid());
}

void TestX11Window::cleanup() { m_dir.reset(); }

// The serial port opened from the menu, the page editor found under "Pulpit" and left with Esc,
// a page added with "+" named in the editor that opens and saved with Enter, and the program
// ended with Ctrl+Q.
void TestX11Window::editingThroughMenusAndKeys()
{
    const QString link = m_dir->Path() + QStringLiteral("/board");
    BoardSimProcess sim;
    QVERIFY2(sim.Start(kLineArgs + QStringList { QStringLiteral("--link"), link }),
        qPrintable(sim.Error()));
    WriteFile(QStringLiteral("configport.ini"), "[Serial]\r\nPort=" + link.toLocal8Bit() + "\r\n");
    WritePortsDashboard(link + QStringLiteral("/C000"));
    const QByteArray cards = ReadFile(QStringLiteral("Cards.ini"));
    App app;
    TForm1& f = *app.form;
    f.show();
    QVERIFY(QTest::qWaitForWindowExposed(&f));
    QMenuBar* bar = f.menuBar();

    UserSteps open;
    open.Then(Always, [&] { ClickOn(bar, f.Poczenie1->menuAction()); });
    open.Then([&] { return f.Poczenie1->isVisible(); },
        [&] { ClickOn(f.Poczenie1, f.MnConnect->menuAction()); });
    open.Then(
        [&] { return f.MnConnect->isVisible(); }, [&] { ClickOn(f.MnConnect, f.SerialMode); });
    QVERIFY(open.Run());
    QTRY_COMPARE_WITH_TIMEOUT(f.PageControl2->count(), 1, kSafetyMs);

    // Found in the menu, changed, left with Esc: nothing written.
    UserSteps leave;
    leave.Then(Always, [&] { ClickOn(bar, f.MnDashboard->menuAction()); });
    leave.Then([&] { return f.MnDashboard->isVisible() && f.MnPageEdit->isEnabled(); },
        [&] {
            QCOMPARE(f.MnPageEdit->text(), QStringLiteral("Konfiguracja karty „Porty”..."));
            ClickOn(f.MnDashboard, f.MnPageEdit);
        });
    leave.Then([&] { return f.Form4->isVisible() && f.Form4->isActiveWindow(); },
        [&] {
            ClickOn(f.Form4->EdName);
            Keys(QStringLiteral("ctrl+a"));
            Type(QStringLiteral("Inna"));
        });
    leave.Then([&] { return f.Form4->EdName->text() == QStringLiteral("Inna"); },
        [&] { Keys(QStringLiteral("Escape")); });
    QVERIFY(leave.Run());
    QTRY_VERIFY_WITH_TIMEOUT(!f.Form4->isVisible(), kSafetyMs);
    QCOMPARE(ReadFile(QStringLiteral("Cards.ini")), cards);
    QCOMPARE(f.PageControl2->tabText(0), QStringLiteral("Porty"));

    // "+": the new page is shown, its editor takes the name at once, Enter saves.
    UserSteps add;
    add.Then(Always, [&] { ClickOn(f.BtnAddPage); });
    add.Then([&] { return f.Form4->isVisible() && f.Form4->EdName->hasFocus(); },
        [&] {
            QCOMPARE(f.PageControl2->currentIndex(), 1);
            Type(QStringLiteral("Garaz"));
        });
    add.Then([&] { return f.Form4->EdName->text() == QStringLiteral("Garaz"); },
        [&] { Keys(QStringLiteral("Return")); });
    QVERIFY(add.Run());
    QTRY_VERIFY_WITH_TIMEOUT(!f.Form4->isVisible(), kSafetyMs);
    QCOMPARE(f.PageControl2->count(), 2);
    QCOMPARE(f.PageControl2->tabText(1), QStringLiteral("Garaz"));
    QVERIFY(ReadFile(QStringLiteral("Cards.ini")).contains("/page1]\r\nname=Garaz"));

    // The desktop's key for ending a program, once the window has the keyboard again (without a
    // window manager, by a click on it); the port closes with the window.
    ClickOn(f.PlStatus, QRect(300, 62, 10, 4));
    QTRY_VERIFY_WITH_TIMEOUT(f.isActiveWindow(), kSafetyMs);
    Keys(QStringLiteral("ctrl+q"));
    QTRY_VERIFY_WITH_TIMEOUT(!f.isVisible(), kSafetyMs);
    QVERIFY(!f.Serial->Connected());
}

// Moved and grown by the window system, ended from the menu: the next run opens there.
void TestX11Window::grownAndMovedComesBackThere()
{
    {
        App app;
        TForm1& f = *app.form;
        f.show();
        QVERIFY(QTest::qWaitForWindowExposed(&f));
        const QString id = QString::number(f.winId());
        Xdo({ QStringLiteral("windowmove"), id, QStringLiteral("40"), QStringLiteral("30"),
            QStringLiteral("windowsize"), id, QStringLiteral("900"), QStringLiteral("640") });
        QTRY_COMPARE_WITH_TIMEOUT(f.geometry(), QRect(40, 30, 900, 640), kSafetyMs);
        const QSize client = f.centralWidget()->size();
        QTRY_COMPARE_WITH_TIMEOUT(
            f.PlStatus->geometry(), QRect(0, client.height() - 68, client.width(), 68), kSafetyMs);
        QCOMPARE(f.PageControl2->geometry(), QRect(0, 0, 668, 385));

        UserSteps end;
        end.Then(Always, [&] { ClickOn(f.menuBar(), f.Poczenie1->menuAction()); });
        end.Then([&] { return f.Poczenie1->isVisible(); },
            [&] {
                QCOMPARE(f.MnExit->text(), QStringLiteral("Zakończ"));
                ClickOn(f.Poczenie1, f.MnExit);
            });
        QVERIFY(end.Run());
        QTRY_VERIFY_WITH_TIMEOUT(!f.isVisible(), kSafetyMs);
    }
    QCOMPARE(ReadFile(QStringLiteral("Konfiguracja.ini")),
        QByteArray("[Window]\r\nleft=40\r\ntop=30\r\nwidth=900\r\nheight=640\r\nmaximized=0\r\n"));

    App app;
    TForm1& f = *app.form;
    f.show();
    QVERIFY(QTest::qWaitForWindowExposed(&f));
    QCOMPARE(f.geometry(), QRect(40, 30, 900, 640));
    // Where X has it, not only where Qt asked for it.
    const QString where = Xdo({ QStringLiteral("getwindowgeometry"), QString::number(f.winId()) });
    QVERIFY2(where.contains(QStringLiteral("Position: 40,30"))
            && where.contains(QStringLiteral("Geometry: 900x640")),
        qPrintable(where));
}

// The board's cable pulled: the box says so; plugged in again: the box is gone from the screen
// without a click. Pulled again and answered by the user before the board is back: nothing else
// happens when it comes back.
void TestX11Window::lostPortBoxClosesWhenPortIsBack()
{
    const QString link = m_dir->Path() + QStringLiteral("/board");
    const QStringList args = kLineArgs + QStringList { QStringLiteral("--link"), link };
    auto sim = std::make_unique<BoardSimProcess>();
    QVERIFY2(sim->Start(args), qPrintable(sim->Error()));
    WriteFile(QStringLiteral("configport.ini"), "[Serial]\r\nPort=" + link.toLocal8Bit() + "\r\n");
    App app;
    TForm1& f = *app.form;
    f.show();
    QVERIFY(QTest::qWaitForWindowExposed(&f));
    f.SerialMode->trigger();
    QVERIFY(f.Serial->Connected());
    const QString title = QStringLiteral("komunikacji");

    for (const bool answered : { false, true }) {
        sim->Kill();
        sim.reset();
        QFile::remove(link);
        QTRY_VERIFY_WITH_TIMEOUT(OpenBox(), kSafetyMs);
        QMessageBox* box = OpenBox();
        QCOMPARE(box->windowTitle(), QStringLiteral("Błąd komunikacji"));
        QCOMPARE(box->text(),
            QStringLiteral("Wystąpił błąd komunikacji z urządzeniem na porcie ") + link);
        QTRY_VERIFY_WITH_TIMEOUT(XShowsWindowNamed(title), kSafetyMs);
        // The window goes on meanwhile: the status bar says the port is being waited for.
        QCOMPARE(f.PlSerial->Caption(), QStringLiteral("Odłączony"));
        if (answered) {
            QAbstractButton* ok = box->button(QMessageBox::Ok);
            QVERIFY(ok);
            ClickOn(ok);
            QTRY_VERIFY_WITH_TIMEOUT(!OpenBox(), kSafetyMs);
        }

        sim = std::make_unique<BoardSimProcess>();
        QVERIFY2(sim->Start(args), qPrintable(sim->Error()));
        QTRY_COMPARE_WITH_TIMEOUT(f.PlSerial->Caption(), QStringLiteral("Połączony"), kSafetyMs);
        QTRY_VERIFY_WITH_TIMEOUT(!OpenBox(), kSafetyMs);
        QTRY_VERIFY_WITH_TIMEOUT(!XShowsWindowNamed(title), kSafetyMs);
        QVERIFY(f.Serial->Connected());
    }
}

// The row of the roster window that lists jid's resource, or -1.
int RosterRow(const TFrRoster& w, const QString& jid)
{
    for (int r = 0; r < w.LvRoster->rowCount(); ++r) {
        if (w.LvRoster->item(r, 0)->text() + u'/' + w.LvRoster->item(r, 2)->text() == jid)
            return r;
    }
    return -1;
}

void TestX11Window::remoteDashboardByClicks()
{
    using xmpptest::kWait;
    xmpptest::Server server;
    QVERIFY2(server.StartKind(QStringLiteral("prosody"), QStringLiteral("tls")),
        qPrintable(server.error));
    QVERIFY(xmpptest::Subscribe(server, QStringLiteral("bob"), QStringLiteral("alice")));
    ServeHome served;
    QVERIFY(MakeDemoFolder(served.home.path(), served.File(QStringLiteral("board"))));
    QString error;
    QVERIFY2(served.Start(server, "bob@localhost=view\r\n", { QStringLiteral("--frozen") }, error),
        qPrintable(error));
    const QString agent
        = served.serve.log.section(QStringLiteral("zalogowano jako "), 1).section(u'\n', 0, 0);
    WriteFile(QStringLiteral("Konfiguracja.ini"),
        "[XMPP]\r\nusername=bob\r\nserver=localhost\r\nport=" + QByteArray::number(server.port)
            + "\r\ntrusted_cert=" + server.fingerprint.toLatin1() + "\r\n");
    App app;
    TForm1& f = *app.form;
    app.client.Password = QStringLiteral("bob-secret");
    // The roster window is the user's to answer here.
    app.OnRosterShown([](TFrRoster&) {});
    f.show();
    QVERIFY(QTest::qWaitForWindowExposed(&f));
    QMenuBar* bar = f.menuBar();
    TFrRoster& roster = *app.roster;

    UserSteps choose;
    choose.Then(Always, [&] { ClickOn(bar, f.Poczenie1->menuAction()); });
    choose.Then([&] { return f.Poczenie1->isVisible(); },
        [&] { ClickOn(f.Poczenie1, f.MnConnect->menuAction()); });
    choose.Then(
        [&] { return f.MnConnect->isVisible(); }, [&] { ClickOn(f.MnConnect, f.XMPPMode); });
    choose.Then([&] { return roster.isVisible() && RosterRow(roster, agent) >= 0; },
        [&] {
            const int r = RosterRow(roster, agent);
            DoubleClickOn(roster.LvRoster->viewport(),
                roster.LvRoster->visualRect(roster.LvRoster->model()->index(r, 0)));
        });
    QVERIFY(choose.Run());
    QTRY_COMPARE_WITH_TIMEOUT(f.LbRemoteState->text(),
        QStringLiteral("Pulpit pobrany od agenta alice@localhost (stron: 2)."), kWait);
    QCOMPARE(f.PlRemoteJID->Caption(), agent);
    QCOMPARE(f.PageControl2->tabText(0), QStringLiteral("Wejścia i wyjścia"));
    QCOMPARE(f.PageControl2->tabText(1), QStringLiteral("Pomiary"));
    auto* pump = f.findChild<TPanel*>(QStringLiteral("page0_Gbx1_OUT2"));
    QVERIFY(pump);
    QCOMPARE(pump->Caption(), QStringLiteral("Pompa"));
    QTRY_COMPARE_WITH_TIMEOUT(f.PlServer->Caption(), QStringLiteral("Odbiór danych..."), kWait);

    // The pump clicked: the agent refuses, its box says so, OK closes it.
    UserSteps refused;
    refused.Then(Always, [&] { ClickOn(pump); });
    refused.Then([&] { return OpenBox() && XShowsWindowNamed(QStringLiteral("Odmowa agenta")); },
        [&] {
            QMessageBox* box = OpenBox();
            QCOMPARE(box->text(),
                QStringLiteral("Agent alice@localhost nie wykonał polecenia at+port2=1:\n\nOdmowa: "
                               "to konto może tylko odczytywać stan i dzienniki płytki."));
            ClickOn(box->button(QMessageBox::Ok));
        });
    refused.Then([&] { return !OpenBox(); }, [] {});
    QVERIFY(refused.Run());
    QVERIFY(pump->ParentColor());
    QCOMPARE(f.LbRemoteState->toolTip(),
        QStringLiteral("at+port2=1: Odmowa: to konto może tylko odczytywać stan i dzienniki "
                       "płytki."));

    // "Pobierz pulpit z agenta" asks, and "Tak" builds the agent's pages anew (the tab text
    // changed here goes).
    f.PageControl2->setTabText(0, QStringLiteral("Moja"));
    UserSteps fetch;
    fetch.Then(Always, [&] { ClickOn(bar, f.MnDashboard->menuAction()); });
    fetch.Then([&] { return f.MnDashboard->isVisible() && f.MnFetchDashboard->isEnabled(); },
        [&] { ClickOn(f.MnDashboard, f.MnFetchDashboard); });
    fetch.Then([&] { return OpenBox() && XShowsWindowNamed(QStringLiteral("Potwierdź")); },
        [&] {
            QMessageBox* box = OpenBox();
            QVERIFY(box->text().startsWith(QStringLiteral("Zastąpić pulpit tej płytki")));
            ClickOn(box->button(QMessageBox::Yes));
        });
    fetch.Then([&] { return !OpenBox(); }, [] {});
    QVERIFY(fetch.Run());
    QTRY_COMPARE_WITH_TIMEOUT(
        f.PageControl2->tabText(0), QStringLiteral("Wejścia i wyjścia"), kWait);
    QCOMPARE(
        served.serve.log.count(QStringLiteral("info: odpowiedź (pulpit) dla bob@localhost/")), 2);

    f.MnDisconnect->trigger();
    QTRY_VERIFY_WITH_TIMEOUT(!f.XMPPMode->isChecked(), kWait);
}

QTEST_MAIN(TestX11Window)
#include "tst_x11_window.moc"
