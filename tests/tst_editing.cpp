// SPDX-License-Identifier: GPL-3.0-or-later
// Editing the dashboard from the main window: page buttons, page and panel dialogs, output clicks.
#include "platform/com_port.h"
#include "platform/ini_file.h"
#include "platform/widgets/popup_menu.h"
#include "platform/widgets/spin_edit.h"
#include "platform/widgets/tpanel.h"
#include "tests/support/app_fixture.h"
#include "tests/support/dialog_answer.h"
#include "tests/support/serial_fixture.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <functional>

namespace {

const QString kSet = QStringLiteral("COM1/C000");

// Page 0: an output box at byte 1 and an input box at byte 0; page 1: a gauge box at byte 2.
void WriteDashboard()
{
    WriteFile(QStringLiteral("Cards.ini"),
        "[COM1/C000]\r\nCNT=3\r\n[COM1/C000/page0]\r\nname=Porty\r\nGbxCnt=2\r\n"
        "GbxAddr0=1\r\nGbxType0=1\r\nGbxCaption0=Wyjścia\r\nGbxAddr1=0\r\nGbxType1=0\r\n"
        "GbxCaption1=Wejścia\r\n[COM1/C000/page1]\r\nname=Pomiary\r\nGbxCnt=1\r\n"
        "GbxAddr0=2\r\nGbxType0=2\r\nGbxCaption0=Czujniki\r\n");
    WriteFile(QStringLiteral("Panels.ini"),
        "[COM1/C000/page0_Gbx0]\r\nCNT=8\r\npage0_Gbx0_OUT5_invert=1\r\n"
        "[COM1/C000/page0_Gbx1]\r\nCNT=8\r\n"
        "[COM1/C000/page1_Gbx0]\r\nCNT=2\r\npage1_Gbx0_GAUGE0_name=Kocioł\r\n"
        "page1_Gbx0_GAUGE0_factor=2500\r\npage1_Gbx0_GAUGE0_div=100\r\n");
}

template <typename T> T* Child(QWidget& dialog, const char* name)
{
    T* child = dialog.findChild<T*>(QLatin1String(name));
    if (!child)
        qWarning("no %s in the dialog", name);
    return child;
}

// False when command opened a modal dialog; one opened by mistake is closed again, so that the
// test fails instead of waiting for a person.
bool OpensNoDialog(const std::function<void()>& command)
{
    QObject guard;
    bool opened = false;
    QTimer::singleShot(0, &guard, [&opened] {
        if (QWidget* dialog = QApplication::activeModalWidget()) {
            opened = true;
            dialog->close();
        }
    });
    command();
    QCoreApplication::processEvents();
    return !opened;
}

// Opens the panel's settings from its context menu; answer works on the dialog.
TPanel* EditPanel(TForm1& f, const char* name, const std::function<void(QWidget&)>& answer)
{
    auto* body = f.findChild<TPanel*>(QLatin1String(name));
    if (!body)
        qWarning("no panel %s", name);
    SetPopupComponent(f.PlEditMenu, body);
    WithDialog([&] { f.PlEdit->trigger(); }, answer);
    return body;
}

}

class TestEditing : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void pageButtons_data();
    void pageButtons();

    void pageEditorAddsGroupBox();
    void pageEditorClosedChangesNothing();
    void editingPausesServingPcPoll();
    void pageEditorOnlyOnTabSheets();
    void pageEditorOnOverfullPage();
    void portPanelSettingsSaved();
    void gaugeSettingsSavedWithoutCaption();
    void cancelledGaugeDialogKeepsSettings();
    void leavingWithoutSaving_data();
    void leavingWithoutSaving();
    void addedPageEditor_data();
    void addedPageEditor();

    void dashboardMenu_data();
    void dashboardMenu();
    void dashboardMenuOpensDialogs();

    void outputCommands_data();
    void outputCommands();

    void newUserBuildsDashboardOnLiveBoard();

private:
    std::unique_ptr<WorkFolder> m_dir;
};

void TestEditing::init()
{
    m_dir = std::make_unique<WorkFolder>();
    QVERIFY(m_dir->IsValid());
}

void TestEditing::cleanup() { m_dir.reset(); }

