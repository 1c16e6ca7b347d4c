// SPDX-License-Identifier: GPL-3.0-or-later
// A panel's kept looks on a real X server (tests/with-x11.sh): switched there without Qt
// painting, the same on the screen as the panel drawn afresh, shown again by the server itself
// when uncovered, and no obstacle to the pointer; the dashboard's lamps on their boxes the same.
#include "platform/widgets/colors.h"
#include "platform/widgets/text_style.h"
#include "platform/widgets/tgroupbox.h"
#include "platform/widgets/tpanel.h"
#include "platform/widgets/x11_looks.h"

#include <QApplication>
#include <QCursor>
#include <QDeadlineTimer>
#include <QGraphicsColorizeEffect>
#include <QLabel>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <cstdlib>
#include <functional>
#include <vector>
#include <xcb/xcb.h>

namespace {

// Paints of a widget, as Qt delivers them.
class PaintCounter : public QObject
{
public:
    int paints = 0;
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            ++paints;
        return false;
    }
};

// What the X server shows where the panel is: read back from the server, children included.
QImage OnScreen(const QWidget& panel)
{
    QCoreApplication::processEvents();
    const QWidget* window = panel.window();
    const QPoint at = panel.mapTo(window, QPoint(0, 0));
    return window->screen()
        ->grabWindow(window->winId(), at.x(), at.y(), panel.width(), panel.height())
        .toImage()
        .convertToFormat(QImage::Format_RGB32);
}

// Every event the X server sent so far has been taken: the pointer's place is a request it
// answers after the events it sent before, which then wait on our side.
void TakeAllXEvents()
{
    (void)QCursor::pos();
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents();
}

QImage Drawn(TPanel& panel) { return panel.grab().toImage().convertToFormat(QImage::Format_RGB32); }

// What the X server shows of a widget, read over a connection of the test's own: what Qt's
// connection still holds unsent is not there.
class ServerView
{
public:
    ServerView()
        : m_c(xcb_connect(nullptr, nullptr))
    {
    }
    ~ServerView() { xcb_disconnect(m_c); }

    QImage Of(const QWidget& w)
    {
        const QPoint at = w.mapTo(w.window(), QPoint(0, 0));
        xcb_get_image_reply_t* reply = xcb_get_image_reply(m_c,
            xcb_get_image(m_c, XCB_IMAGE_FORMAT_Z_PIXMAP, xcb_window_t(w.window()->winId()),
                int16_t(at.x()), int16_t(at.y()), uint16_t(w.width()), uint16_t(w.height()), ~0u),
            nullptr);
        QImage image;
        // 24 bits a pixel kept in 32, as Xvfb's screens of depth 24 are.
        if (reply && xcb_get_image_data_length(reply) == w.width() * w.height() * 4)
            image = QImage(xcb_get_image_data(reply), w.width(), w.height(), QImage::Format_RGB32)
                        .copy();
        std::free(reply);
        return image;
    }

private:
    xcb_connection_t* m_c;
};

// The event loop left to wait until a timer wakes it, as the application's does between two
// polls. Not a nested loop: leaving one wakes the loop in a way that also flushes Qt's own X
// connection, which a poll's timer does not.
void Idle(int ms)
{
    bool woken = false;
    QTimer timer;
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, [&] { woken = true; });
    timer.start(ms);
    while (!woken)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

// A lamp of the dashboard: on a box, with the box's colour while inactive.
struct LampWindow
{
    QWidget window;
    QWidget* sheet;
    TGroupBox* box;
    TPanel* lamp;

    LampWindow(bool onX, int left)
    {
        window.setWindowFlag(Qt::X11BypassWindowManagerHint);
        window.setGeometry(left, 300, 400, 200);
        sheet = new QWidget(&window);
        sheet->setGeometry(0, 20, 400, 180);
        box = new TGroupBox(QStringLiteral("Wejścia"), sheet);
        box->setGeometry(4, 0, 390, 165);
        lamp = new TPanel(box);
        if (onX)
            lamp->SetKeepsLooksOnX(true);
        lamp->SetParentColor(true);
        lamp->setGeometry(28, 33, 145, 50);
        lamp->setFont(ArialPoints(10, true));
        lamp->SetFontColor(clDarkGrey);
        lamp->SetBevels(Bevel::Lowered, Bevel::Space);
        lamp->SetCaption(QStringLiteral("Drzwi"));
        window.show();
    }
    void Look(bool active)
    {
        const TPanel::Changes together(*lamp);
        if (active) {
            lamp->SetColor(clLime);
            lamp->SetFontColor(clBlack);
        } else {
            lamp->SetParentColor(true);
            lamp->SetFontColor(clDarkGrey);
        }
    }
    void Grey(bool on)
    {
        auto* grey = on ? new QGraphicsColorizeEffect : nullptr;
        if (grey) {
            grey->setColor(QColor(160, 160, 160));
            grey->setStrength(1.0);
        }
        sheet->setGraphicsEffect(grey);
        TPanel::EffectChanged(sheet);
    }
};

