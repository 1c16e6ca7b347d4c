// SPDX-License-Identifier: GPL-3.0-or-later
// The dashboard's pages and group boxes from Cards.ini, and a frame spread over them.
#include "dashboard/card.h"
#include "dashboard/panel.h"
#include "history/frame_decoder.h"
#include "platform/ini_file.h"
#include "platform/widgets/tag.h"
#include "platform/widgets/tpanel.h"
#include "tests/support/work_folder.h"

#include <QDialog>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <algorithm>
#include <memory>
#include <vector>

namespace {

// The parts of the main window the dashboard works on.
struct Window
{
    QWidget form;
    QTabWidget* pages;
    QPushButton* sub;
    QPushButton* add;
    QPushButton* dialogButton;
    QMenu menu;
    Card card;
    Window()
    {
        form.setObjectName(QStringLiteral("Form1"));
        pages = new QTabWidget(&form);
        pages->setObjectName(QStringLiteral("PageControl2"));
        pages->setGeometry(0, 0, 668, 385);
        pages->setDocumentMode(true);
        sub = new QPushButton(&form);
        sub->setObjectName(QStringLiteral("BtnSubPage"));
        sub->setEnabled(false);
        add = new QPushButton(&form);
        add->setObjectName(QStringLiteral("BtnAddPage"));
        add->setEnabled(false);
        // A dialog the window parents has buttons named like the page buttons.
        auto* dialog = new QDialog(&form);
        dialogButton = new QPushButton(dialog);
        dialogButton->setObjectName(QStringLiteral("BtnSave"));
    }
    void Build(const QString& set) { card.Build(pages, &menu, set); }
    QGroupBox* Box(int page, int k) const
    {
        return card.Pages[size_t(page)]->groupBoxes[size_t(k)];
    }
    TPanel* Body(int page, int k, int panel) const
    {
        return card.Pages[size_t(page)]->panels[size_t(k)]->Objs[size_t(panel)]->body.get();
    }
};

void Cards(const QByteArray& text) { WriteFile(QStringLiteral("Cards.ini"), text); }

void Panels(const QByteArray& text) { WriteFile(QStringLiteral("Panels.ini"), text); }

}

class TestCard : public QObject
{
    Q_OBJECT
private slots:
    void init() { m_folder = std::make_unique<WorkFolder>(); }
    void cleanup() { m_folder.reset(); }

    void emptySetEnablesButtons();
    void pagesAndBoxes();
    void gaugeBoxTakesThePage();
    void sameCountKeepsPages();
    void clearRemovesPagesAndDisablesButtons();
    void moreThanTwoBoxesBuildsTwo();
    void garbageBuildsWhatItCan();
    void setNamesWithSlashes();
    void removedPageComesBack();
    void gbxListReadAndCopy();
    void addAndUpdateGroupBoxes();
    void showState_data();
    void showState();
    void framesInTurn();
    void gaugeFrameTooShort();
    void handEditsShowAtNextUpdate();
    void pageComingIntoViewShowsTheLatest();
    void litLampsGreyWhileStale();
    void lastFrameKeepsAtMost32();
    void outputPortByte();
    void groupBoxButtons();

private:
    std::unique_ptr<WorkFolder> m_folder;
};

void TestCard::emptySetEnablesButtons()
{
    Window w;
    w.pages->setEnabled(false);
    // A dialog's own "Btn..." is not the main window's: building leaves it as it was.
    w.dialogButton->setEnabled(false);
    w.Build(QStringLiteral("COM1/C000"));
    QCOMPARE(w.pages->count(), 0);
    QVERIFY(w.pages->isEnabled());
    QVERIFY(w.sub->isEnabled());
    QVERIFY(w.add->isEnabled());
    QVERIFY(!w.dialogButton->isEnabled());
    QCOMPARE(w.card.SetName, QStringLiteral("COM1/C000"));
}

