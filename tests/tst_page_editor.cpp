// SPDX-License-Identifier: GPL-3.0-or-later
// The page editor: preview layout, the page-full and type rules, add / "Edycja" / "Ustaw" /
// "Usuń", the mode marker and the result, driven through the real dialog.
#include "dashboard/card.h"
#include "dialogs/tform4.h"
#include "platform/widgets/popup_menu.h"
#include "platform/widgets/spin_edit.h"
#include "platform/widgets/tag.h"
#include "tests/support/dialog_answer.h"
#include "tests/support/work_folder.h"

#include <QComboBox>
#include <QContextMenuEvent>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <functional>

namespace {

using Slots = QList<int>;

const QString kInputs = QStringLiteral("Porty wejściowe");
const QString kOutputs = QStringLiteral("Porty wyjściowe");
const QString kGauges = QStringLiteral("Wskaźniki");

// The editor as the page-settings command prepares it: the page's boxes in the list, one slot
// per type given, named as the dashboard names them.
struct Editor
{
    std::array<TGbx, 2> list {};
    TForm4 dlg { list };

    void Prepare(const Slots& types, const QString& pageName = QStringLiteral("Strona"))
    {
        for (int i = 0; i < types.size() && i < 2; ++i) {
            list[size_t(i)] = { types[i], 10 + i, QStringLiteral("page1_Gbx") + QString::number(i),
                QStringLiteral("Pole ") + QString::number(i) };
        }
        dlg.Prepare(pageName, int(types.size()));
    }

    // Shows the dialog modally and runs script inside it.
    int Run(const std::function<void()>& script)
    {
        WithDialog([this] { dlg.exec(); }, [&script](QWidget&) { script(); });
        return int(dlg.Result());
    }

    QGroupBox* Box(const QString& name) const
    {
        return dlg.PreviewPage ? dlg.PreviewPage->findChild<QGroupBox*>(name) : nullptr;
    }
};

// What the user does: pick a list entry with the keyboard, type into a field, right-click.
void ChooseType(QComboBox* combo, int index)
{
    QTest::keyClick(combo, Qt::Key_Home);
    for (int i = 0; i < index; ++i)
        QTest::keyClick(combo, Qt::Key_Down);
}

void Type(QLineEdit* edit, const QString& text)
{
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Delete);
    // Key by key with the character as the key's text: Polish letters have no key code.
    for (const QChar c : text)
        QTest::sendKeyEvent(QTest::Click, edit, Qt::Key_unknown, QString(c), Qt::NoModifier);
}

// True when the box's context menu opened.
bool OpenMenuOn(QWidget* box, QMenu* menu)
{
    const QPoint at(20, 20);
    QContextMenuEvent event(QContextMenuEvent::Mouse, at, box->mapToGlobal(at));
    QApplication::sendEvent(box, &event);
    const bool opened = menu->isVisible();
    return opened;
}

void Choose(QMenu* menu, QAction* item)
{
    item->trigger();
    menu->hide();
}

void Add(Editor& e, int type, int address, const QString& caption)
{
    ChooseType(e.dlg.CbGbxType, type);
    Type(e.dlg.CSEdAddr->lineEdit(), QString::number(address));
    Type(e.dlg.EdGbxName, caption);
    e.dlg.BtnAddGbx->click();
}

void Edit(Editor& e, const QString& boxName)
{
    QGroupBox* box = e.Box(boxName);
    QVERIFY2(box, qPrintable(boxName));
    QVERIFY(OpenMenuOn(box, e.dlg.PopupMenu1));
    Choose(e.dlg.PopupMenu1, e.dlg.MnGbxEdit);
}

void Delete(Editor& e, const QString& boxName)
{
    QGroupBox* box = e.Box(boxName);
    QVERIFY2(box, qPrintable(boxName));
    QVERIFY(OpenMenuOn(box, e.dlg.PopupMenu1));
    Choose(e.dlg.PopupMenu1, e.dlg.MnGbxDelete);
}

// What a box shows of its own background: its top right corner lies above the frame the style
// draws, so there the page shows through unless the box fills itself.
QColor Background(QWidget* dialog, QWidget* w)
{
    const QPoint p = w->mapTo(dialog, QPoint(w->width() - 3, 2));
    return dialog->grab().toImage().pixelColor(p);
}

