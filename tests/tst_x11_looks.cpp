// A panel's kept looks on a real X server (tests/with-x11.sh): switched there without Qt
// painting, the same on the screen as the panel drawn afresh, shown again by the server itself
// when uncovered, and no obstacle to the pointer.
#include "platform/widgets/colors.h"
#include "platform/widgets/tpanel.h"
#include "platform/widgets/x11_looks.h"

#include <QApplication>
#include <QCursor>
#include <QLabel>
#include <QScreen>
#include <QTest>
#include <functional>
#include <vector>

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

QImage Drawn(TPanel& panel) { return panel.grab().toImage().convertToFormat(QImage::Format_RGB32); }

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
    QTest::qWait(200);
    QVERIFY(kept.underMouse());
    QVERIFY(window.underMouse());
    kept.SetColor(clBtnFace);
    QCursor::setPos(kept.mapToGlobal(QPoint(60, 12)));
    QTest::qWait(200);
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

QTEST_MAIN(TestX11Looks)
#include "tst_x11_looks.moc"
