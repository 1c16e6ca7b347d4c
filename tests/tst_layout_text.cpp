// SPDX-License-Identifier: GPL-3.0-or-later
// A set's dashboard as the text a server hands to a client, and its strict reading: the text of
// a small layout as worked out by hand, the demo dashboard read back as the window reads its
// files, and a table of texts a hostile peer might send, each refused with its reason (the
// reasons written here by hand). Then where a client keeps an agent's dashboard, and the one
// write of each file that replaces it, other sets byte for byte as they were.
#include "layout/agent_set.h"
#include "layout/layout_store.h"
#include "layout/layout_text.h"
#include "platform/ini_file.h"
#include "tests/support/work_folder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>

namespace {

// One page: an input and an output, as the files hold them.
const QString kPorts = QStringLiteral("[pulpit]\n"
                                      "CNT=1\n"
                                      "\n"
                                      "[pulpit/page0]\n"
                                      "name=Porty\n"
                                      "GbxCnt=2\n"
                                      "GbxAddr0=0\n"
                                      "GbxType0=0\n"
                                      "GbxCaption0=Wejścia\n"
                                      "GbxAddr1=1\n"
                                      "GbxType1=1\n"
                                      "GbxCaption1=Wyjścia\n"
                                      "\n"
                                      "[pulpit/page0_Gbx0]\n"
                                      "CNT=1\n"
                                      "page0_Gbx0_IN0_name=Drzwi\n"
                                      "page0_Gbx0_IN0_bg_color=65280\n"
                                      "page0_Gbx0_IN0_fg_color=0\n"
                                      "page0_Gbx0_IN0_invert=0\n"
                                      "\n"
                                      "[pulpit/page0_Gbx1]\n"
                                      "CNT=1\n"
                                      "page0_Gbx1_OUT0_name=Pompa\n"
                                      "page0_Gbx1_OUT0_bg_color=33023\n"
                                      "page0_Gbx1_OUT0_fg_color=0\n"
                                      "page0_Gbx1_OUT0_invert=1");

const QString kGauges = QStringLiteral("[pulpit]\n"
                                       "CNT=1\n"
                                       "\n"
                                       "[pulpit/page0]\n"
                                       "name=Pomiary\n"
                                       "GbxCnt=1\n"
                                       "GbxAddr0=2\n"
                                       "GbxType0=2\n"
                                       "GbxCaption0=Czujniki\n"
                                       "\n"
                                       "[pulpit/page0_Gbx0]\n"
                                       "CNT=1\n"
                                       "page0_Gbx0_GAUGE0_name=Temperatura\n"
                                       "page0_Gbx0_GAUGE0_subname=salon\n"
                                       "page0_Gbx0_GAUGE0_unit=°C\n"
                                       "page0_Gbx0_GAUGE0_div=10\n"
                                       "page0_Gbx0_GAUGE0_factor=-5\n"
                                       "page0_Gbx0_GAUGE0_warn_val=80\n"
                                       "page0_Gbx0_GAUGE0_alarm_val=90\n"
                                       "page0_Gbx0_GAUGE0_warn_enb=1\n"
                                       "page0_Gbx0_GAUGE0_alarm_enb=0\n"
                                       "page0_Gbx0_GAUGE0_cmd1hchart=at+log1h=temperatura\n"
                                       "page0_Gbx0_GAUGE0_cmd12hchart=at+log12h=temperatura");

TPanelProp Port(const QString& name, TColor bg, bool invert)
{
    TPanelProp p;
    p.portName = name;
    p.bgColor = bg;
    p.fgColor = 0;
    p.invert = invert;
    return p;
}

std::vector<LayoutPage> PortsPages()
{
    LayoutPage page { QStringLiteral("page0"), QStringLiteral("Porty"), {} };
    page.boxes.push_back({ { GbxInputs, 0, QStringLiteral("page0_Gbx0"),
                               QStringLiteral("Wejścia") },
        { { QStringLiteral("page0_Gbx0_IN0"), Port(QStringLiteral("Drzwi"), 65280, false) } } });
    page.boxes.push_back({ { GbxOutputs, 1, QStringLiteral("page0_Gbx1"),
                               QStringLiteral("Wyjścia") },
        { { QStringLiteral("page0_Gbx1_OUT0"), Port(QStringLiteral("Pompa"), 33023, true) } } });
    return { page };
}

// Every field the window builds from.
void ComparePages(const std::vector<LayoutPage>& got, const std::vector<LayoutPage>& want)
{
    QCOMPARE(got.size(), want.size());
    for (size_t j = 0; j < got.size(); ++j) {
        QCOMPARE(got[j].sheetName, want[j].sheetName);
        QCOMPARE(got[j].name, want[j].name);
        QCOMPARE(got[j].boxes.size(), want[j].boxes.size());
        for (size_t k = 0; k < got[j].boxes.size(); ++k) {
            const LayoutBox& a = got[j].boxes[k];
            const LayoutBox& b = want[j].boxes[k];
            QCOMPARE(a.box.type, b.box.type);
            QCOMPARE(a.box.address, b.box.address);
            QCOMPARE(a.box.name, b.box.name);
            QCOMPARE(a.box.caption, b.box.caption);
            QCOMPARE(a.panels.size(), b.panels.size());
            for (size_t i = 0; i < a.panels.size(); ++i) {
                const TPanelProp& p = a.panels[i].props;
                const TPanelProp& q = b.panels[i].props;
                QCOMPARE(a.panels[i].bodyName, b.panels[i].bodyName);
                QCOMPARE(p.portName, q.portName);
                QCOMPARE(p.bgColor, q.bgColor);
                QCOMPARE(p.fgColor, q.fgColor);
                QCOMPARE(p.invert, q.invert);
                QCOMPARE(p.gaugeName, q.gaugeName);
                QCOMPARE(p.subname, q.subname);
                QCOMPARE(p.unit, q.unit);
                QCOMPARE(p.divider, q.divider);
                QCOMPARE(p.factor, q.factor);
                QCOMPARE(p.warnValue, q.warnValue);
                QCOMPARE(p.alarmValue, q.alarmValue);
                QCOMPARE(p.warnEnabled, q.warnEnabled);
                QCOMPARE(p.alarmEnabled, q.alarmEnabled);
                QCOMPARE(p.cmd1hChart, q.cmd1hChart);
                QCOMPARE(p.cmd12hChart, q.cmd12hChart);
            }
        }
    }
}

QString Replaced(const QString& text, const QString& from, const QString& to)
{
    QString s = text;
    Q_ASSERT(s.contains(from));
    return s.replace(from, to);
}

// The demo's file for the set, as scripts/make-demo-folder.sh puts it in a working folder.
QByteArray DemoFile(const char* name, const QByteArray& set)
{
    QFile f(QStringLiteral(KIVOTEC_SOURCE_DIR "/scripts/demo/") + QLatin1String(name)
        + QStringLiteral(".in"));
    if (!f.open(QIODevice::ReadOnly))
        return QByteArray();
    return "\xEF\xBB\xBF" + f.readAll().replace("@SET@", set);
}

}