void LikeTheServerSwitch(TPanel& p)
{
    p.setGeometry(20, 30, 145, 24);
    QFont f = p.font();
    f.setPixelSize(11);
    p.setFont(f);
    p.SetFontColor(clNavy);
    p.SetCaption(QStringLiteral("Wyłącz serwer"));
}

}

class TestX11Looks : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void blinkPaintsNothingAndShowsTheLook();
    void changesOtherThanTheBlinkShow();
    void uncoveredShowsTheCurrentLook();
    void pointerReachesThePanel();
    void plainKeptLooksLeaveWhatLiesOver();
    void dashboardLampOnTheServer();
};

void TestX11Looks::initTestCase()
{
    QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));
    QVERIFY(X11Looks::Available());
}

// The blink of the server switch: after the first two looks are kept, Qt paints the panel no
// more, and the screen shows each look as Qt's own drawing of it.
void TestX11Looks::blinkPaintsNothingAndShowsTheLook()
{
    QWidget window;
    window.resize(300, 100);
    TPanel kept(&window);
    TPanel fresh(&window);
    kept.SetKeepsLooksOnX(true);
    LikeTheServerSwitch(kept);
    LikeTheServerSwitch(fresh);
    fresh.move(20, 60);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QTRY_COMPARE(OnScreen(kept), Drawn(fresh));

    PaintCounter counter;
    kept.installEventFilter(&counter);
    for (int i = 0; i < 6; ++i) {
        const TColor color = i % 2 ? clBtnFace : clLime;
        kept.SetColor(color);
        fresh.SetColor(color);
        QCOMPARE(OnScreen(kept), Drawn(fresh));
    }
    QCOMPARE(counter.paints, 0);
    // Qt's own drawing of the panel (a grab, a print) is the current look as well.
    QCOMPARE(Drawn(kept), Drawn(fresh));
}

// Every other change shows at once too, including those that Qt paints (font, enabled state)
// and the parent's colour, which is never kept.
void TestX11Looks::changesOtherThanTheBlinkShow()
{
    QWidget window;
    window.resize(300, 100);
    QWidget holder(&window);
    holder.setGeometry(0, 0, 200, 60);
    TPanel kept(&holder);
    TPanel fresh(&window);
    kept.SetKeepsLooksOnX(true);
    LikeTheServerSwitch(kept);
    LikeTheServerSwitch(fresh);
    fresh.move(20, 60);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    const std::vector<std::function<void(TPanel&)>> steps = {
        [](TPanel& p) { p.SetColor(clLime); },
        [](TPanel& p) { p.SetCaption(QStringLiteral("Włącz serwer")); },
        [](TPanel& p) { p.SetColor(clBtnFace); },
        [](TPanel& p) { p.SetBevels(Bevel::Lowered, Bevel::Space); },
        [](TPanel& p) { p.setEnabled(false); },
        [](TPanel& p) { p.setEnabled(true); },
        [](TPanel& p) { p.resize(100, 30); },
        [](TPanel& p) {
            QFont f = p.font();
            f.setPixelSize(20);
            p.setFont(f);
        },
        [](TPanel& p) { p.SetParentColor(true); },
        [](TPanel& p) { p.SetColor(clLime); },
    };
    for (size_t i = 0; i < steps.size(); ++i) {
        steps[i](kept);
        steps[i](fresh);
        QTRY_COMPARE(OnScreen(kept), Drawn(fresh));
    }
    // Hidden and shown again with another look meanwhile.
    kept.hide();
    kept.SetColor(clRed);
    fresh.SetColor(clRed);
    kept.show();
    QTRY_COMPARE(OnScreen(kept), Drawn(fresh));
    // Moved with its parent: the blink shows where the panel is now.
    holder.move(120, 5);
    QTRY_COMPARE(OnScreen(kept), Drawn(fresh));
    for (const TColor color : { clLime, clRed, clLime }) {
        kept.SetColor(color);
        fresh.SetColor(color);
        QCOMPARE(OnScreen(kept), Drawn(fresh));
    }
}

