// SPDX-License-Identifier: GPL-3.0-or-later
// The main window as a desktop window: it grows with the dashboard staying put, and it opens
// where and as large as it was when it last closed (Konfiguracja.ini [Window]).
#include "app/window_place.h"
#include "platform/ini_file.h"
#include "platform/widgets/tpanel.h"
#include "tests/support/app_fixture.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QMenuBar>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <memory>
#include <optional>

Q_DECLARE_METATYPE(std::optional<QRect>)
Q_DECLARE_METATYPE(std::optional<WindowPlace>)

namespace {

const QSize kMinimum(668, 472);
// A 1920 x 1080 monitor with a 40 pixel panel along its bottom, and a second one to its right.
const QRect kMain(0, 0, 1920, 1040);
const QRect kRight(1920, 0, 1280, 1024);

// A page of two port boxes and a page of gauges, for the set the tests build.
void WriteDashboard()
{
    WriteFile(QStringLiteral("Cards.ini"),
        "[COM1/C000]\r\nCNT=2\r\n[COM1/C000/page0]\r\nname=Porty\r\nGbxCnt=2\r\nGbxAddr0=0\r\n"
        "GbxType0=0\r\nGbxCaption0=Wejścia\r\nGbxAddr1=1\r\nGbxType1=1\r\nGbxCaption1=Wyjścia\r\n"
        "[COM1/C000/page1]\r\nname=Pomiary\r\nGbxCnt=1\r\nGbxAddr0=2\r\nGbxType0=2\r\n");
    WriteFile(QStringLiteral("Panels.ini"),
        "[COM1/C000/page0_Gbx0]\r\nCNT=8\r\n[COM1/C000/page0_Gbx1]\r\nCNT=8\r\n"
        "[COM1/C000/page1_Gbx0]\r\nCNT=6\r\n");
}

// Where every group box and panel of the built dashboard sits on its page.
QMap<QString, QRect> PageLayout(TForm1& f)
{
    QMap<QString, QRect> layout;
    for (int i = 0; i < f.PageControl2->count(); ++i) {
        QWidget* sheet = f.PageControl2->widget(i);
        for (const QGroupBox* box : sheet->findChildren<QGroupBox*>())
            layout.insert(box->objectName(), box->geometry());
        for (const TPanel* panel : sheet->findChildren<TPanel*>())
            layout.insert(panel->objectName(), panel->geometry());
    }
    return layout;
}

}

class TestWindow : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void fitPlace_data();
    void fitPlace();
    void storedPlace_data();
    void storedPlace();
    void unchangedPlaceIsNotWritten();

    void growingKeepsDashboardPut_data();
    void growingKeepsDashboardPut();
    void placeKeptAcrossRuns_data();
    void placeKeptAcrossRuns();
    void unmovedWindowWritesNothing();
    void placeOffEveryScreenIsCentred();

private:
    std::unique_ptr<WorkFolder> m_dir;
};

void TestWindow::init()
{
    m_dir = std::make_unique<WorkFolder>();
    QVERIFY(m_dir->IsValid());
}

void TestWindow::cleanup() { m_dir.reset(); }