QColor PageColour(QWidget* dialog, QWidget* page)
{
    return dialog->grab().toImage().pixelColor(page->mapTo(dialog, QPoint(2, 2)));
}

}

class TestPageEditor : public QObject
{
    Q_OBJECT
private slots:
    void controls();
    void modes_data();
    void modes();
    void addressHint_data();
    void addressHint();
    void pageFull_data();
    void pageFull();
    void typeRule_data();
    void typeRule();
    void addRefused_data();
    void addRefused();
    void layout_data();
    void layout();
    void addressTyped_data();
    void addressTyped();
    void addKeepsFieldsAndNamesBox();
    void editAndSet();
    void editFindsNoSlot();
    void editHandEditedType();
    void takeOut();
    void closeDestroysPreview();
    void moreThanTwoSlots();
    void pageFromCardsIni();
};

void TestPageEditor::controls()
{
    Editor e;
    QCOMPARE(e.dlg.windowTitle(), QStringLiteral("Konfiguracja karty"));
    QCOMPARE(e.dlg.CbGbxType->count(), 3);
    QCOMPARE(e.dlg.CbGbxType->itemText(0), kInputs);
    QCOMPARE(e.dlg.CbGbxType->itemText(1), kOutputs);
    QCOMPARE(e.dlg.CbGbxType->itemText(2), kGauges);
    QVERIFY(!e.dlg.CbGbxType->isEditable());
    QCOMPARE(e.dlg.CSEdAddr->MinValue(), 0);
    QCOMPARE(e.dlg.CSEdAddr->MaxValue(), 32);
    QCOMPARE(e.dlg.BtnAddGbx->text(), QStringLiteral("Dodaj"));
    QCOMPARE(e.dlg.BtnSave->text(), QStringLiteral("Zapisz"));
    QCOMPARE(e.dlg.BtnCancel->text(), QStringLiteral("Anuluj"));
    QCOMPARE(e.dlg.MnGbxEdit->text(), QStringLiteral("Edycja"));
    QCOMPARE(e.dlg.MnGbxDelete->text(), QStringLiteral("Usuń"));
    const QStringList frames { QStringLiteral("Nazwa strony"), QStringLiteral("Panele") };
    for (const QString& title : frames) {
        bool found = false;
        for (const QGroupBox* g : e.dlg.findChildren<QGroupBox*>())
            found = found || g->title() == title;
        QVERIFY2(found, qPrintable(title));
    }
    for (const char* name : { "EdName", "CSEdAddr", "EdGbxName", "CbGbxType", "BtnAddGbx",
             "PageControl1", "PopupMenu1", "BtnSave" })
        QVERIFY2(e.dlg.findChild<QObject*>(QLatin1String(name)), name);
}

// Actions: "add" a port box, "edit<i>" ("Edycja" on the box of slot i), "set" ("Ustaw"),
// "delete<i>" ("Usuń"); the last one is "save" or "close".
void TestPageEditor::modes_data()
{
    QTest::addColumn<Slots>("page");
    QTest::addColumn<QStringList>("actions");
    QTest::addColumn<int>("result");

    QTest::newRow("no action then save gives 3") << Slots {} << QStringList { "save" } << 3;
    QTest::newRow("no action then close gives 0") << Slots { 0 } << QStringList { "close" } << 0;
    QTest::newRow("add then save gives 2") << Slots {} << QStringList { "add", "save" } << 2;
    QTest::newRow("add then close gives 0") << Slots {} << QStringList { "add", "close" } << 0;
    QTest::newRow("add then set gives 3")
        << Slots { 0 } << QStringList { "add", "edit0", "set", "save" } << 3;
    QTest::newRow("set then add gives 2")
        << Slots { 0 } << QStringList { "edit0", "set", "add", "save" } << 2;
    QTest::newRow("Edycja without Ustaw gives 3")
        << Slots { 0, 1 } << QStringList { "edit1", "save" } << 3;
    QTest::newRow("add then Edycja without Ustaw gives 3")
        << Slots { 0 } << QStringList { "add", "edit0", "save" } << 3;
    QTest::newRow("set then close gives 0")
        << Slots { 0, 1 } << QStringList { "edit0", "set", "close" } << 0;
    QTest::newRow("Usuń leaves the marker: add, Usuń, save gives 2")
        << Slots { 0 } << QStringList { "add", "delete0", "save" } << 2;
    QTest::newRow("Usuń alone then save gives 3")
        << Slots { 0, 1 } << QStringList { "delete1", "save" } << 3;
    QTest::newRow("add then Anuluj gives 0") << Slots {} << QStringList { "add", "cancel" } << 0;
    QTest::newRow("set then Esc gives 0")
        << Slots { 0, 1 } << QStringList { "edit0", "set", "escape" } << 0;
    QTest::newRow("Enter in the page name saves: 3")
        << Slots { 0 } << QStringList { "enter-page" } << 3;
    QTest::newRow("Enter in a box field adds the box, the dialog stays: save gives 2")
        << Slots {} << QStringList { "enter-box", "save" } << 2;
}