// Looks switched while another window covers the panel are what shows when it goes away.
void TestX11Looks::uncoveredShowsTheCurrentLook()
{
    QWidget window;
    window.setWindowFlag(Qt::X11BypassWindowManagerHint);
    window.setGeometry(100, 100, 300, 100);
    TPanel kept(&window);
    TPanel fresh(&window);
    kept.SetKeepsLooksOnX(true);
    LikeTheServerSwitch(kept);
    LikeTheServerSwitch(fresh);
    fresh.move(20, 60);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    kept.SetColor(clLime);
    kept.SetColor(clBtnFace);

    QWidget cover;
    cover.setWindowFlag(Qt::X11BypassWindowManagerHint);
    cover.setGeometry(QRect(kept.mapToGlobal(QPoint(-10, -10)), kept.size() + QSize(20, 20)));
    cover.setStyleSheet(QStringLiteral("background: black"));
    cover.show();
    QVERIFY(QTest::qWaitForWindowExposed(&cover));
    QTRY_VERIFY(OnScreen(kept) != Drawn(fresh));
    kept.SetColor(clLime);
    fresh.SetColor(clLime);
    cover.hide();
    QTRY_COMPARE(OnScreen(kept), Drawn(fresh));
}

// Over the panel the pointer is over the panel: it is told so, and its cursor shows.
void TestX11Looks::pointerReachesThePanel()
{
    QWidget window;
    window.setWindowFlag(Qt::X11BypassWindowManagerHint);
    window.setGeometry(100, 100, 300, 100);
    TPanel kept(&window);
    kept.SetKeepsLooksOnX(true);
    LikeTheServerSwitch(kept);
    kept.setCursor(Qt::PointingHandCursor);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    kept.SetColor(clLime);
    QCursor::setPos(window.mapToGlobal(QPoint(5, 5)));
    QTRY_VERIFY(window.underMouse());
    QVERIFY(!kept.underMouse());
    QCursor::setPos(kept.mapToGlobal(QPoint(30, 10)));
    QTRY_VERIFY(kept.underMouse());
    // Still there once the events of the move have all come.
    TakeAllXEvents();
    QVERIFY(kept.underMouse());
    QVERIFY(window.underMouse());
    kept.SetColor(clBtnFace);
    QCursor::setPos(kept.mapToGlobal(QPoint(60, 12)));
    TakeAllXEvents();
    QVERIFY(kept.underMouse());
}

// Kept looks without the X window (the dashboard's panels, which labels lie over): what lies over
// the panel stays on the screen through the blink, as Qt draws the window.
void TestX11Looks::plainKeptLooksLeaveWhatLiesOver()
{
    QWidget window;
    window.resize(300, 100);
    TPanel kept(&window);
    kept.SetKeepsLooks(true);
    LikeTheServerSwitch(kept);
    QLabel over(QStringLiteral("12,5 °C"), &window);
    over.setGeometry(kept.x() + 4, kept.y() + 4, 60, 14);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    for (const TColor color : { clLime, clBtnFace, clLime }) {
        kept.SetColor(color);
        const QImage drawn
            = window.grab(kept.geometry()).toImage().convertToFormat(QImage::Format_RGB32);
        QTRY_COMPARE(OnScreen(kept), drawn);
    }
}

// A lamp on its box, its inactive look too, switched on the server as a poll switches it: what
// the server shows (read apart from Qt's connection, once the loop waits as between two polls)
// is what a lamp drawn by Qt shows, the greyed look of a stale board included; once shown, Qt
// paints the lamp no more while its looks switch.
void TestX11Looks::dashboardLampOnTheServer()
{
    LampWindow kept(true, 0), plain(false, 420);
    QVERIFY(QTest::qWaitForWindowExposed(&kept.window));
    QVERIFY(QTest::qWaitForWindowExposed(&plain.window));
    ServerView server;
    // Each step changes the look. The lamp drawn by Qt shows it first; then the lamp on X is
    // changed alone, so that nothing Qt paints sends its requests along.
    QImage before;
    const auto follows = [&](const std::function<void(LampWindow&)>& step) {
        QDeadlineTimer deadline(5000);
        step(plain);
        while (server.Of(*plain.lamp) == before && !deadline.hasExpired())
            Idle(20);
        const QImage now = server.Of(*plain.lamp);
        step(kept);
        while (server.Of(*kept.lamp) != now && !deadline.hasExpired())
            Idle(20);
        const bool same = now != before && server.Of(*kept.lamp) == now;
        before = now;
        return same;
    };
    QVERIFY(follows([](LampWindow&) {}));
    const QImage inactive = before;
    PaintCounter paints;
    kept.lamp->installEventFilter(&paints);
    for (int i = 0; i < 6; ++i)
        QVERIFY2(
            follows([i](LampWindow& w) { w.Look(i % 2 == 0); }), qPrintable(QString::number(i)));
    QVERIFY(before == inactive);
    QCOMPARE(paints.paints, 0);
    for (const bool stale : { true, false }) {
        QVERIFY(follows([stale](LampWindow& w) { w.Grey(stale); }));
        QCOMPARE(before == inactive, !stale);
        QVERIFY(follows([](LampWindow& w) { w.Look(true); }));
        QVERIFY(follows([](LampWindow& w) { w.Look(false); }));
    }
}

QTEST_MAIN(TestX11Looks)
#include "tst_x11_looks.moc"