void TestEditing::pageButtons_data()
{
    QTest::addColumn<int>("pages");
    QTest::addColumn<QString>("button");
    QTest::addColumn<int>("expected");
    // A page never made (no name, no group boxes) opens in the page editor as it is added.
    QTest::addColumn<bool>("editorOpens");
    QTest::newRow("+ on no page") << 0 << "BtnAddPage" << 1 << true;
    QTest::newRow("+ on one page brings back its kept second") << 1 << "BtnAddPage" << 2 << false;
    QTest::newRow("+ on six pages") << 6 << "BtnAddPage" << 7 << true;
    QTest::newRow("+ on seven pages does nothing") << 7 << "BtnAddPage" << 7 << false;
    QTest::newRow("- on three pages") << 3 << "BtnSubPage" << 2 << false;
    QTest::newRow("- on no page does nothing") << 0 << "BtnSubPage" << 0 << false;
    QTest::newRow("- on a hand-edited 99 removes the last page shown")
        << 99 << "BtnSubPage" << 6 << false;
    QTest::newRow("+ on a hand-edited -4 adds the first page") << -4 << "BtnAddPage" << 1 << true;
}

void TestEditing::pageButtons()
{
    QFETCH(int, pages);
    QFETCH(QString, button);
    QFETCH(int, expected);
    QFETCH(bool, editorOpens);
    WriteFile(QStringLiteral("Cards.ini"),
        "; pages of the test board\r\n[COM1/C000]\r\nCNT=" + QByteArray::number(pages)
            + "\r\n[COM1/C000/page1]\r\nname=Kept\r\n");
    App app;
    app.dashboard.Build(app.form->PageControl2, app.form->PgEditMenu, QStringLiteral("COM1/C000"));
    auto* b = app.form->findChild<QPushButton*>(button);
    QVERIFY(b);
    QVERIFY(b->isEnabled());
    if (editorOpens) {
        // Left with Esc: the page stays, unnamed, as "+" always made it.
        WithDialog([b] { b->click(); },
            [&](QWidget& d) {
                QCOMPARE(&d, static_cast<QWidget*>(app.form4.get()));
                QCOMPARE(app.form4->EdName->text(), QString());
                QCOMPARE(app.form->PageControl2->currentIndex(), expected - 1);
                QTest::keyClick(&d, Qt::Key_Escape);
            });
    } else {
        QVERIFY(OpensNoDialog([b] { b->click(); }));
    }

    QCOMPARE(app.form->PageControl2->count(), expected);
    const QByteArray file = ReadFile(QStringLiteral("Cards.ini"));
    QVERIFY2(file.contains("CNT=" + QByteArray::number(expected)), file.constData());
    // A removed page keeps its settings: adding it back shows its old name.
    QVERIFY(file.contains("[COM1/C000/page1]\r\nname=Kept"));
    QVERIFY(file.startsWith("; pages of the test board"));
    if (expected >= 2)
        QCOMPARE(app.form->PageControl2->tabText(1), QStringLiteral("Kept"));
    // The page added is the one shown.
    if (button == QStringLiteral("BtnAddPage") && expected > qMax(pages, 0))
        QCOMPARE(app.form->PageControl2->currentIndex(), expected - 1);
}

void TestEditing::pageEditorAddsGroupBox()
{
    WriteFile(QStringLiteral("Cards.ini"), "[COM1/C000]\r\nCNT=1\r\n");
    App app;
    TForm1& f = *app.form;
    app.dashboard.Build(f.PageControl2, f.PgEditMenu, kSet);
    QWidget* sheet = f.PageControl2->widget(0);
    SetPopupComponent(f.PgEditMenu, sheet);
    WithDialog([&] { f.PgEdit->trigger(); },
        [&](QWidget& d) {
            QVERIFY(!f.Timer1->isActive());
            QCOMPARE(d.windowTitle(), QStringLiteral("Konfiguracja karty"));
            Child<QLineEdit>(d, "EdName")->setText(QStringLiteral("Garaż"));
            Child<QLineEdit>(d, "EdGbxName")->setText(QStringLiteral("Bramy"));
            Child<QComboBox>(d, "CbGbxType")->setCurrentIndex(1);
            Child<TCSpinEdit>(d, "CSEdAddr")->SetValue(4);
            Child<QPushButton>(d, "BtnAddGbx")->click();
            Child<QPushButton>(d, "BtnSave")->click();
        });
    QVERIFY(f.Timer1->isActive());
    QCOMPARE(f.PageControl2->tabText(0), QStringLiteral("Garaż"));
    auto* box = f.PageControl2->widget(0)->findChild<QGroupBox*>(QStringLiteral("page0_Gbx0"));
    QVERIFY(box);
    QCOMPARE(box->title(), QStringLiteral("Bramy"));
    const QString cards = QString::fromUtf8(ReadFile(QStringLiteral("Cards.ini")));
    for (const char* line : { "GbxCnt=1", "GbxAddr0=4", "GbxType0=1", "GbxCaption0=Bramy" })
        QVERIFY2(cards.contains(QLatin1String(line)), line);
}