class TestLayoutText : public QObject
{
    Q_OBJECT
private slots:
    void textOfALayout();
    void demoComesBackWhole();
    void refused_data();
    void refused();
    void agentSet_data();
    void agentSet();
    void setOwnsSection_data();
    void setOwnsSection();
    void replaceKeepsOtherSets();
    void replaceRefusedWritesNothing();
};

void TestLayoutText::textOfALayout()
{
    QCOMPARE(LayoutText(PortsPages()), kPorts);
    const LayoutTextReading read = ReadLayoutText(kPorts);
    QCOMPARE(read.error, QString());
    ComparePages(read.pages, PortsPages());

    const LayoutTextReading gauges = ReadLayoutText(kGauges);
    QCOMPARE(gauges.error, QString());
    QCOMPARE(gauges.pages.size(), size_t(1));
    QCOMPARE(gauges.pages[0].boxes.size(), size_t(1));
    QCOMPARE(gauges.pages[0].boxes[0].panels.size(), size_t(1));
    const TPanelProp& p = gauges.pages[0].boxes[0].panels[0].props;
    QCOMPARE(p.gaugeName, QStringLiteral("Temperatura"));
    QCOMPARE(p.unit, QStringLiteral("°C"));
    QCOMPARE(p.divider, 10.0f);
    QCOMPARE(p.factor, -5);
    QCOMPARE(p.warnValue, 80);
    QCOMPARE(p.alarmValue, 90);
    QVERIFY(p.warnEnabled);
    QVERIFY(!p.alarmEnabled);
    QCOMPARE(p.cmd12hChart, QStringLiteral("at+log12h=temperatura"));
    QCOMPARE(LayoutText(gauges.pages), kGauges);

    // Keys left out read as the files' defaults: a gauge is named after its body.
    const LayoutTextReading bare = ReadLayoutText(QStringLiteral(
        "[pulpit]\nCNT=1\n[pulpit/page0]\nGbxCnt=1\nGbxType0=2\n[pulpit/page0_Gbx0]\nCNT=1"));
    QCOMPARE(bare.error, QString());
    const TPanelProp& d = bare.pages[0].boxes[0].panels[0].props;
    QCOMPARE(d.gaugeName, QStringLiteral("page0_Gbx0_GAUGE0"));
    QCOMPARE(d.divider, 1.0f);
    QCOMPARE(bare.pages[0].boxes[0].box.address, 0);
}

