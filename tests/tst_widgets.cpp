// SPDX-License-Identifier: GPL-3.0-or-later
// The platform's small window pieces: colour integers, tags, the forgiving spin field, boxes.
#include "platform/widgets/centered_text.h"
#include "platform/widgets/colors.h"
#include "platform/widgets/message_box.h"
#include "platform/widgets/spin_edit.h"
#include "platform/widgets/tag.h"
#include "platform/widgets/text_style.h"
#include "platform/widgets/tgroupbox.h"
#include "platform/widgets/tpanel.h"

#include <QApplication>
#include <QGraphicsColorizeEffect>
#include <QGroupBox>
#include <QLineEdit>
#include <QPainter>
#include <QScreen>
#include <QTest>
#include <functional>
#include <stdexcept>
#include <vector>

class TestWidgets : public QObject
{
    Q_OBJECT
private slots:
    void colorFromInteger_data();
    void colorFromInteger();
    void colorToInteger();
    void buttonFaceFollowsPalette();
    void tags();
    void spinText_data();
    void spinText();
    void spinSetValueClamps();
    void spinClampsOnFocusLoss();
    void recorderSeesBoxesAndAnswers();
    void exceptionsReachTheReport();
    void keptPanelLooksFollowChanges();
    void keptGroupBoxLookFollowsChanges();
    void keptGroupBoxUnderAnEffect();
    void keptLooksOnTheirBox();
    void keptLookPaintsNothingBeneath();
    void centeredTextAsDrawText_data();
    void centeredTextAsDrawText();
    void panelCaptionAsDrawText();
};

void TestWidgets::colorFromInteger_data()
{
    QTest::addColumn<int>("value");
    QTest::addColumn<QColor>("expected");
    QTest::newRow("65280 green") << 65280 << QColor(0, 255, 0);
    QTest::newRow("0x0000FF red") << 0x0000FF << QColor(255, 0, 0);
    QTest::newRow("0xFF0000 blue") << 0xFF0000 << QColor(0, 0, 255);
    QTest::newRow("dark grey 4999754") << 4999754 << QColor(0x4A, 0x4A, 0x4C);
    QTest::newRow("navy") << 0x800000 << QColor(0, 0, 128);
}

void TestWidgets::colorFromInteger()
{
    QFETCH(int, value);
    QFETCH(QColor, expected);
    QCOMPARE(ToQColor(value), expected);
}

void TestWidgets::colorToInteger()
{
    QCOMPARE(FromQColor(QColor(0, 255, 0)), 65280);
    QCOMPARE(FromQColor(QColor(255, 0, 0)), 0x0000FF);
    QCOMPARE(FromQColor(QColor(0x12, 0x34, 0x56)), 0x563412);
}

void TestWidgets::buttonFaceFollowsPalette()
{
    QCOMPARE(ToQColor(clBtnFace), QApplication::palette().color(QPalette::Button));
    QCOMPARE(clBtnFace, int32_t(-16777201));
}

// A panel that keeps its looks must still show every change at once, as one drawn afresh does.
void TestWidgets::keptPanelLooksFollowChanges()
{
    QWidget window;
    window.resize(400, 100);
    TPanel kept(&window);
    TPanel fresh(&window);
    kept.SetKeepsLooks(true);
    // Shown, as a window would be: a hidden one is given its size anew at every picture.
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    const std::vector<std::function<void(TPanel&)>> steps = {
        [](TPanel& p) { p.setGeometry(0, 0, 145, 24); },
        [](TPanel& p) { p.SetCaption(QStringLiteral("Wyłącz serwer")); },
        [](TPanel& p) { p.SetColor(clLime); },
        [](TPanel& p) { p.SetColor(clBtnFace); },
        [](TPanel& p) { p.SetColor(clLime); },
        [](TPanel& p) { p.SetFontColor(clRed); },
        [](TPanel& p) { p.SetCaption(QStringLiteral("Włącz serwer")); },
        [](TPanel& p) { p.SetBevels(Bevel::Lowered, Bevel::Space); },
        [](TPanel& p) { p.setEnabled(false); },
        [](TPanel& p) { p.resize(100, 30); },
        [](TPanel& p) {
            QFont f = p.font();
            f.setPixelSize(20);
            p.setFont(f);
        },
        [](TPanel& p) { p.SetParentColor(true); },
    };
    for (size_t i = 0; i < steps.size(); ++i) {
        steps[i](kept);
        steps[i](fresh);
        QCOMPARE(kept.grab().toImage().convertToFormat(QImage::Format_RGB32),
            fresh.grab().toImage().convertToFormat(QImage::Format_RGB32));
    }
}