// An editing dialog holds polling while it is open, also while the PC serves its board (the
// server switch blinking); closed, it lets the poll go on there too, as the serving PC watches its
// board as in serial mode.
void TestEditing::editingPausesServingPcPoll()
{
    WriteDashboard();
    App app;
    TForm1& f = *app.form;
    app.dashboard.Build(f.PageControl2, f.PgEditMenu, kSet);
    for (const bool serving : { true, false }) {
        if (serving)
            f.Timer2->start();
        else
            f.Timer2->stop();
        f.Timer1->start();
        bool pausedInPageEditor = false;
        SetPopupComponent(f.PgEditMenu, f.PageControl2->widget(0));
        WithDialog([&] { f.PgEdit->trigger(); },
            [&](QWidget&) { pausedInPageEditor = !f.Timer1->isActive(); });
        QVERIFY(pausedInPageEditor);
        QVERIFY(f.Timer1->isActive());
        bool pausedInPanelDialog = false;
        EditPanel(
            f, "page0_Gbx0_OUT1", [&](QWidget&) { pausedInPanelDialog = !f.Timer1->isActive(); });
        QVERIFY(pausedInPanelDialog);
        QVERIFY(f.Timer1->isActive());
    }
}

void TestEditing::pageEditorClosedChangesNothing()
{
    WriteDashboard();
    const QByteArray before = ReadFile(QStringLiteral("Cards.ini"));
    App app;
    TForm1& f = *app.form;
    app.dashboard.Build(f.PageControl2, f.PgEditMenu, kSet);
    SetPopupComponent(f.PgEditMenu, f.PageControl2->widget(0));
    WithDialog([&] { f.PgEdit->trigger(); },
        [&](QWidget& d) {
            // Two port boxes fill the page.
            QVERIFY(!Child<QPushButton>(d, "BtnAddGbx")->isEnabled());
            Child<QLineEdit>(d, "EdName")->setText(QStringLiteral("Inna"));
        });
    QCOMPARE(ReadFile(QStringLiteral("Cards.ini")), before);
    QCOMPARE(f.PageControl2->tabText(0), QStringLiteral("Porty"));
    QVERIFY(f.Timer1->isActive());
}

void TestEditing::pageEditorOnlyOnTabSheets()
{
    WriteDashboard();
    App app;
    TForm1& f = *app.form;
    app.dashboard.Build(f.PageControl2, f.PgEditMenu, kSet);
    for (QWidget* other : { static_cast<QWidget*>(f.PlServer), static_cast<QWidget*>(nullptr) }) {
        SetPopupComponent(f.PgEditMenu, other);
        QVERIFY(OpensNoDialog([&f] { f.PgEdit->trigger(); }));
        QVERIFY(!f.Timer1->isActive());
    }
}

void TestEditing::pageEditorOnOverfullPage()
{
    // A hand edit lists three boxes; the third is never built, shown or written.
    WriteFile(QStringLiteral("Cards.ini"),
        "[COM1/C000]\r\nCNT=1\r\n[COM1/C000/page0]\r\nGbxCnt=3\r\nGbxType0=0\r\n"
        "GbxCaption0=A\r\nGbxType1=1\r\nGbxCaption1=B\r\nGbxType2=1\r\nGbxCaption2=C\r\n");
    App app;
    TForm1& f = *app.form;
    app.dashboard.Build(f.PageControl2, f.PgEditMenu, kSet);
    SetPopupComponent(f.PgEditMenu, f.PageControl2->widget(0));
    WithDialog([&] { f.PgEdit->trigger(); },
        [&](QWidget& d) {
            QCOMPARE(f.Form4->GbxCount, 2);
            QVERIFY(!Child<QPushButton>(d, "BtnAddGbx")->isEnabled());
            QCOMPARE(f.Form4->PreviewPage.get()->findChildren<QGroupBox*>().size(), 2);
            Child<QPushButton>(d, "BtnSave")->click();
        });
    const QByteArray cards = ReadFile(QStringLiteral("Cards.ini"));
    QVERIFY(cards.contains("GbxCaption1=B"));
    QVERIFY(!cards.contains("GbxAddr2"));
    QCOMPARE(f.PageControl2->widget(0)->findChildren<QGroupBox*>().size(), 2);
}

