// SPDX-License-Identifier: GPL-3.0-or-later
// The port panel and gauge panel dialogs: filled from a panel's settings, edited through their
// controls (colour pickers answered from the test), and what they hand back.
#include "dashboard/records.h"
#include "dialogs/tform2.h"
#include "dialogs/tform3.h"
#include "platform/widgets/color_dialog.h"
#include "platform/widgets/spin_edit.h"
#include "platform/widgets/tag.h"
#include "platform/widgets/tpanel.h"
#include "tests/support/dialog_answer.h"

#include <QApplication>
#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QDeadlineTimer>
#include <QFocusEvent>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <cmath>
#include <functional>
#include <limits>

namespace {

// Runs script inside the dialog's modal loop.
void Run(QDialog& dlg, const std::function<void()>& script)
{
    WithDialog([&dlg] { dlg.exec(); }, [&script](QWidget&) { script(); });
}

// Waits for a modal colour dialog named name to open, then lets answer act on it as the user.
void AnswerColourDialog(const QString& name, const std::function<void(QColorDialog*)>& answer)
{
    auto* timer = new QTimer;
    const QDeadlineTimer deadline(30000);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, name, answer, deadline] {
        auto* dlg = qobject_cast<QColorDialog*>(QApplication::activeModalWidget());
        if (deadline.hasExpired()) {
            // A picker that is not the expected one must not keep the test waiting for a person.
            if (dlg)
                dlg->reject();
            timer->deleteLater();
            return;
        }
        if (!dlg || !dlg->isVisible() || dlg->objectName() != name)
            return;
        timer->stop();
        timer->deleteLater();
        answer(dlg);
    });
    timer->start(5);
}

TPanelProp PortProps()
{
    TPanelProp p;
    p.portName = QStringLiteral("Pompa");
    p.bgColor = 0x00FF00; // green
    p.fgColor = 0x0000FF; // red
    p.invert = false;
    p.gaugeName = QStringLiteral("untouched");
    return p;
}

TPanelProp GaugeProps()
{
    TPanelProp p;
    p.gaugeName = QStringLiteral("Temperatura");
    p.subname = QStringLiteral("kocioł");
    p.unit = QStringLiteral("°C");
    p.divider = 10;
    p.factor = 1;
    p.warnEnabled = true;
    p.warnValue = 60;
    p.alarmEnabled = false;
    p.alarmValue = 80;
    p.cmd1hChart = QStringLiteral("at+log1h?");
    p.cmd12hChart = QStringLiteral("at+log12h?");
    p.portName = QStringLiteral("untouched");
    return p;
}

void Type(QLineEdit* edit, const QString& text)
{
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Delete);
    for (const QChar c : text)
        QTest::sendKeyEvent(QTest::Click, edit, Qt::Key_unknown, QString(c), Qt::NoModifier);
}

bool HasLabel(const QWidget* dlg, const QString& text)
{
    for (const QLabel* l : dlg->findChildren<QLabel*>()) {
        if (l->text() == text)
            return true;
    }
    for (const QGroupBox* g : dlg->findChildren<QGroupBox*>()) {
        if (g->title() == text)
            return true;
    }
    return false;
}

const QString kHigh = QStringLiteral("Kolor dla stanu wysokiego");
const QString kLow = QStringLiteral("Kolor dla stanu niskiego");

}

class TestPanelDialogs : public QObject
{
    Q_OBJECT
private slots:
    void portControls();
    void portCaption_data();
    void portCaption();
    void portSwatchesAndSave();
    void portPicker_data();
    void portPicker();
    void portClosedHandsNothingBack();
    void portActivationRefreshesSwatches();

    void gaugeControls();
    void gaugeDivider_data();
    void gaugeDivider();
    void gaugeDividerChosenByUser();
    void gaugeStoredValues_data();
    void gaugeStoredValues();
    void gaugeTyped_data();
    void gaugeTyped();
    void gaugeLeavingFieldClamps();
    void gaugeEnabling_data();
    void gaugeEnabling();
    void gaugeRoundTripAndClose();

    void leavingAndEnter_data();
    void leavingAndEnter();
};