void TestCard::pagesAndBoxes()
{
    Cards("[COM1/C000]\r\nCNT=2\r\n[COM1/C000/page0]\r\nname=Wejścia\r\nGbxCnt=2\r\n"
          "GbxType0=0\r\nGbxCaption0=Czujniki\r\nGbxType1=1\r\nGbxCaption1=Przekaźniki\r\n"
          "[COM1/C000/page1]\r\nname=Druga\r\n");
    Panels("[COM1/C000/page0_Gbx0]\r\nCNT=3\r\n[COM1/C000/page0_Gbx1]\r\nCNT=4\r\n");
    Window w;
    w.Build(QStringLiteral("COM1/C000"));
    QCOMPARE(w.pages->count(), 2);
    QCOMPARE(w.pages->tabText(0), QString::fromUtf8("Wejścia"));
    QCOMPARE(w.pages->widget(0)->objectName(), QStringLiteral("page0"));
    QCOMPARE(w.pages->widget(1)->objectName(), QStringLiteral("page1"));

    const QWidget* sheet = w.pages->widget(0);
    const int W = sheet->width();
    const int H = sheet->height();
    QVERIFY(W > 600 && H > 300);
    QGroupBox* first = w.Box(0, 0);
    QGroupBox* second = w.Box(0, 1);
    QCOMPARE(first->objectName(), QStringLiteral("page0_Gbx0"));
    QCOMPARE(second->objectName(), QStringLiteral("page0_Gbx1"));
    QCOMPARE(first->title(), QStringLiteral("Czujniki"));
    QCOMPARE(first->geometry(), QRect(4, 0, W - 8, H / 2 - 15));
    QCOMPARE(second->geometry(), QRect(4, H / 2 - 15 + 5, W - 8, H / 2 - 15));
    QCOMPARE(first->property("Tag").toInt(), 0);
    QCOMPARE(second->property("Tag").toInt(), 1);

    auto* sub = first->findChild<QPushButton*>(QStringLiteral("page0_Gbx0_btnsub"));
    auto* add = first->findChild<QPushButton*>(QStringLiteral("page0_Gbx0_btnadd"));
    QVERIFY(sub && add);
    QCOMPARE(sub->geometry(), QRect(4, H / 2 - 15 - 18, 18, 14));
    QCOMPARE(add->geometry(), QRect(26, H / 2 - 15 - 18, 18, 14));
    QCOMPARE(sub->text(), QStringLiteral("-"));

    QCOMPARE(w.card.Pages[0]->panels[0]->Objs.size(), size_t(3));
    QCOMPARE(w.Body(0, 0, 2)->objectName(), QStringLiteral("page0_Gbx0_IN2"));
    QCOMPARE(w.Body(0, 1, 3)->objectName(), QStringLiteral("page0_Gbx1_OUT3"));
    QVERIFY(w.card.Pages[1]->groupBoxes.empty());
}

void TestCard::gaugeBoxTakesThePage()
{
    Cards("[S]\nCNT=1\n[S/page0]\nGbxCnt=1\nGbxType0=2\n");
    Window w;
    w.Build(QStringLiteral("S"));
    const QWidget* sheet = w.pages->widget(0);
    QCOMPARE(w.Box(0, 0)->geometry(), QRect(4, 0, sheet->width() - 8, sheet->height() - 31));
}

void TestCard::sameCountKeepsPages()
{
    Cards("[A]\nCNT=1\n[A/page0]\nGbxCnt=1\nGbxType0=0\nGbxAddr0=4\nGbxCaption0=Stare\n"
          "[B]\nCNT=1\n[B/page0]\nname=Druga\nGbxCnt=1\nGbxType0=2\nGbxAddr0=9\n[C]\nCNT=2\n");
    Panels("[A/page0_Gbx0]\nCNT=3\n[B/page0_Gbx0]\nCNT=2\n");
    Window w;
    w.Build(QStringLiteral("A"));
    QGroupBox* box = w.Box(0, 0);
    // The same set again (letter case aside: the same sections) keeps its controls.
    w.Build(QStringLiteral("a"));
    QCOMPARE(w.Box(0, 0), box);

    // Another set with as many pages shows its own layout, not A's.
    w.Build(QStringLiteral("A"));
    QPointer<QGroupBox> old = w.Box(0, 0);
    w.Build(QStringLiteral("B"));
    QVERIFY(old.isNull());
    QCOMPARE(w.card.SetName, QStringLiteral("B"));
    QCOMPARE(w.pages->tabText(0), QStringLiteral("Druga"));
    QCOMPARE(tagOf(w.Box(0, 0)), 2);
    QCOMPARE(w.card.Pages[0]->panels[0]->Objs.size(), size_t(2));
    QCOMPARE(w.card.GroupBoxAddress(w.Box(0, 0)), 9);
    w.Build(QStringLiteral("C"));
    QCOMPARE(w.pages->count(), 2);
    QVERIFY(w.card.Pages[0]->groupBoxes.empty());
}