void TestEditing::portPanelSettingsSaved()
{
    WriteDashboard();
    App app;
    TForm1& f = *app.form;
    app.dashboard.Build(f.PageControl2, f.PgEditMenu, kSet);
    TPanel* body = EditPanel(f, "page0_Gbx0_OUT2", [&](QWidget& d) {
        QVERIFY(!f.Timer1->isActive());
        QCOMPARE(d.windowTitle(), QStringLiteral("Wyjścia - page0_Gbx0_OUT2"));
        Child<QLineEdit>(d, "EdName")->setText(QStringLiteral("Pompa"));
        Child<QCheckBox>(d, "CbxInvert")->setChecked(true);
        Child<QPushButton>(d, "BtnSave")->click();
    });
    QVERIFY(f.Timer1->isActive());
    QCOMPARE(body->Caption(), QStringLiteral("Pompa"));
    const QByteArray panels = ReadFile(QStringLiteral("Panels.ini"));
    QVERIFY(panels.contains("page0_Gbx0_OUT2_name=Pompa"));
    QVERIFY(panels.contains("page0_Gbx0_OUT2_invert=1"));
}

void TestEditing::gaugeSettingsSavedWithoutCaption()
{
    WriteDashboard();
    App app;
    TForm1& f = *app.form;
    app.dashboard.Build(f.PageControl2, f.PgEditMenu, kSet);
    TPanel* body = EditPanel(f, "page1_Gbx0_GAUGE0", [&](QWidget& d) {
        QCOMPARE(d.windowTitle(), QStringLiteral("Czujniki - page1_Gbx0_GAUGE0"));
        QCOMPARE(Child<QLineEdit>(d, "EdName")->text(), QStringLiteral("Kocioł"));
        // The stored 2500 is beyond what the field holds.
        QCOMPARE(Child<TCSpinEdit>(d, "CsFactor")->Value(), 1000);
        QCOMPARE(Child<QComboBox>(d, "CbDiv")->currentText(), QStringLiteral("100"));
        Child<QLineEdit>(d, "EdUnit")->setText(QStringLiteral("°C"));
        Child<QPushButton>(d, "BtnSave")->click();
    });
    QCOMPARE(body->Caption(), QString());
    const IniFile ini(QStringLiteral("Panels.ini"));
    const QString section = QStringLiteral("COM1/C000/page1_Gbx0");
    QCOMPARE(ini.ReadString(section, QStringLiteral("page1_Gbx0_GAUGE0_unit"), QString()),
        QStringLiteral("°C"));
    QCOMPARE(ini.ReadInteger(section, QStringLiteral("page1_Gbx0_GAUGE0_factor"), 0), 1000);
    QCOMPARE(ini.ReadInteger(section, QStringLiteral("page1_Gbx0_GAUGE0_div"), 0), 100);
}

void TestEditing::cancelledGaugeDialogKeepsSettings()
{
    WriteDashboard();
    App app;
    TForm1& f = *app.form;
    app.dashboard.Build(f.PageControl2, f.PgEditMenu, kSet);
    EditPanel(f, "page0_Gbx1_IN0", [&](QWidget& d) {
        Child<QLineEdit>(d, "EdName")->setText(QStringLiteral("Drzwi"));
        Child<QPushButton>(d, "BtnSave")->click();
    });
    const QByteArray saved = ReadFile(QStringLiteral("Panels.ini"));
    TPanel* gauge = EditPanel(f, "page1_Gbx0_GAUGE0",
        [&](QWidget& d) { Child<QLineEdit>(d, "EdName")->setText(QStringLiteral("Inna")); });
    QCOMPARE(ReadFile(QStringLiteral("Panels.ini")), saved);
    QCOMPARE(gauge->Caption(), QString());
}

void TestEditing::leavingWithoutSaving_data()
{
    QTest::addColumn<QString>("panel");
    QTest::addColumn<QString>("how");
    for (const char* how : { "Anuluj", "Esc" }) {
        QTest::addRow("page editor, %s", how) << QString() << how;
        QTest::addRow("port panel, %s", how) << "page0_Gbx0_OUT2" << how;
        QTest::addRow("gauge panel, %s", how) << "page1_Gbx0_GAUGE0" << how;
    }
}