// The demo's files as a working folder holds them: the text carries every page, box and panel
// the window would build from them.
void TestLayoutText::demoComesBackWhole()
{
    WorkFolder dir;
    WriteFile(QStringLiteral("Cards.ini"), DemoFile("Cards.ini", "ttyUSB0/C000"));
    WriteFile(QStringLiteral("Panels.ini"), DemoFile("Panels.ini", "ttyUSB0/C000"));
    const std::vector<LayoutPage> stored = ReadStoredLayout(QStringLiteral("ttyUSB0/C000"));
    QCOMPARE(stored.size(), size_t(2));
    const QString text = LayoutText(stored);
    QVERIFY2(text.toUtf8().size() < 8 * 1024, qPrintable(QString::number(text.size())));
    const LayoutTextReading read = ReadLayoutText(text);
    QCOMPARE(read.error, QString());
    ComparePages(read.pages, stored);
    // What the demo's files say.
    QCOMPARE(read.pages[0].name, QStringLiteral("Wejścia i wyjścia"));
    QCOMPARE(read.pages[1].name, QStringLiteral("Pomiary"));
    QCOMPARE(read.pages[0].boxes[1].panels[2].props.portName, QStringLiteral("Pompa"));
    const LayoutBox& gauges = read.pages[1].boxes[0];
    QCOMPARE(gauges.box.caption, QStringLiteral("Czujniki"));
    QCOMPARE(gauges.panels.size(), size_t(6));
    QCOMPARE(gauges.panels[4].props.gaugeName, QStringLiteral("Kocioł"));
    QCOMPARE(gauges.panels[4].props.unit, QStringLiteral("°C"));
    QCOMPARE(gauges.panels[3].props.warnValue, 80);
    QCOMPARE(gauges.panels[3].props.alarmValue, 95);
    QCOMPARE(gauges.panels[5].props.subname, QStringLiteral("czujnik odłączony"));
}