// Worked out by hand from the rule: the middle of the stored top edge must lie on a screen.
void TestWindow::fitPlace_data()
{
    QTest::addColumn<std::optional<QRect>>("stored");
    QTest::addColumn<QList<QRect>>("screens");
    QTest::addColumn<QRect>("primary");
    QTest::addColumn<QRect>("expected");
    const QList<QRect> one { kMain };
    const QList<QRect> two { kMain, kRight };
    QTest::newRow("first start: centred")
        << std::optional<QRect>() << one << kMain << QRect(626, 284, 668, 472);
    QTest::newRow("on the screen: kept")
        << std::optional(QRect(100, 50, 900, 600)) << one << kMain << QRect(100, 50, 900, 600);
    QTest::newRow("below the minimum: grown")
        << std::optional(QRect(100, 50, 300, 200)) << one << kMain << QRect(100, 50, 668, 472);
    QTest::newRow("larger than the screen: as large as it")
        << std::optional(QRect(0, 0, 2500, 1500)) << one << kMain << QRect(0, 0, 1920, 1040);
    QTest::newRow("past the right edge: moved in")
        << std::optional(QRect(1500, 100, 800, 600)) << one << kMain << QRect(1120, 100, 800, 600);
    QTest::newRow("past the panel at the bottom: moved up")
        << std::optional(QRect(200, 700, 800, 600)) << one << kMain << QRect(200, 440, 800, 600);
    QTest::newRow("on the second monitor: kept")
        << std::optional(QRect(2000, 100, 900, 600)) << two << kMain << QRect(2000, 100, 900, 600);
    QTest::newRow("second monitor unplugged: centred on the first, size kept")
        << std::optional(QRect(2000, 100, 900, 600)) << one << kMain << QRect(510, 220, 900, 600);
    QTest::newRow("top edge above every screen: centred")
        << std::optional(QRect(100, -300, 900, 600)) << one << kMain << QRect(510, 220, 900, 600);
    QTest::newRow("primary screen not at the origin")
        << std::optional<QRect>() << QList<QRect> { QRect(1280, 0, 1920, 1080) }
        << QRect(1280, 0, 1920, 1080) << QRect(1906, 304, 668, 472);
    QTest::newRow("screen below the minimum: the minimum, from its corner")
        << std::optional(QRect(0, 0, 900, 600)) << QList<QRect> { QRect(0, 0, 640, 480) }
        << QRect(0, 0, 640, 480) << QRect(0, 0, 668, 480);
    QTest::newRow("no screen: the stored size at the origin") << std::optional(
        QRect(5, 5, 900, 600)) << QList<QRect>() << QRect() << QRect(0, 0, 900, 600);
}

void TestWindow::fitPlace()
{
    QFETCH(std::optional<QRect>, stored);
    QFETCH(QList<QRect>, screens);
    QFETCH(QRect, primary);
    QFETCH(QRect, expected);
    QCOMPARE(FitWindowPlace(stored, kMinimum, screens, primary), expected);
}

void TestWindow::storedPlace_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<std::optional<WindowPlace>>("expected");
    QTest::newRow("no section") << QByteArray("[Main]\r\nHC12Mode=1\r\n")
                                << std::optional<WindowPlace>();
    QTest::newRow("whole") << QByteArray(
        "[Window]\r\nleft=30\r\ntop=40\r\nwidth=900\r\nheight=600\r\nmaximized=0\r\n")
                           << std::optional(WindowPlace { QRect(30, 40, 900, 600), false });
    QTest::newRow("maximised, letter case aside, blanks around") << QByteArray(
        "[WINDOW]\r\nLeft = 30\r\ntop=40\r\nwidth=900\r\nheight=600\r\n"
        "maximized=1\r\n") << std::optional(WindowPlace { QRect(30, 40, 900, 600), true });
    QTest::newRow("left of the primary monitor, hex size")
        << QByteArray("[Window]\r\nleft=-1200\r\ntop=40\r\nwidth=$384\r\nheight=0x258\r\n")
        << std::optional(WindowPlace { QRect(-1200, 40, 900, 600), false });
    QTest::newRow("a word for a width")
        << QByteArray("[Window]\r\nleft=30\r\ntop=40\r\nwidth=wide\r\nheight=600\r\n")
        << std::optional<WindowPlace>();
    QTest::newRow("no height") << QByteArray("[Window]\r\nleft=30\r\ntop=40\r\nwidth=900\r\n")
                               << std::optional<WindowPlace>();
    QTest::newRow("zero width") << QByteArray(
        "[Window]\r\nleft=30\r\ntop=40\r\nwidth=0\r\nheight=600\r\n")
                                << std::optional<WindowPlace>();
}