// Everything changed in the dialog, then left without "Zapisz": no file is touched, the
// dashboard looks as before, and polling goes on.
void TestEditing::leavingWithoutSaving()
{
    QFETCH(QString, panel);
    QFETCH(QString, how);
    WriteDashboard();
    const QByteArray cards = ReadFile(QStringLiteral("Cards.ini"));
    const QByteArray panels = ReadFile(QStringLiteral("Panels.ini"));
    App app;
    TForm1& f = *app.form;
    app.dashboard.Build(f.PageControl2, f.PgEditMenu, kSet);
    const auto leave = [&how](QWidget& d) {
        if (how == QStringLiteral("Esc"))
            QTest::keyClick(&d, Qt::Key_Escape);
        else
            Child<QPushButton>(d, "BtnCancel")->click();
        QVERIFY(!d.isVisible());
    };
    if (panel.isEmpty()) {
        SetPopupComponent(f.PgEditMenu, f.PageControl2->widget(0));
        WithDialog([&] { f.PgEdit->trigger(); },
            [&](QWidget& d) {
                QCOMPARE(Child<QPushButton>(d, "BtnCancel")->text(), QStringLiteral("Anuluj"));
                Child<QLineEdit>(d, "EdName")->setText(QStringLiteral("Inna"));
                leave(d);
            });
    } else {
        EditPanel(f, qPrintable(panel), [&](QWidget& d) {
            QCOMPARE(Child<QPushButton>(d, "BtnCancel")->text(), QStringLiteral("Anuluj"));
            Child<QLineEdit>(d, "EdName")->setText(QStringLiteral("Inna"));
            if (auto* invert = d.findChild<QCheckBox*>(QStringLiteral("CbxInvert")))
                invert->setChecked(true);
            leave(d);
        });
    }
    QCOMPARE(ReadFile(QStringLiteral("Cards.ini")), cards);
    QCOMPARE(ReadFile(QStringLiteral("Panels.ini")), panels);
    QCOMPARE(f.PageControl2->tabText(0), QStringLiteral("Porty"));
    QCOMPARE(f.findChild<TPanel*>(QStringLiteral("page0_Gbx0_OUT2"))->Caption(), QString());
    QVERIFY(f.Timer1->isActive());
}

void TestEditing::addedPageEditor_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<QString>("name");
    QTest::newRow("named and saved") << "Zapisz"
                                     << "Garaż";
    QTest::newRow("named, Enter") << "Enter"
                                  << "Garaż";
    QTest::newRow("named, then Anuluj") << "Anuluj"
                                        << "";
    QTest::newRow("named, then the close button") << "close"
                                                  << "";
}

// "+" on a set of one page: the new second page is shown and its editor opens on it.
void TestEditing::addedPageEditor()
{
    QFETCH(QString, how);
    QFETCH(QString, name);
    WriteFile(
        QStringLiteral("Cards.ini"), "[COM1/C000]\r\nCNT=1\r\n[COM1/C000/page0]\r\nname=A\r\n");
    App app;
    TForm1& f = *app.form;
    app.dashboard.Build(f.PageControl2, f.PgEditMenu, kSet);
    WithDialog([&] { f.BtnAddPage->click(); },
        [&](QWidget& d) {
            QCOMPARE(&d, static_cast<QWidget*>(f.Form4));
            QVERIFY(!f.Timer1->isActive());
            QCOMPARE(f.PageControl2->count(), 2);
            QCOMPARE(f.PageControl2->currentIndex(), 1);
            auto* edit = Child<QLineEdit>(d, "EdName");
            QCOMPARE(edit->text(), QString());
            // Typed into at once: the name field has the focus.
            QVERIFY(QTest::qWaitForWindowActive(&d));
            QVERIFY(edit->hasFocus());
            // Typed as keys, Polish letters too.
            for (const QChar c : QStringLiteral("Garaż"))
                QTest::sendKeyEvent(
                    QTest::Click, edit, Qt::Key_unknown, QString(c), Qt::NoModifier);
            if (how == QStringLiteral("Zapisz"))
                Child<QPushButton>(d, "BtnSave")->click();
            else if (how == QStringLiteral("Enter"))
                QTest::keyClick(edit, Qt::Key_Return);
            else if (how == QStringLiteral("Anuluj"))
                Child<QPushButton>(d, "BtnCancel")->click();
        });
    QCOMPARE(f.PageControl2->count(), 2);
    QCOMPARE(f.PageControl2->currentIndex(), 1);
    QCOMPARE(f.PageControl2->tabText(1), name);
    const IniFile cards(QStringLiteral("Cards.ini"));
    QCOMPARE(cards.ReadInteger(kSet, QStringLiteral("CNT"), 0), 2);
    QCOMPARE(
        cards.ReadString(kSet + QStringLiteral("/page1"), QStringLiteral("name"), QString()), name);
    QVERIFY(f.Timer1->isActive());
}