void TestLayoutText::refused_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("error");
    const auto row = [](const char* name, const QString& text, const QString& error) {
        QTest::newRow(name) << text << error;
    };
    const QString ports = kPorts;
    const QString gauges = kGauges;
    const QString in0 = QStringLiteral("page0_Gbx0_IN0_name=Drzwi\n");

    // The limits of size and of the text's lines.
    row("over 64 KiB", Replaced(ports, "=Porty", "=" + QString(70000, u'x')),
        "pulpit większy niż 64 KiB");
    row("a name of 256 is taken", Replaced(ports, "=Porty", "=" + QString(256, u'n')), "");
    row("a name of 257", Replaced(ports, "=Porty", "=" + QString(257, u'n')),
        "[pulpit/page0] name: tekst dłuższy niż 256 znaków");
    row("a chart command of 257",
        Replaced(gauges, "=at+log1h=temperatura", "=" + QString(257, u'c')),
        "[pulpit/page0_Gbx0] page0_Gbx0_GAUGE0_cmd1hchart: tekst dłuższy niż 256 znaków");
    row("tab in a name", Replaced(ports, "=Drzwi", "=Drz\twi"), "wiersz 16 zawiera znak sterujący");
    row("line separator in a unit", Replaced(gauges, "=°C", QStringLiteral("=°\u2028C")),
        "wiersz 15 zawiera znak sterujący");
    row("CR LF line ends", Replaced(ports, "\n", "\r\n"), "wiersz 1 zawiera znak sterujący");
    row("escape in a caption", Replaced(ports, "=Wyjścia", QStringLiteral("=\x1b[2J")),
        "wiersz 12 zawiera znak sterujący");

    // The lines themselves.
    row("a line of neither", Replaced(ports, in0, in0 + "Drzwi\n"),
        "wiersz 17 nie jest ani sekcją, ani kluczem=wartością");
    row("a blank before the equals sign", Replaced(ports, "name=Porty", "name =Porty"),
        "wiersz 5 nie jest ani sekcją, ani kluczem=wartością");
    row("a comment", Replaced(ports, in0, in0 + "; hej\n"),
        "wiersz 17 nie jest ani sekcją, ani kluczem=wartością");
    row("a key before any section", "CNT=1\n" + ports, "wiersz 1: klucz przed pierwszą sekcją");
    row("a key twice", Replaced(ports, "name=Porty\n", "name=Porty\nname=Inna\n"),
        "[pulpit/page0] name powtórzony");
    row("a section twice", ports + "\n[pulpit/page0]\nname=Inna",
        "sekcja [pulpit/page0] powtórzona");

    // Sections and keys the layout does not have.
    row("no set section", Replaced(ports, "[pulpit]\nCNT=1\n", ""),
        "brak sekcji [pulpit] z liczbą stron CNT");
    row("the set's count in lower case",
        Replaced(ports, "CNT=1\n\n[pulpit/page0]", "cnt=1\n\n[pulpit/page0]"),
        "brak sekcji [pulpit] z liczbą stron CNT");
    row("an unknown key of a page", Replaced(ports, "name=Porty\n", "name=Porty\ncolour=1\n"),
        "[pulpit/page0] nieznany klucz colour");
    row("another set's section", ports + "\n[ttyUSB0/C000/page0]\nname=Obca",
        "nieznana sekcja [ttyUSB0/C000/page0]");
    row("another set's count", ports + "\n[ttyUSB0/C000]\nCNT=3", "nieznana sekcja [ttyUSB0/C000]");
    row("the set in capitals", Replaced(ports, "[pulpit/page0]", "[PULPIT/page0]"),
        "nieznana sekcja [PULPIT/page0]");
    row("a page beyond the count", ports + "\n[pulpit/page1]\nname=Ukryta",
        "nieznana sekcja [pulpit/page1]");
    row("a box beyond the count", Replaced(ports, "GbxCnt=2", "GbxCnt=1"),
        "[pulpit/page0] nieznany klucz GbxAddr1");
    row("a third box", ports + "\n[pulpit/page0_Gbx2]\nCNT=1",
        "nieznana sekcja [pulpit/page0_Gbx2]");
    row("a panel beyond the count", Replaced(ports, in0, in0 + "page0_Gbx0_IN1_name=Okno\n"),
        "[pulpit/page0_Gbx0] nieznany klucz page0_Gbx0_IN1_name");
    row("a gauge's key on a port", Replaced(ports, in0, in0 + "page0_Gbx0_IN0_unit=V\n"),
        "[pulpit/page0_Gbx0] nieznany klucz page0_Gbx0_IN0_unit");
    row("an output's key in the inputs", Replaced(ports, in0, "page0_Gbx0_OUT0_name=Drzwi\n"),
        "[pulpit/page0_Gbx0] nieznany klucz page0_Gbx0_OUT0_name");
    row("a name the reader would take, quoted short",
        Replaced(ports, in0, in0 + QString(60, u'k') + "=1\n"),
        "[pulpit/page0_Gbx0] nieznany klucz " + QString(40, u'k') + "…");

    // Counts and values outside what the window and its dialogs allow.
    row("eight pages", Replaced(ports, "CNT=1\n\n[pulpit/page0]", "CNT=8\n\n[pulpit/page0]"),
        "[pulpit] CNT=8: poza zakresem 1..7");
    row("no pages", Replaced(ports, "CNT=1\n\n[pulpit/page0]", "CNT=0\n\n[pulpit/page0]"),
        "[pulpit] CNT=0: poza zakresem 1..7");
    row("three boxes", Replaced(ports, "GbxCnt=2", "GbxCnt=3"),
        "[pulpit/page0] GbxCnt=3: poza zakresem 0..2");
    row("address 33", Replaced(ports, "GbxAddr1=1", "GbxAddr1=33"),
        "[pulpit/page0] GbxAddr1=33: poza zakresem 0..32");
    row("address -1", Replaced(ports, "GbxAddr0=0", "GbxAddr0=-1"),
        "[pulpit/page0] GbxAddr0=-1: poza zakresem 0..32");
    row("address in hex", Replaced(ports, "GbxAddr1=1", "GbxAddr1=0x1"),
        "[pulpit/page0] GbxAddr1=0x1: poza zakresem 0..32");
    row("box type 3", Replaced(ports, "GbxType1=1", "GbxType1=3"),
        "[pulpit/page0] GbxType1=3: poza zakresem 0..2");
    row("gauges beside ports", Replaced(ports, "GbxType1=1", "GbxType1=2"),
        "[pulpit/page0]: skrzynka pomiarów musi być sama na stronie");
    row("nine ports", Replaced(ports, "[pulpit/page0_Gbx0]\nCNT=1", "[pulpit/page0_Gbx0]\nCNT=9"),
        "[pulpit/page0_Gbx0] CNT=9: poza zakresem 0..8");
    row("seven gauges",
        Replaced(gauges, "[pulpit/page0_Gbx0]\nCNT=1", "[pulpit/page0_Gbx0]\nCNT=7"),
        "[pulpit/page0_Gbx0] CNT=7: poza zakresem 0..6");
    row("colour -1", Replaced(ports, "_IN0_bg_color=65280", "_IN0_bg_color=-1"),
        "[pulpit/page0_Gbx0] page0_Gbx0_IN0_bg_color=-1: kolor poza zakresem 0..16777215");
    row("colour over 24 bits", Replaced(ports, "_OUT0_fg_color=0", "_OUT0_fg_color=16777216"),
        "[pulpit/page0_Gbx1] page0_Gbx1_OUT0_fg_color=16777216: kolor poza zakresem 0..16777215");
    row("invert 2", Replaced(ports, "_OUT0_invert=1", "_OUT0_invert=2"),
        "[pulpit/page0_Gbx1] page0_Gbx1_OUT0_invert=2: dozwolone tylko 0 i 1");
    row("divider 7", Replaced(gauges, "_div=10", "_div=7"),
        "[pulpit/page0_Gbx0] page0_Gbx0_GAUGE0_div=7: dzielnik może być 1, 10, 100 lub 1000");
    row("divider 0", Replaced(gauges, "_div=10", "_div=0"),
        "[pulpit/page0_Gbx0] page0_Gbx0_GAUGE0_div=0: dzielnik może być 1, 10, 100 lub 1000");
    row("factor 1001", Replaced(gauges, "_factor=-5", "_factor=1001"),
        "[pulpit/page0_Gbx0] page0_Gbx0_GAUGE0_factor=1001: poza zakresem -1000..1000");
    row("warning -1001", Replaced(gauges, "_warn_val=80", "_warn_val=-1001"),
        "[pulpit/page0_Gbx0] page0_Gbx0_GAUGE0_warn_val=-1001: poza zakresem -1000..1000");
    row("alarm 1000 is taken", Replaced(gauges, "_alarm_val=90", "_alarm_val=1000"), "");
    row("an enormous number", Replaced(gauges, "_alarm_val=90", "_alarm_val=99999999999"),
        "[pulpit/page0_Gbx0] page0_Gbx0_GAUGE0_alarm_val=99999999999: poza zakresem -1000..1000");
}