void TestPageEditor::modes()
{
    QFETCH(Slots, page);
    QFETCH(QStringList, actions);
    QFETCH(int, result);

    Editor e;
    e.Prepare(page);
    const int got = e.Run([&] {
        for (const QString& a : actions) {
            if (a == "add")
                Add(e, 1, 4, QStringLiteral("Nowe"));
            else if (a.startsWith("edit"))
                Edit(e, e.list[size_t(a.mid(4).toInt())].name);
            else if (a == "set") {
                QCOMPARE(e.dlg.BtnAddGbx->text(), QStringLiteral("Ustaw"));
                e.dlg.BtnAddGbx->click();
            } else if (a.startsWith("delete"))
                Delete(e, e.list[size_t(a.mid(6).toInt())].name);
            else if (a == "save")
                e.dlg.BtnSave->click();
            else if (a == "close")
                e.dlg.close();
            else if (a == "cancel")
                e.dlg.BtnCancel->click();
            else if (a == "escape")
                QTest::keyClick(&e.dlg, Qt::Key_Escape);
            else if (a.startsWith("enter")) {
                // Keys go where the focus is, as the user put it there.
                QVERIFY(QTest::qWaitForWindowActive(&e.dlg));
                QLineEdit* field = a == "enter-page" ? e.dlg.EdName : e.dlg.EdGbxName;
                field->setFocus();
                QVERIFY(field->hasFocus());
                QTest::keyClick(field, Qt::Key_Return);
            }
        }
    });
    QCOMPARE(got, result);
    QVERIFY(!e.dlg.isVisible());
}

void TestPageEditor::addressHint_data()
{
    QTest::addColumn<Slots>("page");
    QTest::addColumn<QString>("action");
    QTest::addColumn<bool>("gauges");
    QTest::newRow("as the dialog opens: input ports") << Slots {} << "" << false;
    QTest::newRow("output ports chosen") << Slots {} << "choose1" << false;
    QTest::newRow("gauges chosen on an empty page") << Slots {} << "choose2" << true;
    QTest::newRow("gauges refused beside a box: back to inputs")
        << Slots { 0 } << "choose2" << false;
    QTest::newRow("Edycja on a gauges box, selected by the program")
        << Slots { 2 } << "edit0" << true;
    QTest::newRow("Ustaw after Edycja resets to inputs") << Slots { 2 } << "set" << false;
}

// What "Adres:" means follows the type shown, in the dialog itself and where the pointer rests
// on the field.
void TestPageEditor::addressHint()
{
    QFETCH(Slots, page);
    QFETCH(QString, action);
    QFETCH(bool, gauges);
    const QString ports = QStringLiteral(
        "Adres: numer bajtu w ramce stanu płytki (od 0), którego bity są stanami portów: bit 0 "
        "to pierwszy port, bit 7 ósmy. Musi się zgadzać z programem płytki.");
    const QString gaugeWords = QStringLiteral(
        "Adres: numer bajtu w ramce stanu płytki (od 0), od którego zaczynają się wartości "
        "wskaźników, po dwa bajty na wskaźnik. Musi się zgadzać z programem płytki.");
    Editor e;
    e.Prepare(page);
    e.Run([&] {
        if (action.startsWith("choose"))
            ChooseType(e.dlg.CbGbxType, action.mid(6).toInt());
        else if (action == "edit0")
            Edit(e, e.list[0].name);
        else if (action == "set") {
            Edit(e, e.list[0].name);
            e.dlg.BtnAddGbx->click();
        }
        const QString expected = gauges ? gaugeWords : ports;
        QCOMPARE(e.dlg.LbAddrHint->text(), expected);
        QVERIFY(e.dlg.LbAddrHint->isVisible());
        QCOMPARE(e.dlg.CSEdAddr->toolTip(), expected);
        e.dlg.close();
    });
}