namespace {

// What the "Pulpit" menu offers as it opens.
struct MenuState
{
    bool hint, pageEdit, panelEdit, add, sub;
    QString pageEditText;
};

MenuState OpenDashboardMenu(TForm1& f)
{
    f.MnDashboard->popup(QPoint(0, 0));
    MenuState state { f.MnDashboardHint->isVisible(), f.MnPageEdit->isEnabled(),
        f.MnPanelEdit->menuAction()->isEnabled(), f.MnAddPage->isEnabled(),
        f.MnSubPage->isEnabled(), f.MnPageEdit->text() };
    f.MnDashboard->hide();
    return state;
}

QStringList PanelEntries(TForm1& f)
{
    f.MnPanelEdit->popup(QPoint(0, 0));
    QStringList texts;
    for (const QAction* a : f.MnPanelEdit->actions())
        texts.append(a->text());
    f.MnPanelEdit->hide();
    return texts;
}

}

void TestEditing::dashboardMenu_data()
{
    QTest::addColumn<QByteArray>("cards");
    QTest::addColumn<bool>("built");
    QTest::addColumn<int>("shown");
    QTest::addColumn<bool>("hint");
    QTest::addColumn<bool>("pageEdit");
    QTest::addColumn<bool>("panelEdit");
    QTest::addColumn<bool>("add");
    QTest::addColumn<bool>("sub");
    QTest::addColumn<QString>("pageEditText");
    const QByteArray seven = "[COM1/C000]\r\nCNT=7\r\n[COM1/C000/page3]\r\nname=R&D\r\n";
    QTest::newRow("no set built") << QByteArray() << false << 0 << true << false << false << false
                                  << false << "Konfiguracja karty...";
    QTest::newRow("a set without pages")
        << QByteArray("[COM1/C000]\r\nCNT=0\r\n") << true << 0 << false << false << false << true
        << false << "Konfiguracja karty...";
    QTest::newRow("a page of ports") << QByteArray() << true << 0 << false << true << true << true
                                     << true << "Konfiguracja karty „Porty”...";
    QTest::newRow("seven pages, an empty one named with &")
        << seven << true << 3 << false << true << false << false << true
        << "Konfiguracja karty „R&&D”...";
}

// The menu follows what the window shows as it opens: the page shown, whether it has panels,
// whether a page can be added or removed.
void TestEditing::dashboardMenu()
{
    QFETCH(QByteArray, cards);
    QFETCH(bool, built);
    QFETCH(int, shown);
    QFETCH(bool, hint);
    QFETCH(bool, pageEdit);
    QFETCH(bool, panelEdit);
    QFETCH(bool, add);
    QFETCH(bool, sub);
    QFETCH(QString, pageEditText);
    WriteDashboard();
    if (!cards.isEmpty())
        WriteFile(QStringLiteral("Cards.ini"), cards);
    App app;
    TForm1& f = *app.form;
    if (built)
        app.dashboard.Build(f.PageControl2, f.PgEditMenu, kSet);
    f.PageControl2->setCurrentIndex(shown);
    const MenuState state = OpenDashboardMenu(f);
    QCOMPARE(state.hint, hint);
    QCOMPARE(state.pageEdit, pageEdit);
    QCOMPARE(state.panelEdit, panelEdit);
    QCOMPARE(state.add, add);
    QCOMPARE(state.sub, sub);
    QCOMPARE(state.pageEditText, pageEditText);
    // Taken down again: the menu says so at its next opening.
    if (built) {
        app.dashboard.Clear();
        const MenuState after = OpenDashboardMenu(f);
        QVERIFY(after.hint && !after.pageEdit && !after.panelEdit && !after.add && !after.sub);
    }
}

