// The platform's small window pieces: colour integers, tags, the forgiving spin field, boxes.
#include "platform/widgets/colors.h"
#include "platform/widgets/message_box.h"
#include "platform/widgets/spin_edit.h"
#include "platform/widgets/tag.h"
#include "platform/widgets/tgroupbox.h"
#include "platform/widgets/tpanel.h"

#include <QApplication>
#include <QGraphicsColorizeEffect>
#include <QGroupBox>
#include <QLineEdit>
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