void TestPanelDialogs::portControls()
{
    TForm2 dlg;
    QCOMPARE(dlg.BtnBgColor->text(), QStringLiteral("Tło"));
    QCOMPARE(dlg.BtnFgColor->text(), QStringLiteral("Tekst "));
    QCOMPARE(dlg.CbxInvert->text(), QStringLiteral("Inwersja stanu"));
    QCOMPARE(dlg.BtnSave->text(), QStringLiteral("Zapisz"));
    QCOMPARE(dlg.GroupBox1->title(), kHigh);
    QVERIFY(HasLabel(&dlg, QStringLiteral("Nazwa")));
    QCOMPARE(dlg.PlBg->size(), QSize(25, 25));
    QCOMPARE(dlg.PlFg->size(), QSize(25, 25));
    QCOMPARE(dlg.DlBgColor->objectName(), QStringLiteral("DlBgColor"));
    QCOMPARE(dlg.DlFgColor->objectName(), QStringLiteral("DlFgColor"));
    // The colour controls and the inversion box sit in the frame whose caption switches.
    for (QWidget* w : std::initializer_list<QWidget*> {
             dlg.BtnBgColor, dlg.BtnFgColor, dlg.PlBg, dlg.PlFg, dlg.CbxInvert })
        QCOMPARE(w->parentWidget(), dlg.GroupBox1);
}

// The frame's caption follows the inversion box: as loaded, then after the user's clicks.
void TestPanelDialogs::portCaption_data()
{
    QTest::addColumn<bool>("before");
    QTest::addColumn<bool>("invert");
    QTest::addColumn<int>("clicks");
    QTest::addColumn<QString>("caption");

    QTest::newRow("not inverted") << false << false << 0 << kHigh;
    QTest::newRow("inverted after an inverted panel") << true << true << 0 << kLow;
    QTest::newRow("inverted after a plain panel") << false << true << 0 << kLow;
    QTest::newRow("plain after an inverted panel") << true << false << 0 << kHigh;
    QTest::newRow("inverted, unticked") << false << true << 1 << kHigh;
    QTest::newRow("plain, ticked") << false << false << 1 << kLow;
    QTest::newRow("inverted, clicked twice") << true << true << 2 << kLow;
}

void TestPanelDialogs::portCaption()
{
    QFETCH(bool, before);
    QFETCH(bool, invert);
    QFETCH(int, clicks);
    QFETCH(QString, caption);

    TForm2 dlg;
    TPanelProp p = PortProps();
    p.invert = before;
    dlg.LoadFrom(p);
    p.invert = invert;
    dlg.LoadFrom(p);
    QCOMPARE(dlg.GroupBox1->title(), invert ? kLow : kHigh);
    Run(dlg, [&] {
        for (int i = 0; i < clicks; ++i)
            dlg.CbxInvert->click();
        QCOMPARE(dlg.GroupBox1->title(), caption);
        dlg.BtnSave->click();
    });
    QVERIFY(dlg.Saved());
    TPanelProp out;
    dlg.SaveTo(out);
    QCOMPARE(out.invert, caption == kLow);
}

void TestPanelDialogs::portSwatchesAndSave()
{
    TForm2 dlg;
    setTag(dlg.BtnSave, 1);
    TPanelProp p = PortProps();
    dlg.LoadFrom(p);
    QCOMPARE(tagOf(dlg.BtnSave), 0);
    Run(dlg, [&] {
        // The swatches show the pickers' colours once the dialog is up.
        QCOMPARE(dlg.PlBg->Color(), TColor(0x00FF00));
        QCOMPARE(dlg.PlFg->Color(), TColor(0x0000FF));
        QCOMPARE(dlg.PlBg->grab().toImage().pixelColor(12, 12), QColor(0, 255, 0));
        QCOMPARE(dlg.PlFg->grab().toImage().pixelColor(12, 12), QColor(255, 0, 0));
        QCOMPARE(dlg.EdName->text(), QStringLiteral("Pompa"));
        Type(dlg.EdName, QStringLiteral("Żarówka"));
        dlg.BtnSave->click();
    });
    QCOMPARE(tagOf(dlg.BtnSave), 1);
    TPanelProp out = p;
    dlg.SaveTo(out);
    QCOMPARE(out.portName, QStringLiteral("Żarówka"));
    QCOMPARE(out.bgColor, TColor(0x00FF00));
    QCOMPARE(out.fgColor, TColor(0x0000FF));
    QCOMPARE(out.invert, false);
    QCOMPARE(out.gaugeName, QStringLiteral("untouched"));
}