void TestLayoutText::refused()
{
    QFETCH(QString, text);
    QFETCH(QString, error);
    const LayoutTextReading read = ReadLayoutText(text);
    QCOMPARE(read.error, error);
    QCOMPARE(read.pages.empty(), !error.isEmpty());
}

void TestLayoutText::agentSet_data()
{
    QTest::addColumn<QString>("cards");
    QTest::addColumn<QString>("agent");
    QTest::addColumn<QString>("stable");
    QTest::addColumn<QString>("found");
    const QString full = QStringLiteral("alice@x.pl/Serwer/pc/ttyUSB0/C001");
    QTest::newRow("none stored: the stable one") << "" << full << "alice@x.pl/ttyUSB0/C001"
                                                 << "alice@x.pl/ttyUSB0/C001";
    QTest::newRow("the full JID's set first, as ever")
        << "[alice@x.pl/Serwer/pc/ttyUSB0/C001]\nCNT=0\n"
        << full << "alice@x.pl/ttyUSB0/C001" << full;
    QTest::newRow("the full JID's set in other letter case")
        << "[Alice@x.pl/Serwer/pc/ttyUSB0/C001]\nCNT=2\n"
        << full << "alice@x.pl/ttyUSB0/C001" << full;
    QTest::newRow("a section without a count is no set")
        << "[alice@x.pl/Serwer/pc/ttyUSB0/C001]\nname=x\n"
        << full << "alice@x.pl/ttyUSB0/C001"
        << "alice@x.pl/ttyUSB0/C001";
    QTest::newRow("a renamed PC finds the stable one")
        << "[alice@x.pl/Serwer/pc/ttyUSB0/C001]\nCNT=1\n[alice@x.pl/ttyUSB0/C001]\nCNT=1\n"
        << "alice@x.pl/Serwer/nowy/ttyUSB0/C001"
        << "alice@x.pl/ttyUSB0/C001"
        << "alice@x.pl/ttyUSB0/C001";
    QTest::newRow("a PC without a name") << ""
                                         << "alice@x.pl/Serwer/COM3/C000"
                                         << "alice@x.pl/COM3/C000"
                                         << "alice@x.pl/COM3/C000";
    QTest::newRow("a client's resource") << ""
                                         << "alice@x.pl/Klient/pc/1700000000"
                                         << ""
                                         << "alice@x.pl/Klient/pc/1700000000";
    QTest::newRow("Serwer not first") << ""
                                      << "alice@x.pl/x/Serwer/pc/ttyS0/C000"
                                      << ""
                                      << "alice@x.pl/x/Serwer/pc/ttyS0/C000";
    QTest::newRow("a port with a bracket") << ""
                                           << "alice@x.pl/Serwer/pc/tty]S0/C000"
                                           << ""
                                           << "alice@x.pl/Serwer/pc/tty]S0/C000";
    QTest::newRow("a channel that is none") << ""
                                            << "alice@x.pl/Serwer/pc/ttyS0/K000"
                                            << ""
                                            << "alice@x.pl/Serwer/pc/ttyS0/K000";
    QTest::newRow("too many parts") << ""
                                    << "alice@x.pl/Serwer/pc/dev/ttyS0/C000"
                                    << ""
                                    << "alice@x.pl/Serwer/pc/dev/ttyS0/C000";
    QTest::newRow("no resource") << ""
                                 << "alice@x.pl"
                                 << ""
                                 << "alice@x.pl";
}