void TestCard::clearRemovesPagesAndDisablesButtons()
{
    Cards("[A]\nCNT=2\n[A/page0]\nGbxCnt=1\n");
    Window w;
    w.Build(QStringLiteral("A"));
    QPointer<QGroupBox> box = w.Box(0, 0);
    w.card.Clear();
    QCOMPARE(w.pages->count(), 0);
    QVERIFY(box.isNull());
    QVERIFY(w.card.Pages.empty());
    QVERIFY(!w.sub->isEnabled());
    QVERIFY(!w.add->isEnabled());
    QVERIFY(w.dialogButton->isEnabled());
    QVERIFY(w.pages->isEnabled());
}

void TestCard::moreThanTwoBoxesBuildsTwo()
{
    Cards("[A]\nCNT=1\n[A/page0]\nGbxCnt=5\nGbxType0=0\nGbxType1=1\nGbxType2=0\n");
    Window w;
    w.Build(QStringLiteral("A"));
    QCOMPARE(w.card.Pages[0]->groupBoxes.size(), size_t(2));
    QCOMPARE(w.pages->widget(0)->findChildren<QGroupBox*>().size(), 2);
    QCOMPARE(w.card.ReadGbxList(w.pages->widget(0)), 2);
}

void TestCard::garbageBuildsWhatItCan()
{
    Cards(
        QByteArrayLiteral("[A]\nCNT=99\n[A/page0]\nGbxCnt=-4\n[A/page1]\nGbxCnt=x\n"
                          "[A/page2]\nGbxCnt=2\nGbxType0=7\nGbxType1=$1\nGbxAddr1=-1\n\x00\xff\n"));
    Panels("[A/page2_Gbx1]\nCNT=1000\n");
    Window w;
    w.Build(QStringLiteral("A"));
    QCOMPARE(w.pages->count(), 7);
    QVERIFY(w.card.Pages[0]->groupBoxes.empty());
    QVERIFY(w.card.Pages[1]->groupBoxes.empty());
    // An unknown type gives a box without panels; the outputs box stops at eight.
    QCOMPARE(w.card.Pages[2]->groupBoxes.size(), size_t(2));
    QVERIFY(w.card.Pages[2]->panels[0]->Objs.empty());
    QCOMPARE(w.card.Pages[2]->panels[1]->Objs.size(), size_t(8));
    // Address -1 is byte 255: beyond every frame, so the port byte is 0.
    const uint8_t frame[] = { 0xFF, 0xFF, 0xFF };
    w.card.ShowState(frame, 3);
    QVERIFY(w.Body(2, 1, 0)->ParentColor());
    QCOMPARE(w.card.OutputPortByte(w.Body(2, 1, 0)), 0);
}

void TestCard::setNamesWithSlashes()
{
    Window w;
    const QString jid = QStringLiteral("agent@example.org/Serwer/WORKSHOP/COM3/C001");
    w.Build(jid);
    w.card.SetPageCount(1);
    TCardProp props { QStringLiteral("Zdalna") };
    w.card.WritePageName(w.pages->widget(0), props);
    std::array<TGbx, 2> list {};
    list[0] = { 1, 4, QString(), QStringLiteral("Wyjścia") };
    w.card.AddGroupBoxes(w.pages->widget(0), list, 1);
    w.card.FindPanel(w.Box(0, 0))->SetCount(2);

    Window serial;
    serial.Build(QStringLiteral("COM1/C000"));
    QCOMPARE(serial.pages->count(), 0);

    Window again;
    again.Build(jid);
    QCOMPARE(again.pages->count(), 1);
    QCOMPARE(again.pages->tabText(0), QStringLiteral("Zdalna"));
    QCOMPARE(again.Box(0, 0)->title(), QString::fromUtf8("Wyjścia"));
    QCOMPARE(again.card.GroupBoxAddress(again.Box(0, 0)), 4);
    QCOMPARE(again.card.Pages[0]->panels[0]->Objs.size(), size_t(2));
    const IniFile cards(QStringLiteral("./Cards.ini"));
    QCOMPARE(cards.ReadInteger(jid + QStringLiteral("/page0"), QStringLiteral("GbxAddr0"), -1), 4);
    const IniFile panels(QStringLiteral("./Panels.ini"));
    QCOMPARE(panels.ReadInteger(jid + QStringLiteral("/page0_Gbx0"), QStringLiteral("CNT"), -1), 2);
}