// The same for a group box that keeps its style drawing, against Qt's own group box.
void TestWidgets::keptGroupBoxLookFollowsChanges()
{
    QWidget window;
    window.resize(700, 400);
    TGroupBox kept(QStringLiteral("Wejścia"), &window);
    QGroupBox plain(QStringLiteral("Wejścia"), &window);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    const std::vector<std::function<void(QGroupBox&)>> steps = {
        [](QGroupBox& b) { b.setGeometry(4, 0, 660, 165); },
        [](QGroupBox& b) { b.setTitle(QStringLiteral("Wyjścia")); },
        [](QGroupBox& b) {
            QFont f(QStringLiteral("Arial"));
            f.setPointSize(12);
            b.setFont(f);
        },
        [](QGroupBox& b) { b.setEnabled(false); },
        [](QGroupBox& b) { b.setEnabled(true); },
        [](QGroupBox& b) { b.resize(660, 329); },
        [](QGroupBox& b) {
            QPalette pal = b.palette();
            pal.setColor(QPalette::WindowText, Qt::red);
            b.setPalette(pal);
        },
    };
    for (size_t i = 0; i < steps.size(); ++i) {
        steps[i](kept);
        steps[i](plain);
        // Both cover themselves wholly; only the kept one says so in its format.
        QCOMPARE(kept.grab().toImage().convertToFormat(QImage::Format_RGB32),
            plain.grab().toImage().convertToFormat(QImage::Format_RGB32));
    }
}

// The greyed look of a stale dashboard is an effect on the page; the box must look under it as
// Qt's own does, with and without the effect.
void TestWidgets::keptGroupBoxUnderAnEffect()
{
    struct Page
    {
        QWidget window;
        QWidget* sheet;
        Page(bool kept)
        {
            window.resize(700, 200);
            sheet = new QWidget(&window);
            sheet->setGeometry(0, 20, 668, 180);
            QGroupBox* box = kept ? new TGroupBox(QStringLiteral("Wejścia"), sheet)
                                  : new QGroupBox(QStringLiteral("Wejścia"), sheet);
            box->setGeometry(4, 0, 660, 165);
            window.show();
        }
        QImage Picture()
        {
            QTest::qWait(20);
            return window.grab().toImage().convertToFormat(QImage::Format_RGB32);
        }
        void Grey(bool on)
        {
            if (!on) {
                sheet->setGraphicsEffect(nullptr);
                return;
            }
            auto* grey = new QGraphicsColorizeEffect;
            grey->setColor(QColor(160, 160, 160));
            grey->setStrength(1.0);
            sheet->setGraphicsEffect(grey);
        }
    };
    Page kept(true), plain(false);
    QVERIFY(QTest::qWaitForWindowExposed(&kept.window));
    QVERIFY(QTest::qWaitForWindowExposed(&plain.window));
    const QImage fresh = plain.Picture();
    QCOMPARE(kept.Picture(), fresh);
    for (bool on : { true, false, true }) {
        kept.Grey(on);
        plain.Grey(on);
        const QImage expected = plain.Picture();
        QCOMPARE(kept.Picture(), expected);
        QCOMPARE(expected == fresh, !on);
    }
}