void TestPageEditor::pageFull_data()
{
    QTest::addColumn<Slots>("page");
    QTest::addColumn<bool>("enabledAtOpen");
    QTest::addColumn<int>("addType");
    QTest::addColumn<bool>("enabledAfterAdd");
    QTest::addColumn<int>("countAfterAdd");

    QTest::newRow("empty page, add gauges: full") << Slots {} << true << 2 << false << 1;
    QTest::newRow("empty page, add inputs: room left") << Slots {} << true << 0 << true << 1;
    QTest::newRow("empty page, add outputs: room left") << Slots {} << true << 1 << true << 1;
    QTest::newRow("one port box, add outputs: full") << Slots { 0 } << true << 1 << false << 2;
    QTest::newRow("one gauges box is full at open") << Slots { 2 } << false << 0 << false << 1;
    QTest::newRow("two port boxes are full at open") << Slots { 1, 0 } << false << 0 << false << 2;
}

void TestPageEditor::pageFull()
{
    QFETCH(Slots, page);
    QFETCH(bool, enabledAtOpen);
    QFETCH(int, addType);
    QFETCH(bool, enabledAfterAdd);
    QFETCH(int, countAfterAdd);

    Editor e;
    e.Prepare(page);
    e.Run([&] {
        QCOMPARE(e.dlg.BtnAddGbx->isEnabled(), enabledAtOpen);
        Add(e, addType, 1, QStringLiteral("X"));
        QCOMPARE(e.dlg.GbxCount, countAfterAdd);
        QCOMPARE(e.dlg.BtnAddGbx->isEnabled(), enabledAfterAdd);
    });
}

// The user's choice of "Wskaźniki" stands only on an empty page.
void TestPageEditor::typeRule_data()
{
    QTest::addColumn<Slots>("page");
    QTest::addColumn<int>("choice");
    QTest::addColumn<QString>("shown");

    QTest::newRow("empty page takes gauges") << Slots {} << 2 << kGauges;
    QTest::newRow("empty page takes outputs") << Slots {} << 1 << kOutputs;
    QTest::newRow("one port box: gauges falls back") << Slots { 1 } << 2 << kInputs;
    QTest::newRow("one port box takes outputs") << Slots { 0 } << 1 << kOutputs;
}

void TestPageEditor::typeRule()
{
    QFETCH(Slots, page);
    QFETCH(int, choice);
    QFETCH(QString, shown);

    Editor e;
    e.Prepare(page);
    e.Run([&] {
        ChooseType(e.dlg.CbGbxType, choice);
        QCOMPARE(e.dlg.CbGbxType->currentText(), shown);
    });
}

// Adds the handler refuses whatever the button's state; the list stays as it was.
void TestPageEditor::addRefused_data()
{
    QTest::addColumn<Slots>("page");
    QTest::addColumn<int>("type");

    QTest::newRow("gauges onto one port box") << Slots { 0 } << 2;
    QTest::newRow("gauges onto one gauges box") << Slots { 2 } << 2;
    QTest::newRow("inputs onto two boxes") << Slots { 0, 1 } << 0;
    QTest::newRow("outputs onto two boxes") << Slots { 0, 1 } << 1;
    QTest::newRow("gauges onto two boxes") << Slots { 0, 1 } << 2;
}

void TestPageEditor::addRefused()
{
    QFETCH(Slots, page);
    QFETCH(int, type);

    Editor e;
    e.Prepare(page);
    const std::array<TGbx, 2> before = e.list;
    e.Run([&] {
        // A selection made by the program skips the type rule, as "Edycja" does.
        e.dlg.CbGbxType->setCurrentIndex(type);
        e.dlg.EdGbxName->setText(QStringLiteral("Odrzucone"));
        e.dlg.BtnAddGbxClick();
        QCOMPARE(e.dlg.GbxCount, int(page.size()));
        QCOMPARE(e.dlg.ModeMarker(), -2);
        QCOMPARE(e.dlg.PreviewPage->findChildren<QGroupBox*>().size(), page.size());
        e.dlg.BtnSave->click();
    });
    QCOMPARE(int(e.dlg.Result()), 3);
    for (size_t i = 0; i < 2; ++i) {
        QCOMPARE(e.list[i].caption, before[i].caption);
        QCOMPARE(e.list[i].type, before[i].type);
        QCOMPARE(e.list[i].address, before[i].address);
    }
}