void TestCard::removedPageComesBack()
{
    Cards("[A]\nCNT=2\n[A/page1]\nname=Druga\nGbxCnt=1\nGbxType0=2\nGbxCaption0=Pomiary\n");
    Window w;
    w.Build(QStringLiteral("A"));
    w.card.SetPageCount(w.card.ReadPageCount() - 1);
    QCOMPARE(w.pages->count(), 1);
    w.card.SetPageCount(w.card.ReadPageCount() + 1);
    QCOMPARE(w.pages->count(), 2);
    QCOMPARE(w.pages->tabText(1), QStringLiteral("Druga"));
    QCOMPARE(w.Box(1, 0)->title(), QStringLiteral("Pomiary"));
}

void TestCard::gbxListReadAndCopy()
{
    Cards("[A]\nCNT=1\n[A/page0]\nGbxCnt=2\nGbxType0=1\nGbxAddr0=3\nGbxCaption0=Jeden\n"
          "GbxType1=0\nGbxAddr1=0x10\nGbxCaption1=Dwa\n");
    Window w;
    w.Build(QStringLiteral("A"));
    QWidget* sheet = w.pages->widget(0);
    w.card.CopyPageToGbxList(sheet);
    QCOMPARE(w.card.GbxList[0].name, QStringLiteral("page0_Gbx0"));
    QCOMPARE(w.card.GbxList[1].address, 16);
    QCOMPARE(w.card.GbxList[1].caption, QStringLiteral("Dwa"));
    w.card.GbxList[0].name = QStringLiteral("kept");
    QCOMPARE(w.card.ReadGbxList(sheet), 2);
    QCOMPARE(w.card.GbxList[0].name, QStringLiteral("kept"));
    QCOMPARE(w.card.GbxList[0].type, 1);
    QCOMPARE(w.card.GbxList[0].address, 3);
}

void TestCard::addAndUpdateGroupBoxes()
{
    Cards("[A]\nCNT=1\n[A/page0]\nGbxCnt=1\nGbxType0=0\nGbxAddr0=1\nGbxCaption0=Stare\n");
    Panels("[A/page0_Gbx0]\nCNT=2\n[A/page0_Gbx1]\nCNT=3\n");
    Window w;
    w.Build(QStringLiteral("A"));
    QWidget* sheet = w.pages->widget(0);
    QGroupBox* existing = w.Box(0, 0);
    std::array<TGbx, 2> list {};
    list[0] = { 2, 9, QString(), QStringLiteral("ignored") };
    list[1] = { 2, 5, QString(), QStringLiteral("Pomiary") };
    w.card.AddGroupBoxes(sheet, list, 2);
    QCOMPARE(w.Box(0, 0), existing);
    QCOMPARE(existing->title(), QStringLiteral("Stare"));
    QCOMPARE(w.Box(0, 1)->title(), QStringLiteral("Pomiary"));
    QCOMPARE(w.card.Pages[0]->panels[1]->Objs.size(), size_t(3));
    const IniFile cards(QStringLiteral("./Cards.ini"));
    QCOMPARE(cards.ReadInteger("A/page0", "GbxAddr0", -1), 1);
    QCOMPARE(cards.ReadInteger("A/page0", "GbxAddr1", -1), 5);
    QCOMPARE(cards.ReadInteger("A/page0", "GbxCnt", -1), 2);

    // Rewriting turns the first box into outputs; its size stays, its panels follow the type.
    const QRect size = existing->geometry();
    list[0] = { 1, 7, QString(), QStringLiteral("Nowe") };
    w.card.UpdateGroupBoxes(sheet, list);
    QCOMPARE(existing->geometry(), size);
    QCOMPARE(existing->title(), QStringLiteral("Nowe"));
    QCOMPARE(w.Body(0, 0, 1)->objectName(), QStringLiteral("page0_Gbx0_OUT1"));
    QCOMPARE(cards.ReadInteger("A/page0", "GbxType0", -1), 1);
    QCOMPARE(cards.ReadInteger("A/page0", "GbxAddr0", -1), 7);
}