void TestLayoutText::agentSet()
{
    QFETCH(QString, cards);
    QFETCH(QString, agent);
    QFETCH(QString, stable);
    QFETCH(QString, found);
    QCOMPARE(AgentStableSet(agent), stable);
    QCOMPARE(AgentSetName(agent, IniReading::OfText(cards)), found);
}

void TestLayoutText::setOwnsSection_data()
{
    QTest::addColumn<QString>("section");
    QTest::addColumn<bool>("owned");
    QTest::newRow("the set") << "a@x/ttyS0/C000" << true;
    QTest::newRow("the set in capitals") << "A@X/ttyS0/C000" << true;
    QTest::newRow("a page") << "a@x/ttyS0/C000/page3" << true;
    QTest::newRow("a box") << "a@x/ttyS0/C000/page12_Gbx1" << true;
    QTest::newRow("a note of the user's") << "a@x/ttyS0/C000/notatki" << false;
    QTest::newRow("page without a number") << "a@x/ttyS0/C000/page" << false;
    QTest::newRow("a box without a number") << "a@x/ttyS0/C000/page0_Gbx" << false;
    QTest::newRow("more after a box") << "a@x/ttyS0/C000/page0_Gbx1x" << false;
    QTest::newRow("another channel") << "a@x/ttyS0/C0001" << false;
    QTest::newRow("a longer set") << "a@x/ttyS0/C000/x/page0" << false;
    QTest::newRow("the serial set") << "ttyS0/C000" << false;
}