// Each row: the page's boxes, then one added by the user (-1 for none).
void TestPageEditor::layout_data()
{
    QTest::addColumn<Slots>("page");
    QTest::addColumn<int>("added");

    QTest::newRow("one port box") << Slots { 0 } << -1;
    QTest::newRow("one gauges box") << Slots { 2 } << -1;
    QTest::newRow("two port boxes") << Slots { 1, 0 } << -1;
    QTest::newRow("gauges added to an empty page") << Slots {} << 2;
    QTest::newRow("outputs added under an input box") << Slots { 0 } << 1;
}

void TestPageEditor::layout()
{
    QFETCH(Slots, page);
    QFETCH(int, added);

    Editor e;
    e.Prepare(page, QStringLiteral("Kotłownia"));
    e.Run([&] {
        QWidget* p = e.dlg.PreviewPage.get();
        QVERIFY(p);
        QCOMPARE(p->objectName(), QStringLiteral("page"));
        QCOMPARE(e.dlg.PageControl1->count(), 1);
        QCOMPARE(e.dlg.PageControl1->tabText(0), QStringLiteral("Kotłownia"));
        // The boxes are laid out on the size the page keeps once the window has settled.
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        const int w = p->width();
        const int h = p->height();
        QVERIFY2(w > 100 && h > 100, "preview page too small to judge");
        QCOMPARE(p->size(), p->parentWidget()->contentsRect().size());

        Slots types = page;
        if (added >= 0) {
            Add(e, added, 2, QStringLiteral("Dodany"));
            types.append(added);
        }
        QCOMPARE(e.dlg.GbxCount, int(types.size()));
        for (int i = 0; i < types.size(); ++i) {
            QGroupBox* box = e.dlg.PreviewBoxes[size_t(i)].get();
            QVERIFY(box);
            QCOMPARE(box->parentWidget(), p);
            const int height = types[i] == 2 ? h - 10 : h / 2 - 10;
            const int top = i == 0 ? 10 : height + 10;
            QCOMPARE(box->geometry(), QRect(5, top, w - 10, height));
            QVERIFY(box->isVisible());
        }
        // A second port box starts right under the first, at half the page's height.
        if (types.size() == 2)
            QCOMPARE(e.dlg.PreviewBoxes[1]->y(), h / 2);
    });
}

// The address field holds 0 to 32: text left in it is settled when "Dodaj" is clicked.
void TestPageEditor::addressTyped_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("address");

    QTest::newRow("7") << "7" << 7;
    QTest::newRow("32") << "32" << 32;
    QTest::newRow("40 is clamped") << "40" << 32;
    QTest::newRow("-3 is clamped") << "-3" << 0;
    QTest::newRow("letters read as 0") << "abc" << 0;
    QTest::newRow("empty reads as 0") << "" << 0;
}

void TestPageEditor::addressTyped()
{
    QFETCH(QString, typed);
    QFETCH(int, address);

    Editor e;
    e.Prepare({});
    e.Run([&] {
        QVERIFY(QTest::qWaitForWindowActive(&e.dlg));
        e.dlg.CSEdAddr->setFocus();
        Type(e.dlg.CSEdAddr->lineEdit(), typed);
        QTest::mouseClick(e.dlg.BtnAddGbx, Qt::LeftButton);
        QCOMPARE(e.dlg.GbxCount, 1);
        QCOMPARE(e.dlg.CSEdAddr->lineEdit()->text(), QString::number(address));
    });
    QCOMPARE(e.list[0].address, address);
}