void TestCard::showState_data()
{
    QTest::addColumn<QByteArray>("address");
    QTest::addColumn<QByteArray>("frame");
    QTest::addColumn<QString>("active");
    QTest::newRow("address 2, data 00 00 05")
        << QByteArray("2") << QByteArray::fromHex("000005") << "10100000";
    QTest::newRow("address 3 beyond 3 bytes")
        << QByteArray("3") << QByteArray::fromHex("ffffff") << "00000000";
    QTest::newRow("address 0") << QByteArray("0") << QByteArray::fromHex("8001") << "00000001";
    QTest::newRow("hex address $1")
        << QByteArray("$1") << QByteArray::fromHex("00ff") << "11111111";
    QTest::newRow("hex address 0x2")
        << QByteArray("0x2") << QByteArray::fromHex("0000f0") << "00001111";
    QTest::newRow("address -1 reads no byte")
        << QByteArray("-1") << QByteArray::fromHex("ffff") << "00000000";
}

void TestCard::showState()
{
    QFETCH(QByteArray, address);
    QFETCH(QByteArray, frame);
    QFETCH(QString, active);
    Cards("[A]\nCNT=1\n[A/page0]\nGbxCnt=2\nGbxType0=0\nGbxType1=1\nGbxAddr0=" + address
        + "\nGbxAddr1=" + address + "\n");
    Panels("[A/page0_Gbx0]\nCNT=8\n[A/page0_Gbx1]\nCNT=8\n");
    Window w;
    w.Build(QStringLiteral("A"));
    w.card.ShowState(reinterpret_cast<const uint8_t*>(frame.constData()), int(frame.size()));
    for (int box = 0; box < 2; ++box) {
        for (int k = 0; k < 8; ++k)
            QCOMPARE(!w.Body(0, box, k)->ParentColor(), active[k] == QLatin1Char('1'));
    }
    // The file is read at every update: a hand edit of the address shows at the next frame.
    IniFile(QStringLiteral("./Cards.ini")).WriteString("A/page0", "GbxAddr0", "0");
    const uint8_t ones[] = { 0xFF };
    w.card.ShowState(ones, 1);
    QVERIFY(!w.Body(0, 0, 7)->ParentColor());
}

// Frame after frame on the same dashboard, as polling brings them: each lamp and gauge shows the
// frame of the moment, an inverted lamp and a switch too, whether its bit or word changed or not.
void TestCard::framesInTurn()
{
    Cards("[A]\nCNT=1\n[A/page0]\nGbxCnt=2\nGbxType0=1\nGbxAddr0=0\nGbxType1=2\nGbxAddr1=1\n");
    Panels("[A/page0_Gbx0]\nCNT=4\npage0_Gbx0_OUT1_invert=1\n"
           "[A/page0_Gbx1]\nCNT=2\npage0_Gbx1_GAUGE0_div=10\n");
    Window w;
    w.Build(QStringLiteral("A"));
    // The port byte (switch 1 inverted: on while its bit is 0), then the two gauge words low
    // byte first: 0x812C is 300 (30 with the divider 10), 0x8001 is 1, 0xFFFF no value; a frame
    // too short for a word shows 0.
    const struct
    {
        QByteArray frame;
        const char* lit;
        const char* values[2];
    } frames[] = {
        { QByteArray::fromHex("012c810180"), "1100", { "   30", "    1" } },
        { QByteArray::fromHex("022c810180"), "0000", { "   30", "    1" } },
        { QByteArray::fromHex("06ffff0180"), "0010", { nullptr, "    1" } },
        { QByteArray::fromHex("06ffff0180"), "0010", { nullptr, "    1" } },
        { QByteArray::fromHex("002c810280"), "0100", { "   30", "    2" } },
        { QByteArray::fromHex("0f"), "1011", { "    0", "    0" } },
    };
    for (const auto& f : frames) {
        w.card.ShowState(
            reinterpret_cast<const uint8_t*>(f.frame.constData()), int(f.frame.size()));
        for (int k = 0; k < 4; ++k) {
            TPanel* body = w.Body(0, 0, k);
            const bool lit = f.lit[k] == '1';
            QVERIFY2(body->ParentColor() != lit, f.frame.toHex().constData());
            // A switch looks pressed while on.
            QCOMPARE(body->BevelInner(), lit ? Bevel::Lowered : Bevel::None);
        }
        for (int k = 0; k < 2; ++k) {
            const TPanelObj& gauge = *w.card.Pages[0]->panels[1]->Objs[size_t(k)];
            QCOMPARE(gauge.valueLabel->isVisibleTo(gauge.body.get()), f.values[k] != nullptr);
            if (f.values[k])
                QCOMPARE(gauge.valueLabel->text(), QString::fromLatin1(f.values[k]));
        }
    }
}