// From the menu, as from the context menus: the page editor for the page shown, and the dialog
// of any panel on it, listed by its group box and name.
void TestEditing::dashboardMenuOpensDialogs()
{
    WriteDashboard();
    App app;
    TForm1& f = *app.form;
    app.dashboard.Build(f.PageControl2, f.PgEditMenu, kSet);
    f.PageControl2->setCurrentIndex(1);
    OpenDashboardMenu(f);
    WithDialog([&] { f.MnPageEdit->trigger(); },
        [&](QWidget& d) {
            QCOMPARE(&d, static_cast<QWidget*>(f.Form4));
            QCOMPARE(f.Form4->EdName->text(), QStringLiteral("Pomiary"));
            QCOMPARE(f.Form4->GbxCount, 1);
            QCOMPARE(f.Form4->GbxList[0].caption, QStringLiteral("Czujniki"));
        });

    QCOMPARE(PanelEntries(f),
        QStringList({ QStringLiteral("Czujniki - Kocioł"),
            QStringLiteral("Czujniki - page1_Gbx0_GAUGE1") }));
    f.MnPanelEdit->popup(QPoint(0, 0));
    QAction* gauge = f.MnPanelEdit->actions().value(0);
    QVERIFY(gauge);
    WithDialog([&] { gauge->trigger(); },
        [&](QWidget& d) {
            QCOMPARE(&d, static_cast<QWidget*>(f.Form3));
            QCOMPARE(d.windowTitle(), QStringLiteral("Czujniki - page1_Gbx0_GAUGE0"));
            Child<QLineEdit>(d, "EdUnit")->setText(QStringLiteral("°C"));
            Child<QPushButton>(d, "BtnSave")->click();
        });
    f.MnPanelEdit->hide();
    QCOMPARE(IniFile(QStringLiteral("Panels.ini"))
                 .ReadString(QStringLiteral("COM1/C000/page1_Gbx0"),
                     QStringLiteral("page1_Gbx0_GAUGE0_unit"), QString()),
        QStringLiteral("°C"));

    // A port panel named in the meantime is listed by its new name.
    f.PageControl2->setCurrentIndex(0);
    EditPanel(f, "page0_Gbx1_IN0", [&](QWidget& d) {
        Child<QLineEdit>(d, "EdName")->setText(QStringLiteral("Drzwi"));
        Child<QPushButton>(d, "BtnSave")->click();
    });
    const QStringList ports = PanelEntries(f);
    QCOMPARE(ports.size(), 16);
    QCOMPARE(ports.value(0), QStringLiteral("Wyjścia - page0_Gbx0_OUT0"));
    QCOMPARE(ports.value(8), QStringLiteral("Wejścia - Drzwi"));
    QVERIFY(f.Timer1->isActive());
}

void TestEditing::outputCommands_data()
{
    QTest::addColumn<QByteArray>("frame");
    QTest::addColumn<QString>("panel");
    QTest::addColumn<QByteArray>("command");
    QTest::newRow("bit 3 clear") << QByteArray::fromHex("0000") << "page0_Gbx0_OUT3"
                                 << QByteArray("at+port3=1");
    QTest::newRow("bit 3 set") << QByteArray::fromHex("0008") << "page0_Gbx0_OUT3"
                               << QByteArray("at+port3=0");
    QTest::newRow("inverted panel, bit clear")
        << QByteArray::fromHex("0000") << "page0_Gbx0_OUT5" << QByteArray("at+port5=1");
    QTest::newRow("inverted panel, bit set")
        << QByteArray::fromHex("0020") << "page0_Gbx0_OUT5" << QByteArray("at+port5=0");
    QTest::newRow("no frame yet") << QByteArray() << "page0_Gbx0_OUT7" << QByteArray("at+port7=1");
}

void TestEditing::outputCommands()
{
    QFETCH(QByteArray, frame);
    QFETCH(QString, panel);
    QFETCH(QByteArray, command);
    ScriptedBoard board;
    QVERIFY(board.IsValid());
    // The board switches and answers with its new state: outputs 0x80.
    board.Run({ { command, { QByteArray::fromHex("02008080") } } });
    WriteFile(QStringLiteral("configport.ini"),
        "[Serial]\r\nPort=" + board.Path().toLocal8Bit() + "\r\n");
    WriteDashboard();
    App app;
    TForm1& f = *app.form;
    f.SerialMode->trigger();
    QVERIFY(f.Serial->Connected());
    app.dashboard.Build(f.PageControl2, f.PgEditMenu, kSet);
    if (!frame.isEmpty())
        app.dashboard.ShowState(
            reinterpret_cast<const uint8_t*>(frame.constData()), int(frame.size()));
    QTest::mouseClick(f.findChild<TPanel*>(panel), Qt::LeftButton);
    // The click runs from the event loop.
    QCoreApplication::processEvents();
    QCOMPARE(board.Received(), command);
    // The answer shows at once.
    QCOMPARE(app.dashboard.LastFrame[1], uint8_t(0x80));
    QVERIFY(!f.findChild<TPanel*>(QStringLiteral("page0_Gbx0_OUT7"))->ParentColor());
}