void TestPanelDialogs::portPicker_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<bool>("accept");
    QTest::addColumn<TColor>("background");
    QTest::addColumn<TColor>("text");

    // Chosen in the picker: R 0x12, G 0x34, B 0x56, which the settings keep as 0x563412.
    QTest::newRow("background accepted")
        << "BtnBgColor" << true << TColor(0x563412) << TColor(0x0000FF);
    QTest::newRow("background cancelled")
        << "BtnBgColor" << false << TColor(0x00FF00) << TColor(0x0000FF);
    QTest::newRow("text accepted") << "BtnFgColor" << true << TColor(0x00FF00) << TColor(0x563412);
    QTest::newRow("text cancelled")
        << "BtnFgColor" << false << TColor(0x00FF00) << TColor(0x0000FF);
}

void TestPanelDialogs::portPicker()
{
    QFETCH(QString, button);
    QFETCH(bool, accept);
    QFETCH(TColor, background);
    QFETCH(TColor, text);

    TForm2 dlg;
    dlg.LoadFrom(PortProps());
    const bool bg = button == "BtnBgColor";
    QColor startedFrom;
    bool answered = false;
    Run(dlg, [&] {
        AnswerColourDialog(bg ? "DlBgColor" : "DlFgColor", [&](QColorDialog* picker) {
            startedFrom = picker->currentColor();
            // The user browses to another colour either way.
            picker->setCurrentColor(QColor(0x12, 0x34, 0x56));
            answered = true;
            if (accept)
                picker->accept();
            else
                picker->reject();
        });
        dlg.findChild<QPushButton*>(button)->click();
        QVERIFY(answered);
        QCOMPARE(dlg.PlBg->Color(), background);
        QCOMPARE(dlg.PlFg->Color(), text);
        QVERIFY(dlg.isVisible());
        dlg.BtnSave->click();
    });
    QCOMPARE(startedFrom, bg ? QColor(0, 255, 0) : QColor(255, 0, 0));
    QVERIFY(dlg.Saved());
    TPanelProp out;
    dlg.SaveTo(out);
    QCOMPARE(out.bgColor, background);
    QCOMPARE(out.fgColor, text);
    QCOMPARE(dlg.DlBgColor->Color(), background);
    QCOMPARE(dlg.DlFgColor->Color(), text);
}

void TestPanelDialogs::portClosedHandsNothingBack()
{
    TForm2 dlg;
    dlg.LoadFrom(PortProps());
    Run(dlg, [&] {
        Type(dlg.EdName, QStringLiteral("inna"));
        dlg.CbxInvert->click();
        AnswerColourDialog("DlBgColor", [](QColorDialog* picker) {
            picker->setCurrentColor(Qt::blue);
            picker->accept();
        });
        dlg.BtnBgColor->click();
        dlg.close();
    });
    QVERIFY(!dlg.Saved());
    QCOMPARE(tagOf(dlg.BtnSave), 0);
}

// Each time the dialog becomes the active window the swatches show what the pickers hold.
void TestPanelDialogs::portActivationRefreshesSwatches()
{
    TForm2 dlg;
    dlg.LoadFrom(PortProps());
    dlg.show();
    QVERIFY(QTest::qWaitForWindowActive(&dlg));
    QCOMPARE(dlg.PlBg->Color(), TColor(0x00FF00));

    QWidget other;
    other.show();
    other.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&other));
    dlg.DlBgColor->SetColor(0x123456);
    dlg.DlFgColor->SetColor(0x654321);
    QCOMPARE(dlg.PlBg->Color(), TColor(0x00FF00));

    dlg.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&dlg));
    QCOMPARE(dlg.PlBg->Color(), TColor(0x123456));
    QCOMPARE(dlg.PlFg->Color(), TColor(0x654321));
}

void TestPanelDialogs::gaugeControls()
{
    TForm3 dlg;
    for (const char* text : { "Nazwa:", "Subnazwa:", "Dzielnik:", "Współczynnik:", "Jednostka:",
             "Wartości", "Wykresy", "Komenda dla 1 godz.", "Komenda dla 12 godz." })
        QVERIFY2(HasLabel(&dlg, QString::fromUtf8(text)), text);
    QCOMPARE(dlg.CbxWarn->text(), QStringLiteral("Ostrzegawcza:"));
    QCOMPARE(dlg.CbxAlarm->text(), QStringLiteral("Alarmowa:"));
    QCOMPARE(dlg.BtnSave->text(), QStringLiteral("Zapisz"));
    QVERIFY(!dlg.CbDiv->isEditable());
    QCOMPARE(dlg.CbDiv->count(), 4);
    const QStringList entries { "1", "10", "100", "1000" };
    for (int i = 0; i < entries.size(); ++i)
        QCOMPARE(dlg.CbDiv->itemText(i), entries[i]);
    for (TCSpinEdit* s : { dlg.CsFactor, dlg.CSEdWarn, dlg.CSEdAlarm }) {
        QCOMPARE(s->MinValue(), -1000);
        QCOMPARE(s->MaxValue(), 1000);
    }
    // Both threshold fields start disabled.
    QVERIFY(!dlg.CSEdWarn->isEnabled());
    QVERIFY(!dlg.CSEdAlarm->isEnabled());
}