void TestWindow::storedPlace()
{
    QFETCH(QByteArray, file);
    QFETCH(std::optional<WindowPlace>, expected);
    WriteFile(QStringLiteral("Konfiguracja.ini"), file);
    QCOMPARE(ReadWindowPlace(IniFile(QStringLiteral("Konfiguracja.ini"))), expected);
}

// The same place written again leaves the file alone, its time included; a new one changes only
// the values that differ.
void TestWindow::unchangedPlaceIsNotWritten()
{
    const QString name = QStringLiteral("Konfiguracja.ini");
    const QByteArray before("; mine\r\n[Window]\r\nleft = 30\r\ntop = 40\r\nwidth = 900\r\n"
                            "height = 600\r\nmaximized = 0\r\n[XMPP]\r\nserver=example.org\r\n");
    WriteFile(name, before);
    const QDateTime old(QDate(2001, 2, 3), QTime(4, 5, 6), Qt::UTC);
    {
        QFile file(name);
        QVERIFY(file.open(QIODevice::ReadWrite));
        QVERIFY(file.setFileTime(old, QFileDevice::FileModificationTime));
    }
    IniFile ini(name);
    WriteWindowPlace(ini, { QRect(30, 40, 900, 600), false });
    QCOMPARE(QFileInfo(name).lastModified(), old);
    QCOMPARE(ReadFile(name), before);

    WriteWindowPlace(ini, { QRect(30, 40, 1000, 600), true });
    QVERIFY(QFileInfo(name).lastModified() > old);
    QCOMPARE(ReadFile(name),
        QByteArray("; mine\r\n[Window]\r\nleft = 30\r\ntop = 40\r\nwidth = 1000\r\n"
                   "height = 600\r\nmaximized = 1\r\n[XMPP]\r\nserver=example.org\r\n"));
}

void TestWindow::growingKeepsDashboardPut_data()
{
    QTest::addColumn<QSize>("size");
    QTest::addColumn<bool>("builtAfter");
    QTest::newRow("wider, built before") << QSize(1000, 472) << false;
    QTest::newRow("taller and wider, built before") << QSize(790, 700) << false;
    QTest::newRow("taller and wider, built after") << QSize(790, 700) << true;
}

// The pages' layout is fixed in pixels: what the window gains is blank beside and below it,
// whether the dashboard was built before the window grew or after. The status bar keeps to the
// bottom edge.
void TestWindow::growingKeepsDashboardPut()
{
    QFETCH(QSize, size);
    QFETCH(bool, builtAfter);
    WriteDashboard();
    App app;
    TForm1& f = *app.form;
    f.show();
    QVERIFY(QTest::qWaitForWindowExposed(&f));
    const QSize least(668, 453 + f.menuBar()->height());
    QCOMPARE(f.size(), least);
    QCOMPARE(f.minimumSize(), least);
    app.dashboard.Build(f.PageControl2, f.PgEditMenu, QStringLiteral("COM1/C000"));
    const QMap<QString, QRect> atFirst = PageLayout(f);
    QCOMPARE(atFirst.value(QStringLiteral("page0_Gbx1_OUT0")).size(), QSize(145, 50));
    if (builtAfter)
        app.dashboard.Clear();

    f.resize(size);
    QTRY_COMPARE(f.centralWidget()->size(), size - QSize(0, f.menuBar()->height()));
    if (builtAfter)
        app.dashboard.Build(f.PageControl2, f.PgEditMenu, QStringLiteral("COM1/C000"));
    const QSize client = f.centralWidget()->size();
    QCOMPARE(f.PageControl2->geometry(), QRect(0, 0, 668, 385));
    QCOMPARE(f.BtnSubPage->geometry(), QRect(628, 3, 17, 14));
    QCOMPARE(f.BtnAddPage->geometry(), QRect(647, 3, 17, 14));
    QCOMPARE(f.PlStatus->geometry(), QRect(0, client.height() - 68, client.width(), 68));
    QCOMPARE(f.PlRemoteJID->geometry(), QRect(10, 6, client.width() - 19, 24));
    QCOMPARE(f.PlXMPP->geometry(), QRect(570, 36, 89, 25));
    QCOMPARE(f.LbCon->geometry(), QRect(9, 36, 60, 25));
    QCOMPARE(PageLayout(f), atFirst);

    // Back to its least size: everything as the window first showed it.
    f.resize(least);
    QTRY_COMPARE(f.PlStatus->geometry(), QRect(0, 385, 668, 68));
    QCOMPARE(f.PlRemoteJID->geometry(), QRect(10, 6, 649, 24));
    f.resize(QSize(300, 200));
    QCOMPARE(f.size(), least);
}