namespace {

// A dashboard page as the window makes it: a box on a sheet with a lamp in it, the lamp keeping
// its looks or drawn afresh at every paint.
struct LampPage
{
    QWidget window;
    QWidget* sheet;
    TGroupBox* box;
    TPanel* lamp;

    explicit LampPage(bool kept)
    {
        window.resize(700, 200);
        sheet = new QWidget(&window);
        sheet->setGeometry(0, 20, 668, 180);
        box = new TGroupBox(QStringLiteral("Wejścia"), sheet);
        box->setGeometry(4, 0, 660, 165);
        QFont f(QStringLiteral("Arial"));
        f.setPointSize(12);
        box->setFont(f);
        lamp = new TPanel(box);
        lamp->SetKeepsLooks(kept);
        lamp->SetParentColor(true);
        lamp->setGeometry(28, 33, 145, 50);
        lamp->setFont(ArialPoints(10, true));
        lamp->SetFontColor(clDarkGrey);
        lamp->SetBevels(Bevel::Lowered, Bevel::Space);
        lamp->SetCaption(QStringLiteral("Drzwi"));
        window.show();
    }
    void Grey(bool on)
    {
        if (!on) {
            sheet->setGraphicsEffect(nullptr);
        } else {
            auto* grey = new QGraphicsColorizeEffect;
            grey->setColor(QColor(160, 160, 160));
            grey->setStrength(1.0);
            sheet->setGraphicsEffect(grey);
        }
        TPanel::EffectChanged(sheet);
    }
    // What the window's backing store holds, after the updates asked for have been painted: the
    // pixels a user sees, painted part by part as the changes came.
    QImage OnScreen()
    {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateRequest);
        QCoreApplication::processEvents();
        return window.screen()
            ->grabWindow(window.winId())
            .toImage()
            .convertToFormat(QImage::Format_RGB32);
    }
};

class PaintCount : public QObject
{
public:
    int paints = 0;
    bool eventFilter(QObject*, QEvent* event) override
    {
        paints += event->type() == QEvent::Paint;
        return false;
    }
};

}

// A lamp that keeps its looks, its inactive one too (drawn on the box's picture), shows on the
// screen what one drawn afresh over its box shows, through every change a poll or the stale
// look makes.
void TestWidgets::keptLooksOnTheirBox()
{
    LampPage kept(true), plain(false);
    QVERIFY(QTest::qWaitForWindowExposed(&kept.window));
    QVERIFY(QTest::qWaitForWindowExposed(&plain.window));
    const std::vector<std::pair<const char*, std::function<void(LampPage&)>>> steps = {
        { "as built", [](LampPage&) {} },
        { "active",
            [](LampPage& p) {
                p.lamp->SetColor(clLime);
                p.lamp->SetFontColor(clBlack);
            } },
        { "inactive again",
            [](LampPage& p) {
                p.lamp->SetParentColor(true);
                p.lamp->SetFontColor(clDarkGrey);
            } },
        { "a switch raised", [](LampPage& p) { p.lamp->SetBevels(Bevel::Raised, Bevel::None); } },
        { "a switch pressed",
            [](LampPage& p) {
                p.lamp->SetColor(0x0080FF);
                p.lamp->SetBevels(Bevel::None, Bevel::Lowered);
            } },
        { "renamed by hand", [](LampPage& p) { p.lamp->SetCaption(QStringLiteral("Brama")); } },
        { "stale", [](LampPage& p) { p.Grey(true); } },
        { "inactive while stale", [](LampPage& p) { p.lamp->SetParentColor(true); } },
        { "answering again", [](LampPage& p) { p.Grey(false); } },
        { "moved on the box", [](LampPage& p) { p.lamp->move(183, 93); } },
        { "box renamed", [](LampPage& p) { p.box->setTitle(QStringLiteral("Czujniki")); } },
        { "active after all",
            [](LampPage& p) {
                p.lamp->SetColor(clLime);
                p.lamp->SetParentColor(true);
            } },
    };
    const QImage first = plain.OnScreen();
    for (const auto& [name, step] : steps) {
        step(kept);
        step(plain);
        const QImage expected = plain.OnScreen();
        QVERIFY2(kept.OnScreen() == expected, name);
    }
    QVERIFY(plain.OnScreen() != first);
}