void TestPanelDialogs::gaugeDivider_data()
{
    QTest::addColumn<float>("divider");
    QTest::addColumn<QString>("shown");

    QTest::newRow("100") << 100.0f << "100";
    QTest::newRow("5 is not listed") << 5.0f << "1";
    QTest::newRow("1") << 1.0f << "1";
    QTest::newRow("10") << 10.0f << "10";
    QTest::newRow("1000") << 1000.0f << "1000";
    QTest::newRow("fraction dropped: 10.7") << 10.7f << "10";
    QTest::newRow("fraction dropped: 100.99") << 100.99f << "100";
    QTest::newRow("just below 100") << 99.99f << "1";
    QTest::newRow("0") << 0.0f << "1";
    QTest::newRow("-10") << -10.0f << "1";
    QTest::newRow("10000") << 10000.0f << "1";
    QTest::newRow("huge") << 1e30f << "1";
    QTest::newRow("not a number") << std::numeric_limits<float>::quiet_NaN() << "1";
}

// A stored divider selects its entry, and the dialog hands back the entry's number.
void TestPanelDialogs::gaugeDivider()
{
    QFETCH(float, divider);
    QFETCH(QString, shown);

    TForm3 dlg;
    TPanelProp p = GaugeProps();
    p.divider = 1000;
    dlg.LoadFrom(p);
    p.divider = divider;
    dlg.LoadFrom(p);
    QCOMPARE(dlg.CbDiv->currentText(), shown);
    Run(dlg, [&] { dlg.BtnSave->click(); });
    TPanelProp out;
    dlg.SaveTo(out);
    QCOMPARE(out.divider, shown.toFloat());
}

void TestPanelDialogs::gaugeDividerChosenByUser()
{
    TForm3 dlg;
    TPanelProp p = GaugeProps();
    p.divider = 5;
    dlg.LoadFrom(p);
    Run(dlg, [&] {
        QTest::keyClick(dlg.CbDiv, Qt::Key_End);
        dlg.BtnSave->click();
    });
    TPanelProp out;
    dlg.SaveTo(out);
    QCOMPARE(out.divider, 1000.0f);
}

// Stored numbers outside -1000 to 1000 are shown and handed back clamped.
void TestPanelDialogs::gaugeStoredValues_data()
{
    QTest::addColumn<int>("stored");
    QTest::addColumn<int>("shown");

    QTest::newRow("2500") << 2500 << 1000;
    QTest::newRow("-2500") << -2500 << -1000;
    QTest::newRow("1000") << 1000 << 1000;
    QTest::newRow("-1000") << -1000 << -1000;
    QTest::newRow("1001") << 1001 << 1000;
    QTest::newRow("0") << 0 << 0;
    QTest::newRow("-37") << -37 << -37;
}

void TestPanelDialogs::gaugeStoredValues()
{
    QFETCH(int, stored);
    QFETCH(int, shown);

    TForm3 dlg;
    TPanelProp p = GaugeProps();
    p.factor = stored;
    p.warnValue = stored;
    p.alarmValue = stored;
    dlg.LoadFrom(p);
    Run(dlg, [&] {
        for (TCSpinEdit* s : { dlg.CsFactor, dlg.CSEdWarn, dlg.CSEdAlarm })
            QCOMPARE(s->lineEdit()->text(), QString::number(shown));
        dlg.BtnSave->click();
    });
    TPanelProp out;
    dlg.SaveTo(out);
    QCOMPARE(out.factor, shown);
    QCOMPARE(out.warnValue, shown);
    QCOMPARE(out.alarmValue, shown);
}