void TestLayoutText::setOwnsSection()
{
    QFETCH(QString, section);
    QFETCH(bool, owned);
    QCOMPARE(SetOwnsSection(QStringLiteral("a@x/ttyS0/C000"), section), owned);
}

// Written by hand as a user's files: a comment, a serial set, the agent's old set under its full
// JID, its stable set with a page left beyond its count and a section of the user's own.
void TestLayoutText::replaceKeepsOtherSets()
{
    WorkFolder dir;
    const QByteArray cards = "; moje\r\n"
                             "[ttyUSB0/C000]\r\n"
                             "CNT=1\r\n"
                             "[ttyUSB0/C000/page0]\r\n"
                             "name=Szeregowa\r\n"
                             "\r\n"
                             "[alice@x/Serwer/pc/ttyS0/C000]\r\n"
                             "CNT=1\r\n"
                             "[alice@x/Serwer/pc/ttyS0/C000/page0]\r\n"
                             "name=Stara\r\n"
                             "[alice@x/ttyS0/C000]\r\n"
                             "CNT=1\r\n"
                             "[alice@x/ttyS0/C000/page5]\r\n"
                             "name=Zostawiona\r\n"
                             "[alice@x/ttyS0/C000/notatki]\r\n"
                             "a=b\r\n";
    const QByteArray panels = "[ttyUSB0/C000/page0_Gbx0]\r\n"
                              "CNT=2\r\n"
                              "[alice@x/Serwer/pc/ttyS0/C000/page0_Gbx0]\r\n"
                              "CNT=8\r\n";
    WriteFile(QStringLiteral("Cards.ini"), cards);
    WriteFile(QStringLiteral("Panels.ini"), panels);
    ReplaceStoredLayout(QStringLiteral("alice@x/ttyS0/C000"), PortsPages(),
        { QStringLiteral("alice@x/Serwer/pc/ttyS0/C000") });
    // A file of plain ASCII is Windows-1250, where "ś" is 0x9C.
    QCOMPARE(ReadFile(QStringLiteral("Cards.ini")),
        QByteArray("; moje\r\n"
                   "[ttyUSB0/C000]\r\n"
                   "CNT=1\r\n"
                   "[ttyUSB0/C000/page0]\r\n"
                   "name=Szeregowa\r\n"
                   "\r\n"
                   "[alice@x/ttyS0/C000/notatki]\r\n"
                   "a=b\r\n"
                   "[alice@x/ttyS0/C000]\r\n"
                   "CNT=1\r\n"
                   "[alice@x/ttyS0/C000/page0]\r\n"
                   "name=Porty\r\n"
                   "GbxCnt=2\r\n"
                   "GbxAddr0=0\r\n"
                   "GbxType0=0\r\n"
                   "GbxCaption0=Wej\x9c"
                   "cia\r\n"
                   "GbxAddr1=1\r\n"
                   "GbxType1=1\r\n"
                   "GbxCaption1=Wyj\x9c"
                   "cia\r\n"));
    QCOMPARE(ReadFile(QStringLiteral("Panels.ini")),
        QByteArray("[ttyUSB0/C000/page0_Gbx0]\r\n"
                   "CNT=2\r\n"
                   "[alice@x/ttyS0/C000/page0_Gbx0]\r\n"
                   "CNT=1\r\n"
                   "page0_Gbx0_IN0_name=Drzwi\r\n"
                   "page0_Gbx0_IN0_bg_color=65280\r\n"
                   "page0_Gbx0_IN0_fg_color=0\r\n"
                   "page0_Gbx0_IN0_invert=0\r\n"
                   "[alice@x/ttyS0/C000/page0_Gbx1]\r\n"
                   "CNT=1\r\n"
                   "page0_Gbx1_OUT0_name=Pompa\r\n"
                   "page0_Gbx1_OUT0_bg_color=33023\r\n"
                   "page0_Gbx1_OUT0_fg_color=0\r\n"
                   "page0_Gbx1_OUT0_invert=1\r\n"));
    ComparePages(ReadStoredLayout(QStringLiteral("alice@x/ttyS0/C000")), PortsPages());
}