void TestPageEditor::addKeepsFieldsAndNamesBox()
{
    Editor e;
    e.Prepare({ 0 });
    e.list[1] = { 2, 31, QStringLiteral("stale"), QStringLiteral("stare") };
    e.Run([&] {
        Add(e, 1, 17, QStringLiteral("Przekaźniki"));
        QCOMPARE(e.list[1].type, 1);
        QCOMPARE(e.list[1].address, 17);
        QCOMPARE(e.list[1].caption, QStringLiteral("Przekaźniki"));
        // The name is the dashboard's business: the page-settings command names a new box.
        QCOMPARE(e.list[1].name, QStringLiteral("stale"));
        QCOMPARE(e.dlg.ModeMarker(), -1);
        QCOMPARE(e.dlg.EdGbxName->text(), QStringLiteral("Przekaźniki"));
        QCOMPARE(e.dlg.CSEdAddr->Value(), 17);
        QCOMPARE(e.dlg.CbGbxType->currentIndex(), 1);

        QGroupBox* box = e.Box(QStringLiteral("Gbx1"));
        QVERIFY(box);
        QCOMPARE(box->title(), QStringLiteral("Przekaźniki"));
        QCOMPARE(e.dlg.PreviewBoxes[1].get(), box);
        // An added box has no context menu until the dialog is opened again.
        QVERIFY(!OpenMenuOn(box, e.dlg.PopupMenu1));
        e.dlg.BtnSave->click();
    });
    QCOMPARE(int(e.dlg.Result()), 2);
    QCOMPARE(e.dlg.GbxCount, 2);
}

void TestPageEditor::editAndSet()
{
    Editor e;
    e.Prepare({ 0, 1 });
    e.Run([&] {
        QGroupBox* first = e.Box(QStringLiteral("page1_Gbx0"));
        QGroupBox* second = e.Box(QStringLiteral("page1_Gbx1"));
        QVERIFY(first && second);
        QCOMPARE(tagOf(first), 0);
        QCOMPARE(tagOf(second), 1);
        QCOMPARE(second->title(), QStringLiteral("Pole 1"));
        QWidget* page = e.dlg.PreviewPage.get();
        const QColor pageColour = PageColour(&e.dlg, page);
        QVERIFY(pageColour != QColor(Qt::white));
        QCOMPARE(Background(&e.dlg, second), pageColour);
        QCOMPARE(Background(&e.dlg, first), pageColour);

        Edit(e, QStringLiteral("page1_Gbx1"));
        QCOMPARE(Background(&e.dlg, second), QColor(Qt::white));
        QCOMPARE(Background(&e.dlg, first), pageColour);
        QCOMPARE(e.dlg.EdGbxName->text(), QStringLiteral("Pole 1"));
        QCOMPARE(e.dlg.CbGbxType->currentText(), kOutputs);
        QCOMPARE(e.dlg.CSEdAddr->Value(), 11);
        QCOMPARE(e.dlg.BtnAddGbx->text(), QStringLiteral("Ustaw"));
        QVERIFY(e.dlg.BtnAddGbx->isEnabled());
        QCOMPARE(e.dlg.ModeMarker(), 1);

        // Choosing the other box moves the white to it.
        Edit(e, QStringLiteral("page1_Gbx0"));
        QCOMPARE(Background(&e.dlg, first), QColor(Qt::white));
        QCOMPARE(Background(&e.dlg, second), pageColour);
        QCOMPARE(e.dlg.ModeMarker(), 0);
        QCOMPARE(e.dlg.CSEdAddr->Value(), 10);

        Type(e.dlg.EdGbxName, QStringLiteral("Zawory"));
        Type(e.dlg.CSEdAddr->lineEdit(), QStringLiteral("7"));
        ChooseType(e.dlg.CbGbxType, 1);
        const QRect sizeBefore = first->geometry();
        e.dlg.BtnAddGbx->click();

        QCOMPARE(e.list[0].type, 1);
        QCOMPARE(e.list[0].address, 7);
        QCOMPARE(e.list[0].caption, QStringLiteral("Zawory"));
        QCOMPARE(e.list[0].name, QStringLiteral("page1_Gbx0"));
        QCOMPARE(e.list[1].caption, QStringLiteral("Pole 1"));
        QCOMPARE(first->title(), QStringLiteral("Zawory"));
        QCOMPARE(tagOf(first), 1);
        QCOMPARE(first->geometry(), sizeBefore);
        QCOMPARE(Background(&e.dlg, first), pageColour);
        QCOMPARE(e.dlg.CSEdAddr->Value(), 0);
        QCOMPARE(e.dlg.EdGbxName->text(), QString());
        QCOMPARE(e.dlg.CbGbxType->currentIndex(), 0);
        QCOMPARE(e.dlg.BtnAddGbx->text(), QStringLiteral("Dodaj"));
        QCOMPARE(e.dlg.ModeMarker(), -2);
        // Two boxes: the page is still full.
        QVERIFY(!e.dlg.BtnAddGbx->isEnabled());
        e.dlg.BtnSave->click();
    });
    QCOMPARE(int(e.dlg.Result()), 3);
}