void TestCard::gaugeFrameTooShort()
{
    Cards("[A]\nCNT=1\n[A/page0]\nGbxCnt=1\nGbxType0=2\nGbxAddr0=1\n");
    Panels("[A/page0_Gbx0]\nCNT=6\npage0_Gbx0_GAUGE3_factor=5\n");
    Window w;
    w.Build(QStringLiteral("A"));
    // From address 1 only four bytes: gauges 0 and 1 get words, the rest read 0.
    const uint8_t frame[] = { 0x99, 0x2C, 0x81, 0xFF, 0xFF };
    w.card.ShowState(frame, 5);
    const auto& objs = w.card.Pages[0]->panels[0]->Objs;
    QCOMPARE(objs[0]->valueLabel->text(), QStringLiteral("  300"));
    QVERIFY(objs[1]->valueLabel->isHidden());
    QCOMPARE(objs[2]->valueLabel->text(), QStringLiteral("    0"));
    QVERIFY(!objs[2]->valueLabel->isHidden());
    QCOMPARE(objs[3]->valueLabel->text(), QStringLiteral("    5"));
}

// Settings are worked out again only when a file changed: an edit of either file by another
// program, also one that keeps the size and comes within the same second, shows at the next
// update of the same frame.
void TestCard::handEditsShowAtNextUpdate()
{
    Cards("[A]\nCNT=2\n[A/page0]\nGbxCnt=1\nGbxType0=0\nGbxAddr0=0\n"
          "[A/page1]\nGbxCnt=1\nGbxType0=2\nGbxAddr0=1\n");
    QByteArray ports = "[A/page0_Gbx0]\nCNT=2\npage0_Gbx0_IN0_name=Pompa\n"
                       "page0_Gbx0_IN0_bg_color=65280\n";
    Panels(ports + "[A/page1_Gbx0]\nCNT=1\npage1_Gbx0_GAUGE0_div=10\npage1_Gbx0_GAUGE0_unit=C\n");
    Window w;
    w.Build(QStringLiteral("A"));
    // History reads each frame with the readings the panels were drawn with, so it keeps the
    // value as it was shown, edit for edit.
    FrameDecoder decoder;
    std::vector<double> recorded;
    w.card.OnStateShown = [&](const QString& set, const uint8_t* data, int n,
                              const IniReading& cards, const IniReading& panels) {
        ShownFrame shown { decoder.Layout(set, cards, panels), 0, uint8_t(n), {} };
        std::copy(data, data + n, shown.data.begin());
        const RecordedFrame f = DecodeFrame(shown);
        recorded.push_back(f.gauges.size() == 1 ? f.gauges[0].value : -1);
    };
    const uint8_t frame[] = { 0x01, 0x2C, 0x81 };
    const auto show = [&] { w.card.ShowState(frame, 3); };
    TPanel* pump = w.Body(0, 0, 0);
    const TPanelObj& gauge = *w.card.Pages[1]->panels[0]->Objs[0];
    show();
    QCOMPARE(pump->Caption(), QStringLiteral("Pompa"));
    QCOMPARE(pump->Color(), TColor(65280));
    QCOMPARE(gauge.valueLabel->text(), QStringLiteral("   30"));
    QCOMPARE(gauge.unitLabel->text(), QStringLiteral("C"));
    show();
    QCOMPARE(pump->Caption(), QStringLiteral("Pompa"));

    Panels(ports.replace("Pompa", "Zawor")
        + "[A/page1_Gbx0]\nCNT=1\npage1_Gbx0_GAUGE0_div=10\npage1_Gbx0_GAUGE0_unit=K\n");
    show();
    QCOMPARE(pump->Caption(), QStringLiteral("Zawor"));
    QCOMPARE(gauge.unitLabel->text(), QStringLiteral("K"));

    Panels("[A/page0_Gbx0]\nCNT=2\npage0_Gbx0_IN0_name=Zawor\npage0_Gbx0_IN0_bg_color=255\n"
           "[A/page1_Gbx0]\nCNT=1\npage1_Gbx0_GAUGE0_div=100\n");
    show();
    QCOMPARE(pump->Color(), TColor(255));
    QCOMPARE(gauge.valueLabel->text(), QStringLiteral("    3"));
    QCOMPARE(gauge.unitLabel->text(), QString());

    // Now the ports read the byte 2C, whose bit 0 is off; the gauge reads 81 and what follows.
    Cards("[A]\nCNT=2\n[A/page0]\nGbxCnt=1\nGbxType0=0\nGbxAddr0=1\n"
          "[A/page1]\nGbxCnt=1\nGbxType0=2\nGbxAddr0=1\n");
    show();
    QVERIFY(pump->ParentColor());
    QCOMPARE(recorded, (std::vector<double> { 30, 30, 30, 3, 3 }));
}