namespace {

// "+", and the page editor that opens for the new page: one group box added, saved.
void AddPage(TForm1& f, int type, int address, const QString& caption)
{
    WithDialog([&] { f.BtnAddPage->click(); },
        [&](QWidget& d) {
            Child<QComboBox>(d, "CbGbxType")->setCurrentIndex(type);
            Child<TCSpinEdit>(d, "CSEdAddr")->SetValue(address);
            Child<QLineEdit>(d, "EdGbxName")->setText(caption);
            Child<QPushButton>(d, "BtnAddGbx")->click();
            Child<QPushButton>(d, "BtnSave")->click();
        });
}

void ClickGroupBoxButton(TForm1& f, const QString& box, const char* which)
{
    auto* g = f.findChild<QGroupBox*>(box);
    QVERIFY(g);
    auto* button = g->findChild<QPushButton*>(box + QLatin1String(which));
    QVERIFY(button);
    button->click();
}

}

void TestEditing::newUserBuildsDashboardOnLiveBoard()
{
    // A board whose outputs are the first byte of its frame, a gauge after them.
    WriteFile(QStringLiteral("board.conf"), "output = 0 0x00\ngauge = 1 215 195 235 1\n");
    BoardSimProcess sim;
    QVERIFY2(sim.Start({ QStringLiteral("--frozen"), QStringLiteral("--config"),
                 m_dir->Path() + QStringLiteral("/board.conf") }),
        qPrintable(sim.Error()));
    WriteFile(
        QStringLiteral("configport.ini"), "[Serial]\r\nPort=" + sim.Path().toLocal8Bit() + "\r\n");
    {
        App app;
        TForm1& f = *app.form;
        f.SerialMode->trigger();
        QVERIFY(f.Serial->Connected());
        QCOMPARE(f.PageControl2->count(), 0);
        // "+" opens each new page in the page editor at once.
        AddPage(f, 1, 0, QStringLiteral("Wyjścia"));
        for (int i = 0; i < 2; ++i)
            ClickGroupBoxButton(f, QStringLiteral("page0_Gbx0"), "_btnadd");
        AddPage(f, 2, 1, QStringLiteral("Czujniki"));
        ClickGroupBoxButton(f, QStringLiteral("page1_Gbx0"), "_btnadd");
        QCOMPARE(f.PageControl2->count(), 2);

        TPanel* lamp = EditPanel(f, "page0_Gbx0_OUT1", [&](QWidget& d) {
            Child<QLineEdit>(d, "EdName")->setText(QStringLiteral("Lampa"));
            Child<QPushButton>(d, "BtnSave")->click();
        });
        EditPanel(f, "page1_Gbx0_GAUGE0", [&](QWidget& d) {
            Child<QLineEdit>(d, "EdName")->setText(QStringLiteral("Temperatura"));
            Child<QComboBox>(d, "CbDiv")->setCurrentIndex(1);
            Child<QPushButton>(d, "BtnSave")->click();
        });

        f.Timer1Timer();
        QVERIFY(lamp->ParentColor());
        QTest::mouseClick(lamp, Qt::LeftButton);
        // The click runs from the event loop.
        QCoreApplication::processEvents();
        QVERIFY(!lamp->ParentColor());
        f.Timer1Timer();
        QVERIFY(!lamp->ParentColor());
        auto* value = f.findChild<QLabel*>(QStringLiteral("page1_Gbx0_GAUGE0_VALUE"));
        QVERIFY(value);
        QCOMPARE(value->text().trimmed(), QStringLiteral("21.5"));
        f.close();
    }
    // Started again, the same dashboard comes back from the files.
    App app;
    TForm1& f = *app.form;
    f.SerialMode->trigger();
    QCOMPARE(f.PageControl2->count(), 2);
    auto* lamp = f.findChild<TPanel*>(QStringLiteral("page0_Gbx0_OUT1"));
    QVERIFY(lamp);
    QCOMPARE(lamp->Caption(), QStringLiteral("Lampa"));
    QCOMPARE(
        f.findChild<QGroupBox*>(QStringLiteral("page1_Gbx0"))->title(), QStringLiteral("Czujniki"));
    f.Timer1Timer();
    // The board kept its output on.
    QVERIFY(!lamp->ParentColor());
    auto* name = f.findChild<QLabel*>(QStringLiteral("page1_Gbx0_GAUGE0_NAME"));
    QVERIFY(name);
    QCOMPARE(name->text(), QStringLiteral("Temperatura"));
}

QTEST_MAIN(TestEditing)
#include "tst_editing.moc"