// A file that cannot be written: the other is as it was, byte for byte.
void TestLayoutText::replaceRefusedWritesNothing()
{
    for (const QString& blocked : { QStringLiteral("Cards.ini"), QStringLiteral("Panels.ini") }) {
        WorkFolder dir;
        const QByteArray other = "[ttyUSB0/C000/page0_Gbx0]\r\nCNT=2\r\n";
        const QString free = blocked == QStringLiteral("Cards.ini") ? QStringLiteral("Panels.ini")
                                                                    : QStringLiteral("Cards.ini");
        WriteFile(free, other);
        // A folder where the file should be: it can be neither read nor replaced.
        QVERIFY(QDir().mkdir(blocked));
        QVERIFY_THROWS_EXCEPTION(EIniFileException,
            ReplaceStoredLayout(QStringLiteral("alice@x/ttyS0/C000"), PortsPages()));
        QCOMPARE(ReadFile(free), other);
        QVERIFY(QFileInfo(blocked).isDir());
    }
    // Panels.ini was not there before: it is not left behind.
    WorkFolder dir;
    QVERIFY(QDir().mkdir(QStringLiteral("Cards.ini")));
    QVERIFY_THROWS_EXCEPTION(
        EIniFileException, ReplaceStoredLayout(QStringLiteral("alice@x/ttyS0/C000"), PortsPages()));
    QVERIFY(!QFile::exists(QStringLiteral("Panels.ini")));
}

QTEST_GUILESS_MAIN(TestLayoutText)
#include "tst_layout_text.moc"