// In a shown window the frames go on while another page is in view; a page coming into view shows
// the last frame, with the settings files as they are then, before it is drawn.
void TestCard::pageComingIntoViewShowsTheLatest()
{
    Cards("[A]\nCNT=2\n[A/page0]\nGbxCnt=1\nGbxType0=0\nGbxAddr0=0\n"
          "[A/page1]\nGbxCnt=1\nGbxType0=2\nGbxAddr0=1\n");
    const QByteArray ports = "[A/page0_Gbx0]\nCNT=2\npage0_Gbx0_IN1_bg_color=255\n";
    Panels(ports + "[A/page1_Gbx0]\nCNT=2\npage1_Gbx0_GAUGE0_div=10\n");
    Window w;
    w.form.resize(668, 385);
    w.form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w.form));
    w.Build(QStringLiteral("A"));
    QCOMPARE(w.pages->currentIndex(), 0);
    TPanel* second = w.Body(0, 0, 1);
    const auto& gauges = w.card.Pages[1]->panels[0]->Objs;
    // Gauge 0 reads 0x012C = 300 and gauge 1 0x0005, then 0x00C8 = 200 and no value.
    const uint8_t first[] = { 0x00, 0x2C, 0x01, 0x05, 0x00 };
    const uint8_t later[] = { 0x02, 0xC8, 0x00, 0xFF, 0xFF };
    w.card.ShowState(first, 5);
    w.card.ShowState(later, 5);
    QVERIFY(!second->ParentColor());
    QCOMPARE(second->Color(), TColor(255));

    // Edited by hand while the page is out of view: its unit shows with the page.
    Panels(ports + "[A/page1_Gbx0]\nCNT=2\npage1_Gbx0_GAUGE0_div=10\npage1_Gbx0_GAUGE0_unit=C\n");
    w.pages->setCurrentIndex(1);
    QCOMPARE(gauges[0]->valueLabel->text(), QStringLiteral("   20"));
    QVERIFY(!gauges[0]->valueLabel->isHidden());
    QCOMPARE(gauges[0]->unitLabel->text(), QStringLiteral("C"));
    QVERIFY(gauges[1]->valueLabel->isHidden());

    // And back: the ports page shows the frame that came while the gauges were in view.
    const uint8_t last[] = { 0x01, 0xC8, 0x00, 0x07, 0x00 };
    w.card.ShowState(last, 5);
    QCOMPARE(gauges[1]->valueLabel->text(), QStringLiteral("    7"));
    w.pages->setCurrentIndex(0);
    QVERIFY(second->ParentColor());
    QVERIFY(!w.Body(0, 0, 0)->ParentColor());
}

// While the board does not answer a lit lamp is drawn greyed on the screen, also when it alone
// is repainted, and in its colour again with the next frame.
void TestCard::litLampsGreyWhileStale()
{
    Cards("[A]\nCNT=1\n[A/page0]\nGbxCnt=1\nGbxType0=0\nGbxAddr0=0\n");
    Panels("[A/page0_Gbx0]\nCNT=2\npage0_Gbx0_IN0_bg_color=65280\n");
    Window w;
    w.form.resize(668, 385);
    w.form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w.form));
    w.Build(QStringLiteral("A"));
    TPanel* lamp = w.Body(0, 0, 0);
    // What the screen shows, not a fresh rendering of the widgets.
    const auto onScreen = [&] {
        QCoreApplication::processEvents();
        const QImage shot = w.form.screen()->grabWindow(w.form.winId()).toImage();
        return shot.pixelColor(lamp->mapTo(&w.form, QPoint(8, 8)));
    };
    const uint8_t lit[] = { 0x01 };
    w.card.ShowState(lit, 1);
    QCOMPARE(onScreen(), QColor(0, 255, 0));
    for (int round = 0; round < 2; ++round) {
        w.card.SetStale(true);
        lamp->update();
        const QColor grey = onScreen();
        QVERIFY2(
            std::abs(grey.red() - grey.green()) < 8 && std::abs(grey.green() - grey.blue()) < 8,
            qPrintable(grey.name()));
        w.card.ShowState(lit, 1);
        lamp->update();
        QCOMPARE(onScreen(), QColor(0, 255, 0));
    }
}