void TestPageEditor::editFindsNoSlot()
{
    Editor e;
    e.Prepare({ 2 });
    e.Run([&] {
        QVERIFY(!e.dlg.BtnAddGbx->isEnabled());
        // The box's name no longer matches its slot: the fields fill, the mode stays.
        e.list[0].name = QStringLiteral("renamed");
        Edit(e, QStringLiteral("page1_Gbx0"));
        QCOMPARE(e.dlg.EdGbxName->text(), QStringLiteral("Pole 0"));
        QCOMPARE(e.dlg.CbGbxType->currentText(), kGauges);
        QCOMPARE(e.dlg.CSEdAddr->Value(), 0);
        QCOMPARE(e.dlg.ModeMarker(), -2);
        QCOMPARE(e.dlg.BtnAddGbx->text(), QStringLiteral("Dodaj"));
        QVERIFY(!e.dlg.BtnAddGbx->isEnabled());
        // "Edycja" on something that is no group box does nothing.
        SetPopupComponent(e.dlg.PopupMenu1, e.dlg.EdName);
        e.dlg.MnGbxEditClick();
        QCOMPARE(e.dlg.EdGbxName->text(), QStringLiteral("Pole 0"));
    });
}

void TestPageEditor::editHandEditedType()
{
    // Cards.ini said GbxType0=7: no entry has that index.
    Editor e;
    e.Prepare({ 7 });
    e.Run([&] {
        Edit(e, QStringLiteral("page1_Gbx0"));
        QCOMPARE(e.dlg.CbGbxType->currentIndex(), 0);
        e.dlg.BtnAddGbx->click();
        QCOMPARE(e.list[0].type, 0);
        e.dlg.BtnSave->click();
    });
    QCOMPARE(int(e.dlg.Result()), 3);
}

void TestPageEditor::takeOut()
{
    Editor e;
    e.Prepare({ 0, 1 });
    const std::array<TGbx, 2> before = e.list;
    e.Run([&] {
        QPointer<QGroupBox> first = e.Box(QStringLiteral("page1_Gbx0"));
        Delete(e, QStringLiteral("page1_Gbx0"));
        QVERIFY(first.isNull());
        QVERIFY(!e.dlg.PreviewBoxes[0]);
        QVERIFY(e.dlg.PreviewBoxes[1]);
        QCOMPARE(e.dlg.GbxCount, 2);
        QCOMPARE(e.dlg.ModeMarker(), -2);
        QCOMPARE(int(e.dlg.Result()), 0);

        // The remaining box is still edited and set; the missing one is skipped.
        Edit(e, QStringLiteral("page1_Gbx1"));
        QCOMPARE(e.dlg.ModeMarker(), 1);
        Type(e.dlg.EdGbxName, QStringLiteral("Drugi"));
        e.dlg.BtnAddGbx->click();
        QCOMPARE(e.dlg.PreviewBoxes[1]->title(), QStringLiteral("Drugi"));
        e.dlg.BtnSave->click();
    });
    QCOMPARE(int(e.dlg.Result()), 3);
    QCOMPARE(e.list[0].caption, before[0].caption);
    QCOMPARE(e.list[0].name, before[0].name);
    QCOMPARE(e.list[1].caption, QStringLiteral("Drugi"));
    QCOMPARE(e.dlg.GbxCount, 2);
}