// Text the user leaves in a numeric field: no number reads as -1000, out of range is clamped.
// The dialog is left with a mouse click on "Zapisz" (the field loses the focus first) or with
// Enter in the field (the default button, no focus change).
void TestPanelDialogs::gaugeTyped_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("enter");
    QTest::addColumn<int>("value");

    for (const char* field : { "CsFactor", "CSEdWarn", "CSEdAlarm" }) {
        for (const bool enter : { false, true }) {
            const char* how = enter ? "Enter" : "mouse";
            const QString f = QLatin1String(field);
            QTest::addRow("%s, %s: letters", field, how) << f << "abc" << enter << -1000;
            QTest::addRow("%s, %s: empty", field, how) << f << "" << enter << -1000;
            QTest::addRow("%s, %s: 5000", field, how) << f << "5000" << enter << 1000;
            QTest::addRow("%s, %s: -5000", field, how) << f << "-5000" << enter << -1000;
            QTest::addRow("%s, %s: 250", field, how) << f << "250" << enter << 250;
            QTest::addRow("%s, %s: -7", field, how) << f << "-7" << enter << -7;
            QTest::addRow("%s, %s: 12x", field, how) << f << "12x" << enter << -1000;
        }
    }
}

void TestPanelDialogs::gaugeTyped()
{
    QFETCH(QString, field);
    QFETCH(QString, typed);
    QFETCH(bool, enter);
    QFETCH(int, value);

    TForm3 dlg;
    TPanelProp p = GaugeProps();
    p.alarmEnabled = true;
    p.warnEnabled = true;
    dlg.LoadFrom(p);
    auto* spin = dlg.findChild<TCSpinEdit*>(field);
    QVERIFY(spin);
    Run(dlg, [&] {
        QVERIFY(QTest::qWaitForWindowActive(&dlg));
        spin->setFocus();
        Type(spin->lineEdit(), typed);
        if (enter)
            QTest::keyClick(spin->lineEdit(), Qt::Key_Return);
        else
            QTest::mouseClick(dlg.BtnSave, Qt::LeftButton);
    });
    QVERIFY(dlg.Saved());
    TPanelProp out;
    dlg.SaveTo(out);
    const int got = field == "CsFactor" ? out.factor
        : field == "CSEdWarn"           ? out.warnValue
                                        : out.alarmValue;
    QCOMPARE(got, value);
    // The settled number is what the field shows afterwards.
    QCOMPARE(spin->lineEdit()->text(), QString::number(value));
}

void TestPanelDialogs::gaugeLeavingFieldClamps()
{
    TForm3 dlg;
    dlg.LoadFrom(GaugeProps());
    Run(dlg, [&] {
        Type(dlg.CsFactor->lineEdit(), QStringLiteral("4321"));
        QFocusEvent leave(QEvent::FocusOut, Qt::TabFocusReason);
        QApplication::sendEvent(dlg.CsFactor, &leave);
        QCOMPARE(dlg.CsFactor->lineEdit()->text(), QStringLiteral("1000"));
    });
}

void TestPanelDialogs::gaugeEnabling_data()
{
    QTest::addColumn<bool>("warnBefore");
    QTest::addColumn<bool>("alarmBefore");
    QTest::addColumn<bool>("warn");
    QTest::addColumn<bool>("alarm");

    QTest::newRow("both enabled") << false << false << true << true;
    QTest::newRow("only warning") << true << true << true << false;
    QTest::newRow("only alarm, after a panel without alarm") << true << false << false << true;
    QTest::newRow("neither, after a panel with both") << true << true << false << false;
}

void TestPanelDialogs::gaugeEnabling()
{
    QFETCH(bool, warnBefore);
    QFETCH(bool, alarmBefore);
    QFETCH(bool, warn);
    QFETCH(bool, alarm);

    TForm3 dlg;
    TPanelProp p = GaugeProps();
    p.warnEnabled = warnBefore;
    p.alarmEnabled = alarmBefore;
    dlg.LoadFrom(p);
    p.warnEnabled = warn;
    p.alarmEnabled = alarm;
    p.warnValue = 11;
    p.alarmValue = 22;
    dlg.LoadFrom(p);
    Run(dlg, [&] {
        QCOMPARE(dlg.CSEdWarn->isEnabled(), warn);
        QCOMPARE(dlg.CSEdAlarm->isEnabled(), alarm);
        // The user flips both boxes: each field follows its box at once.
        dlg.CbxWarn->click();
        dlg.CbxAlarm->click();
        QCOMPARE(dlg.CSEdWarn->isEnabled(), !warn);
        QCOMPARE(dlg.CSEdAlarm->isEnabled(), !alarm);
        dlg.BtnSave->click();
    });
    TPanelProp out;
    dlg.SaveTo(out);
    QCOMPARE(out.warnEnabled, !warn);
    QCOMPARE(out.alarmEnabled, !alarm);
    // A disabled field's value is handed back too.
    QCOMPARE(out.warnValue, 11);
    QCOMPARE(out.alarmValue, 22);
}