// A change of a lamp repaints the lamp alone: its box and page stay as they are beneath it, as
// every kept look covers the lamp. Drawn afresh, a lamp with the box's colour needs them painted.
void TestWidgets::keptLookPaintsNothingBeneath()
{
    for (const bool kept : { true, false }) {
        LampPage page(kept);
        QVERIFY(QTest::qWaitForWindowExposed(&page.window));
        page.OnScreen();
        PaintCount beneath, lamp;
        page.box->installEventFilter(&beneath);
        page.sheet->installEventFilter(&beneath);
        page.lamp->installEventFilter(&lamp);
        for (int i = 0; i < 4; ++i) {
            if (i % 2)
                page.lamp->SetParentColor(true);
            else
                page.lamp->SetColor(clLime);
            // The lamp's own paint is the barrier: the box, had it been due, came before.
            QVERIFY(QTest::qWaitFor([&] { return lamp.paints == i + 1; }));
        }
        QCOMPARE(beneath.paints == 0, kept);
    }
}

void TestWidgets::tags()
{
    QObject o;
    QCOMPARE(tagOf(&o), 0);
    setTag(&o, 7);
    QCOMPARE(tagOf(&o), 7);
    setTag(&o, -3);
    QCOMPARE(tagOf(&o), -3);
    QCOMPARE(tagOf(nullptr), 0);
}

void TestWidgets::spinText_data()
{
    QTest::addColumn<int>("minValue");
    QTest::addColumn<int>("maxValue");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("value");
    QTest::newRow("in range") << -1000 << 1000 << "250" << 250;
    QTest::newRow("negative") << -1000 << 1000 << "-40" << -40;
    QTest::newRow("word gives minimum") << -1000 << 1000 << "abc" << -1000;
    QTest::newRow("empty gives minimum") << 0 << 32 << "" << 0;
    QTest::newRow("above clamps") << -1000 << 1000 << "2500" << 1000;
    QTest::newRow("below clamps") << -1000 << 1000 << "-99999" << -1000;
    QTest::newRow("address above 32") << 0 << 32 << "40" << 32;
    QTest::newRow("huge number") << 0 << 32 << "99999999999999" << 32;
    QTest::newRow("blanks around") << 0 << 32 << " 7 " << 7;
    QTest::newRow("number with junk") << 0 << 32 << "12x" << 0;
}

void TestWidgets::spinText()
{
    QFETCH(int, minValue);
    QFETCH(int, maxValue);
    QFETCH(QString, typed);
    QFETCH(int, value);
    TCSpinEdit spin;
    spin.SetRange(minValue, maxValue);
    spin.lineEdit()->setText(typed);
    QCOMPARE(spin.Value(), value);
    // The settled value is put back into the field.
    QCOMPARE(spin.lineEdit()->text(), QString::number(value));
}

void TestWidgets::spinSetValueClamps()
{
    TCSpinEdit spin;
    spin.SetRange(-1000, 1000);
    spin.SetValue(2500);
    QCOMPARE(spin.Value(), 1000);
    QCOMPARE(spin.lineEdit()->text(), QStringLiteral("1000"));
    spin.SetValue(-5000);
    QCOMPARE(spin.Value(), -1000);
}