void TestWindow::placeKeptAcrossRuns_data()
{
    QTest::addColumn<QRect>("geometry");
    QTest::addColumn<bool>("maximized");
    QTest::addColumn<QByteArray>("stored");
    // The offscreen platform's screen is 800 x 800.
    QTest::newRow("moved and grown") << QRect(30, 40, 760, 520) << false
                                     << QByteArray("[Window]\r\nleft=30\r\ntop=40\r\nwidth=760\r\n"
                                                   "height=520\r\nmaximized=0\r\n");
    QTest::newRow("maximised: the size to come back to is kept")
        << QRect(30, 40, 700, 500) << true
        << QByteArray("[Window]\r\nleft=30\r\ntop=40\r\nwidth=700\r\nheight=500\r\n"
                      "maximized=1\r\n");
}

void TestWindow::placeKeptAcrossRuns()
{
    QFETCH(QRect, geometry);
    QFETCH(bool, maximized);
    QFETCH(QByteArray, stored);
    WriteFile(QStringLiteral("Konfiguracja.ini"), "[Main]\r\nHC12Mode=0\r\n");
    {
        App app;
        TForm1& f = *app.form;
        f.show();
        QVERIFY(QTest::qWaitForWindowExposed(&f));
        f.setGeometry(geometry);
        QTRY_COMPARE(f.geometry(), geometry);
        if (maximized) {
            f.showMaximized();
            QTRY_VERIFY(f.isMaximized());
        }
        // "Zakończ", as the user ends the program.
        f.MnExit->trigger();
        QVERIFY(!f.isVisible());
    }
    QCOMPARE(ReadFile(QStringLiteral("Konfiguracja.ini")),
        QByteArray("[Main]\r\nHC12Mode=0\r\n") + stored);

    App app;
    TForm1& f = *app.form;
    // Set before it shows, so it never appears elsewhere first.
    QCOMPARE(f.geometry(), geometry);
    QCOMPARE(bool(f.windowState() & Qt::WindowMaximized), maximized);
    f.show();
    QVERIFY(QTest::qWaitForWindowExposed(&f));
    QTRY_COMPARE(f.isMaximized(), maximized);
    QCOMPARE(f.normalGeometry(), geometry);
}

void TestWindow::unmovedWindowWritesNothing()
{
    {
        App app;
        app.form->show();
        QVERIFY(QTest::qWaitForWindowExposed(app.form.get()));
        app.form->close();
    }
    QVERIFY(!QFile::exists(QStringLiteral("Konfiguracja.ini")));
}

// Left on a monitor that is gone: the window comes up centred on the screen there is, at the
// size it had, and a close where it came up writes nothing new.
void TestWindow::placeOffEveryScreenIsCentred()
{
    const QByteArray file(
        "[Window]\r\nleft=2500\r\ntop=100\r\nwidth=600\r\nheight=500\r\nmaximized=0\r\n");
    WriteFile(QStringLiteral("Konfiguracja.ini"), file);
    App app;
    TForm1& f = *app.form;
    // 800 x 800 offscreen: (800 - 668) / 2 and (800 - 500) / 2; the width is the least there is.
    QCOMPARE(f.geometry(), QRect(66, 150, 668, 500));
    f.show();
    QVERIFY(QTest::qWaitForWindowExposed(&f));
    f.close();
    QCOMPARE(ReadFile(QStringLiteral("Konfiguracja.ini")), file);
}

QTEST_MAIN(TestWindow)
#include "tst_window.moc"