void TestPanelDialogs::gaugeRoundTripAndClose()
{
    TForm3 dlg;
    const TPanelProp p = GaugeProps();
    dlg.LoadFrom(p);
    Run(dlg, [&] { dlg.BtnSave->click(); });
    QVERIFY(dlg.Saved());
    TPanelProp out = p;
    out.gaugeName.clear();
    out.cmd12hChart.clear();
    dlg.SaveTo(out);
    QCOMPARE(out.gaugeName, p.gaugeName);
    QCOMPARE(out.subname, p.subname);
    QCOMPARE(out.unit, p.unit);
    QCOMPARE(out.divider, 10.0f);
    QCOMPARE(out.factor, 1);
    QCOMPARE(out.warnEnabled, true);
    QCOMPARE(out.alarmEnabled, false);
    QCOMPARE(out.warnValue, 60);
    QCOMPARE(out.alarmValue, 80);
    QCOMPARE(out.cmd1hChart, QStringLiteral("at+log1h?"));
    QCOMPARE(out.cmd12hChart, QStringLiteral("at+log12h?"));
    QCOMPARE(out.portName, QStringLiteral("untouched"));

    // Reused: the saved flag starts at 0 again, and closing the window keeps it there.
    dlg.LoadFrom(p);
    QCOMPARE(tagOf(dlg.BtnSave), 0);
    Run(dlg, [&] {
        Type(dlg.EdName, QStringLiteral("zmieniona"));
        dlg.CbxAlarm->click();
        QTest::keyClick(&dlg, Qt::Key_Escape);
    });
    QVERIFY(!dlg.Saved());
}

void TestPanelDialogs::leavingAndEnter_data()
{
    QTest::addColumn<bool>("gauge");
    QTest::addColumn<QString>("how");
    QTest::addColumn<bool>("saved");
    for (const bool gauge : { false, true }) {
        const char* which = gauge ? "gauge" : "port";
        QTest::addRow("%s: Anuluj", which) << gauge << "Anuluj" << false;
        QTest::addRow("%s: Esc", which) << gauge << "Esc" << false;
        QTest::addRow("%s: Enter in the name field saves", which) << gauge << "Enter" << true;
    }
}

// Both ways out without "Zapisz" hand nothing back; Enter in the name is "Zapisz", and opens no
// colour picker on the way.
void TestPanelDialogs::leavingAndEnter()
{
    QFETCH(bool, gauge);
    QFETCH(QString, how);
    QFETCH(bool, saved);
    TForm2 port;
    TForm3 gaugeDialog;
    QDialog& dlg = gauge ? static_cast<QDialog&>(gaugeDialog) : port;
    QLineEdit* name = gauge ? gaugeDialog.EdName : port.EdName;
    QPushButton* cancel = gauge ? gaugeDialog.BtnCancel : port.BtnCancel;
    if (gauge)
        gaugeDialog.LoadFrom(GaugeProps());
    else
        port.LoadFrom(PortProps());
    QCOMPARE(cancel->text(), QStringLiteral("Anuluj"));
    // A picker opened by mistake is said and closed, so the test fails instead of hanging.
    bool pickerOpened = false;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&pickerOpened] {
        if (auto* picker = qobject_cast<QColorDialog*>(QApplication::activeModalWidget())) {
            pickerOpened = true;
            picker->reject();
        }
    });
    watch.start(5);
    Run(dlg, [&] {
        QVERIFY(QTest::qWaitForWindowActive(&dlg));
        Type(name, QStringLiteral("inna"));
        if (how == QStringLiteral("Anuluj"))
            cancel->click();
        else if (how == QStringLiteral("Esc"))
            QTest::keyClick(&dlg, Qt::Key_Escape);
        else
            QTest::keyClick(name, Qt::Key_Return);
        QVERIFY(!dlg.isVisible());
    });
    QCOMPARE(gauge ? gaugeDialog.Saved() : port.Saved(), saved);
    QVERIFY(!pickerOpened);
    TPanelProp out = gauge ? GaugeProps() : PortProps();
    if (saved && gauge)
        gaugeDialog.SaveTo(out);
    else if (saved)
        port.SaveTo(out);
    QCOMPARE(gauge ? out.gaugeName : out.portName,
        saved ? QStringLiteral("inna")
              : (gauge ? QStringLiteral("Temperatura") : QStringLiteral("Pompa")));
}

QTEST_MAIN(TestPanelDialogs)
#include "tst_panel_dialogs.moc"