void TestWidgets::spinClampsOnFocusLoss()
{
    QWidget window;
    auto* spin = new TCSpinEdit(&window);
    spin->SetRange(0, 32);
    auto* other = new QLineEdit(&window);
    other->move(0, 40);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    spin->setFocus();
    spin->lineEdit()->selectAll();
    QTest::keyClicks(spin->lineEdit(), QStringLiteral("77"));
    QCOMPARE(spin->lineEdit()->text(), QStringLiteral("77"));
    other->setFocus();
    QTRY_COMPARE(spin->lineEdit()->text(), QStringLiteral("32"));
    spin->setFocus();
    spin->lineEdit()->selectAll();
    QTest::keyClicks(spin->lineEdit(), QStringLiteral("ab"));
    QCOMPARE(spin->lineEdit()->text(), QStringLiteral("ab"));
    other->setFocus();
    QTRY_COMPARE(spin->lineEdit()->text(), QStringLiteral("0"));
}

void TestWidgets::recorderSeesBoxesAndAnswers()
{
    MessageBoxRecorder boxes;
    boxes.Answer(MbAnswer::No);
    QCOMPARE(MessageBox(QStringLiteral("Dodać?"), QStringLiteral("Potwierdź"), MbIcon::Question,
                 MbButtons::YesNoCancel),
        MbAnswer::No);
    QCOMPARE(MessageBox(QStringLiteral("Zły port"), QStringLiteral("Błąd portu szeregowego")),
        MbAnswer::Ok);
    // Past the script a question is cancelled, never answered yes by accident.
    QCOMPARE(MessageBox(QStringLiteral("Jeszcze?"), QStringLiteral("Potwierdź"), MbIcon::Question,
                 MbButtons::YesNoCancel),
        MbAnswer::Cancel);
    ShowMessage(QStringLiteral("Gotowe"));

    QCOMPARE(boxes.Records().size(), 4);
    const MessageBoxRecord& q = boxes.Records()[0];
    QCOMPARE(q.kind, MbKind::MessageBox);
    QCOMPARE(q.text, QStringLiteral("Dodać?"));
    QCOMPARE(q.caption, QStringLiteral("Potwierdź"));
    QCOMPARE(q.icon, MbIcon::Question);
    QCOMPARE(q.buttons, MbButtons::YesNoCancel);
    const MessageBoxRecord& w = boxes.Records()[1];
    QCOMPARE(w.icon, MbIcon::Warning);
    QCOMPARE(w.buttons, MbButtons::Ok);
    QCOMPARE(boxes.Records()[3].kind, MbKind::ShowMessage);
    QCOMPARE(boxes.Records()[3].text, QStringLiteral("Gotowe"));
}

void TestWidgets::exceptionsReachTheReport()
{
    MessageBoxRecorder boxes;
    bool after = false;
    ReportExceptions([&] {
        throw std::runtime_error("Unable to write to ./Cards.ini");
        after = true;
    });
    ReportExceptions([] { throw 42; });
    QVERIFY(!after);
    QCOMPARE(boxes.Records().size(), 2);
    QCOMPARE(boxes.Records()[0].kind, MbKind::Exception);
    QCOMPARE(boxes.Records()[0].text, QStringLiteral("Unable to write to ./Cards.ini"));
    QCOMPARE(boxes.Records()[1].text, QString());
}

QTEST_MAIN(TestWidgets)
#include "tst_widgets.moc"