void TestPageEditor::closeDestroysPreview()
{
    Editor e;
    e.Prepare({ 0 }, QStringLiteral("Pierwsza"));
    QPointer<QWidget> firstPage;
    QPointer<QGroupBox> firstBox;
    e.Run([&] {
        firstPage = e.dlg.PreviewPage.get();
        firstBox = e.Box(QStringLiteral("page1_Gbx0"));
        e.dlg.BtnSave->click();
    });
    QVERIFY(firstPage.isNull());
    QVERIFY(firstBox.isNull());
    QCOMPARE(e.dlg.PageControl1->count(), 0);
    QVERIFY(!e.dlg.PreviewBoxes[0]);

    // Reused for another page: a fresh preview with that page's name and boxes.
    e.Prepare({ 1, 0 }, QStringLiteral("Druga"));
    QCOMPARE(int(e.dlg.Result()), 0);
    e.Run([&] {
        QCOMPARE(e.dlg.PageControl1->count(), 1);
        QCOMPARE(e.dlg.PageControl1->tabText(0), QStringLiteral("Druga"));
        QCOMPARE(e.dlg.PreviewPage->findChildren<QGroupBox*>().size(), 2);
        QVERIFY(!e.dlg.BtnAddGbx->isEnabled());
        // Closed by Escape this time.
        QTest::keyClick(&e.dlg, Qt::Key_Escape);
    });
    QCOMPARE(int(e.dlg.Result()), 0);
    QCOMPARE(e.dlg.PageControl1->count(), 0);
}

void TestPageEditor::moreThanTwoSlots()
{
    Editor e;
    e.Prepare({ 0, 1 });
    e.dlg.Prepare(QStringLiteral("Za dużo"), 5);
    QCOMPARE(e.dlg.GbxCount, 2);
    // Also a count set on the dialog directly is held to two.
    e.dlg.GbxCount = 3;
    e.Run([&] {
        QCOMPARE(e.dlg.GbxCount, 2);
        QCOMPARE(e.dlg.PreviewPage->findChildren<QGroupBox*>().size(), 2);
        QVERIFY(!e.dlg.BtnAddGbx->isEnabled());
        for (int type : { 0, 1, 2 }) {
            e.dlg.CbGbxType->setCurrentIndex(type);
            e.dlg.BtnAddGbxClick();
        }
        QCOMPARE(e.dlg.GbxCount, 2);
        e.dlg.BtnSave->click();
    });
    QCOMPARE(int(e.dlg.Result()), 3);
    QCOMPARE(e.list[0].caption, QStringLiteral("Pole 0"));
    QCOMPARE(e.list[1].caption, QStringLiteral("Pole 1"));
}

// A page whose Cards.ini section lists five boxes reaches the editor as its first two.
void TestPageEditor::pageFromCardsIni()
{
    WorkFolder folder;
    QVERIFY(folder.IsValid());
    WriteFile(QStringLiteral("Cards.ini"),
        "[S]\r\nCNT=1\r\n[S/page0]\r\nname=Hala\r\nGbxCnt=5\r\nGbxType0=0\r\nGbxAddr0=3\r\n"
        "GbxCaption0=Czujniki\r\nGbxType1=1\r\nGbxAddr1=4\r\nGbxCaption1=Zawory\r\n"
        "GbxType2=2\r\nGbxCaption2=Trzeci\r\n");
    QWidget window;
    auto* pages = new QTabWidget(&window);
    pages->setGeometry(0, 0, 668, 385);
    QMenu menu;
    Card card;
    card.Build(pages, &menu, QStringLiteral("S"));
    QWidget* sheet = pages->widget(0);
    QVERIFY(sheet);
    TCardProp props;
    card.ReadPageName(sheet, props);
    card.CopyPageToGbxList(sheet);
    const int count = card.ReadGbxList(sheet);

    TForm4 dlg(card.GbxList);
    dlg.Prepare(props.name, count);
    WithDialog([&] { dlg.exec(); },
        [&](QWidget&) {
            QCOMPARE(dlg.PageControl1->tabText(0), QStringLiteral("Hala"));
            const QList<QGroupBox*> boxes = dlg.PreviewPage->findChildren<QGroupBox*>();
            QCOMPARE(boxes.size(), 2);
            QVERIFY(dlg.PreviewPage->findChild<QGroupBox*>(QStringLiteral("page0_Gbx0")));
            QVERIFY(dlg.PreviewPage->findChild<QGroupBox*>(QStringLiteral("page0_Gbx1")));
            QVERIFY(!dlg.BtnAddGbx->isEnabled());
            dlg.BtnAddGbxClick();
            dlg.BtnSave->click();
        });
    QCOMPARE(int(dlg.Result()), 3);
    QCOMPARE(dlg.GbxCount, 2);
    QCOMPARE(card.GbxList[0].caption, QStringLiteral("Czujniki"));
    QCOMPARE(card.GbxList[1].address, 4);
}

QTEST_MAIN(TestPageEditor)
#include "tst_page_editor.moc"
