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
    void editingLeavesServingPcUnpolled();
    void pageEditorOnlyOnTabSheets();
    void pageEditorOnOverfullPage();
    void portPanelSettingsSaved();
    void gaugeSettingsSavedWithoutCaption();
    void cancelledGaugeDialogKeepsSettings();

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
    QTest::newRow("+ on no page") << 0 << "BtnAddPage" << 1;
    QTest::newRow("+ on six pages") << 6 << "BtnAddPage" << 7;
    QTest::newRow("+ on seven pages does nothing") << 7 << "BtnAddPage" << 7;
    QTest::newRow("- on three pages") << 3 << "BtnSubPage" << 2;
    QTest::newRow("- on no page does nothing") << 0 << "BtnSubPage" << 0;
    QTest::newRow("- on a hand-edited 99 removes the last page shown") << 99 << "BtnSubPage" << 6;
    QTest::newRow("+ on a hand-edited -4 adds the first page") << -4 << "BtnAddPage" << 1;
}

void TestEditing::pageButtons()
{
    QFETCH(int, pages);
    QFETCH(QString, button);
    QFETCH(int, expected);
    WriteFile(QStringLiteral("Cards.ini"),
        "; pages of the test board\r\n[COM1/C000]\r\nCNT=" + QByteArray::number(pages)
            + "\r\n[COM1/C000/page1]\r\nname=Kept\r\n");
    App app;
    app.dashboard.Build(app.form->PageControl2, app.form->PgEditMenu, QStringLiteral("COM1/C000"));
    auto* b = app.form->findChild<QPushButton*>(button);
    QVERIFY(b);
    QVERIFY(b->isEnabled());
    b->click();

    QCOMPARE(app.form->PageControl2->count(), expected);
    const QByteArray file = ReadFile(QStringLiteral("Cards.ini"));
    QVERIFY2(file.contains("CNT=" + QByteArray::number(expected)), file.constData());
    // A removed page keeps its settings: adding it back shows its old name.
    QVERIFY(file.contains("[COM1/C000/page1]\r\nname=Kept"));
    QVERIFY(file.startsWith("; pages of the test board"));
    if (expected >= 2)
        QCOMPARE(app.form->PageControl2->tabText(1), QStringLiteral("Kept"));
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

// While the PC serves its board (the server switch blinking) the clients' commands are the only
// traffic with the board: closing an editing dialog must not start local polling beside them.
void TestEditing::editingLeavesServingPcUnpolled()
{
    WriteDashboard();
    App app;
    TForm1& f = *app.form;
    app.dashboard.Build(f.PageControl2, f.PgEditMenu, kSet);
    f.Timer2->start();
    SetPopupComponent(f.PgEditMenu, f.PageControl2->widget(0));
    WithDialog([&] { f.PgEdit->trigger(); }, [](QWidget&) {});
    QVERIFY(!f.Timer1->isActive());
    EditPanel(f, "page0_Gbx0_OUT1", [](QWidget&) {});
    QVERIFY(!f.Timer1->isActive());
    f.Timer2->stop();
    EditPanel(f, "page0_Gbx0_OUT1", [](QWidget&) {});
    QVERIFY(f.Timer1->isActive());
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
        // A dialog opened by mistake is recorded and closed, so the test fails instead of hanging.
        QObject guard;
        bool opened = false;
        QTimer::singleShot(0, &guard, [&opened] {
            if (QWidget* dialog = QApplication::activeModalWidget()) {
                opened = true;
                dialog->close();
            }
        });
        f.PgEdit->trigger();
        QCoreApplication::processEvents();
        QVERIFY(!opened);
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

// Adds a group box to the page through the page editor, as the user does.
void AddGroupBox(TForm1& f, int page, int type, int address, const QString& caption)
{
    SetPopupComponent(f.PgEditMenu, f.PageControl2->widget(page));
    WithDialog([&] { f.PgEdit->trigger(); },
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
        f.BtnAddPage->click();
        AddGroupBox(f, 0, 1, 0, QStringLiteral("Wyjścia"));
        for (int i = 0; i < 2; ++i)
            ClickGroupBoxButton(f, QStringLiteral("page0_Gbx0"), "_btnadd");
        f.BtnAddPage->click();
        AddGroupBox(f, 1, 2, 1, QStringLiteral("Czujniki"));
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