void TestCard::lastFrameKeepsAtMost32()
{
    Window w;
    std::array<uint8_t, 40> big {};
    for (size_t i = 0; i < big.size(); ++i)
        big[i] = uint8_t(i + 1);
    w.card.ShowState(big.data(), int(big.size()));
    QCOMPARE(int(w.card.LastFrameLength), 32);
    QCOMPARE(int(w.card.LastFrame[31]), 32);
}

void TestCard::outputPortByte()
{
    Cards("[A]\nCNT=1\n[A/page0]\nGbxCnt=2\nGbxType0=1\nGbxAddr0=1\nGbxType1=1\nGbxAddr1=4\n");
    Panels("[A/page0_Gbx0]\nCNT=4\n[A/page0_Gbx1]\nCNT=4\n");
    Window w;
    w.Build(QStringLiteral("A"));
    QCOMPARE(int(w.card.OutputPortByte(w.Body(0, 0, 3))), 0);
    const uint8_t frame[] = { 0x00, 0x08, 0x00 };
    w.card.ShowState(frame, 3);
    QCOMPARE(int(w.card.OutputPortByte(w.Body(0, 0, 3))), 0x08);
    QCOMPARE(int(w.card.OutputPortByte(w.Body(0, 1, 3))), 0);
}

void TestCard::groupBoxButtons()
{
    Cards("[A]\nCNT=1\n[A/page0]\nGbxCnt=2\nGbxType0=2\nGbxType1=1\n");
    Panels("[A/page0_Gbx0]\nCNT=6\n[A/page0_Gbx1]\nCNT=1\npage0_Gbx1_OUT1_name=Pompa\n"
           "page0_Gbx1_OUT1_bg_color=255\n");
    Window w;
    w.Build(QStringLiteral("A"));
    auto click = [&](int box, const char* which) {
        w.Box(0, box)
            ->findChild<QPushButton*>(w.Box(0, box)->objectName() + QLatin1String(which))
            ->click();
    };
    click(0, "_btnadd");
    QCOMPARE(w.card.Pages[0]->panels[0]->Objs.size(), size_t(6));
    click(1, "_btnadd");
    QCOMPARE(w.card.Pages[0]->panels[1]->Objs.size(), size_t(2));
    QCOMPARE(w.Body(0, 1, 1)->Caption(), QStringLiteral("Pompa"));
    click(1, "_btnsub");
    click(1, "_btnsub");
    click(1, "_btnsub");
    QCOMPARE(w.card.Pages[0]->panels[1]->Objs.size(), size_t(0));
    QCOMPARE(IniFile(QStringLiteral("./Panels.ini")).ReadInteger("A/page0_Gbx1", "CNT", -1), 0);
    click(1, "_btnadd");
    click(1, "_btnadd");
    QCOMPARE(w.Body(0, 1, 1)->Caption(), QStringLiteral("Pompa"));

    // A hand-written negative count shows no panels, and one "+" shows the first.
    Panels("[A/page0_Gbx1]\nCNT=-2\n");
    w.card.Clear();
    w.Build(QStringLiteral("A"));
    QCOMPARE(w.card.Pages[0]->panels[1]->Objs.size(), size_t(0));
    click(1, "_btnadd");
    QCOMPARE(w.card.Pages[0]->panels[1]->Objs.size(), size_t(1));
    QCOMPARE(IniFile(QStringLiteral("./Panels.ini")).ReadInteger("A/page0_Gbx1", "CNT", -1), 1);
}

QTEST_MAIN(TestCard)
#include "tst_card.moc"