void TestWidgets::centeredTextAsDrawText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QFont>("font");
    QTest::addColumn<QRect>("rect");
    const QFont lamp = ArialPoints(10, true);
    QFont big = ArialPoints(12);
    QFont pixels = lamp;
    pixels.setPixelSize(21);
    const QRect panel(2, 2, 141, 46);
    QTest::newRow("lamp") << QStringLiteral("Drzwi") << lamp << panel;
    QTest::newRow("Polish letters") << QStringLiteral("Światło garaż") << lamp << panel;
    QTest::newRow("odd sizes") << QStringLiteral("Ruch hol") << lamp << QRect(3, 1, 140, 47);
    QTest::newRow("one letter") << QStringLiteral("W") << big << QRect(0, 0, 31, 13);
    QTest::newRow("blanks around") << QStringLiteral("  Pompa  ") << big << panel;
    QTest::newRow("wider than the panel")
        << QStringLiteral("Oświetlenie ogrodu i podjazdu od strony ulicy") << lamp << panel;
    QTest::newRow("taller than the panel")
        << QStringLiteral("Brama") << pixels << QRect(1, 1, 90, 15);
    QTest::newRow("pixel size") << QStringLiteral("Zalanie piwnicy") << pixels << panel;
    QTest::newRow("right to left") << QString::fromUtf8("שער Brama") << lamp << panel;
    QTest::newRow("mnemonic left as is") << QStringLiteral("R&D") << lamp << panel;
    QTest::newRow("two lines, drawn by drawText") << QStringLiteral("Drzwi\nOkno") << lamp << panel;
    QTest::newRow("tab") << QStringLiteral("a\tb") << lamp << panel;
    QTest::newRow("empty") << QString() << lamp << panel;
}

// The panels' captions are laid out once; on screen they must be what Qt's own drawText gives.
void TestWidgets::centeredTextAsDrawText()
{
    QFETCH(QString, text);
    QFETCH(QFont, font);
    QFETCH(QRect, rect);
    const auto picture = [&](const std::function<void(QPainter&)>& draw) {
        QImage image(150, 54, QImage::Format_RGB32);
        image.fill(QColor(0, 255, 0));
        QPainter p(&image);
        p.setFont(font);
        p.setPen(QColor(64, 0, 128));
        draw(p);
        return image;
    };
    const QImage qt = picture([&](QPainter& p) { p.drawText(rect, Qt::AlignCenter, text); });
    // Some text on the image, as the reference must not be a blank one by accident.
    QVERIFY(text.trimmed().isEmpty() || qt != picture([](QPainter&) {}));
    CenteredText cached;
    QCOMPARE(picture([&](QPainter& p) { cached.Draw(p, rect, text); }), qt);
    // Drawn again from what the first time laid out.
    QCOMPARE(picture([&](QPainter& p) { cached.Draw(p, rect, text); }), qt);
    // Another text or font in between is laid out anew, and the first comes back right.
    QFont other = font;
    other.setItalic(true);
    const QImage italic = picture([&](QPainter& p) {
        p.setFont(other);
        p.drawText(rect, Qt::AlignCenter, QStringLiteral("Okno"));
    });
    QCOMPARE(picture([&](QPainter& p) {
        p.setFont(other);
        cached.Draw(p, rect, QStringLiteral("Okno"));
    }),
        italic);
    QCOMPARE(picture([&](QPainter& p) { cached.Draw(p, rect, text); }), qt);
}

// A panel on the screen, caption and all, against the same face drawn by Qt's drawText.
void TestWidgets::panelCaptionAsDrawText()
{
    QWidget window;
    window.resize(300, 100);
    TPanel panel(&window);
    panel.setGeometry(10, 10, 145, 50);
    panel.SetBevels(Bevel::None, Bevel::None);
    panel.SetColor(clLime);
    panel.SetFontColor(clBlack);
    panel.setFont(ArialPoints(10, true));
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    for (const QString& caption :
        { QStringLiteral("Światło hol"), QStringLiteral("Dym"), QStringLiteral("Światło hol") }) {
        panel.SetCaption(caption);
        QImage expected(panel.size(), QImage::Format_RGB32);
        expected.fill(ToQColor(clLime));
        {
            QPainter p(&expected);
            p.setFont(panel.font());
            p.setPen(ToQColor(clBlack));
            p.drawText(panel.rect(), Qt::AlignCenter, caption);
        }
        QCOMPARE(panel.grab().toImage().convertToFormat(QImage::Format_RGB32), expected);
    }
}
