// SPDX-License-Identifier: GPL-3.0-or-later
// Panels of one group box: layout, settings with their defaults, port bits and gauge words.
#include "dashboard/panel.h"
#include "platform/ini_file.h"
#include "platform/widgets/tpanel.h"
#include "resources/resources.h"
#include "tests/support/work_folder.h"

#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <memory>

Q_DECLARE_METATYPE(QList<QRect>)

namespace {

const QString kSet = QStringLiteral("COM1/C000");
const QString kSection = QStringLiteral("COM1/C000/page0_Gbx0");

// A box of the size the dashboard gives a port box (half a page) or a gauge box (a whole page).
struct Box
{
    QWidget sheet;
    QGroupBox* box;
    std::unique_ptr<Panel> panel;
    Box(int kind, int width, int height)
    {
        box = new QGroupBox(&sheet);
        box->setObjectName(QStringLiteral("page0_Gbx0"));
        box->setGeometry(4, 0, width, height);
        panel = std::make_unique<Panel>(kind == 1 ? Panel::ClickFn([](QWidget*) {}) : nullptr);
        panel->SetName = kSet;
    }
    void Build(int n)
    {
        const bool gauges = panel->OnClick == nullptr && box->property("gauges").toBool();
        if (gauges)
            panel->Build(box, n, true, 110, 200, 3);
        else
            panel->Build(box, n, false, 50, 145, 4);
    }
    TPanel* Body(int k) const { return panel->Objs[size_t(k)]->body.get(); }
};

void Write(const QString& key, const QString& value)
{
    IniFile(QStringLiteral("./Panels.ini")).WriteString(kSection, key, value);
}

}

class TestPanel : public QObject
{
    Q_OBJECT
private slots:
    void init() { m_folder = std::make_unique<WorkFolder>(); }
    void cleanup() { m_folder.reset(); }

    void layout_data();
    void layout();
    void gaugeControls();
    void newPanelsLook();
    void sameCountBuildsNothingNew();
    void countZeroLeavesButtons();
    void countsAboveLimit_data();
    void countsAboveLimit();
    void propsDefaults();
    void propsRoundTrip();
    void portBits_data();
    void portBits();
    void gaugeWords_data();
    void gaugeWords();
    void valueText_data();
    void valueText();

private:
    std::unique_ptr<WorkFolder> m_folder;
};

void TestPanel::layout_data()
{
    QTest::addColumn<bool>("gauges");
    QTest::addColumn<int>("boxWidth");
    QTest::addColumn<int>("boxHeight");
    QTest::addColumn<int>("count");
    QTest::addColumn<QList<QRect>>("bodies");
    // 660 x 150: four ports take 4 x 145 + 3 x 10 = 610, so x0 = 25, y0 = (150 - 50) / 2 = 50.
    QTest::newRow("4 ports one row") << false << 660 << 150 << 4
                                     << QList<QRect> { { 25, 50, 145, 50 }, { 180, 50, 145, 50 },
                                            { 335, 50, 145, 50 }, { 490, 50, 145, 50 } };
    // Two rows: height 2 x 50 + 10 = 110, y0 = 20; panel 4 under panel 0.
    QTest::newRow("5 ports two rows")
        << false << 660 << 150 << 5
        << QList<QRect> { { 25, 20, 145, 50 }, { 180, 20, 145, 50 }, { 335, 20, 145, 50 },
               { 490, 20, 145, 50 }, { 25, 80, 145, 50 } };
    QTest::newRow("1 port centred")
        << false << 660 << 150 << 1 << QList<QRect> { { 257, 50, 145, 50 } };
    // Odd room rounds toward zero: (661 - 145) / 2 = 258, (151 - 50) / 2 = 50.
    QTest::newRow("odd sizes truncate")
        << false << 661 << 151 << 1 << QList<QRect> { { 258, 50, 145, 50 } };
    // 3 gauges: 3 x 200 + 20 = 620 in 660 gives x0 = 20; (330 - 110) / 2 = 110.
    QTest::newRow("3 gauges one row")
        << true << 660 << 330 << 3
        << QList<QRect> { { 20, 110, 200, 110 }, { 230, 110, 200, 110 }, { 440, 110, 200, 110 } };
    // 6 gauges in two rows: 230 high, y0 = 50.
    QTest::newRow("6 gauges two rows")
        << true << 660 << 330 << 6
        << QList<QRect> { { 20, 50, 200, 110 }, { 230, 50, 200, 110 }, { 440, 50, 200, 110 },
               { 20, 170, 200, 110 }, { 230, 170, 200, 110 }, { 440, 170, 200, 110 } };
}

void TestPanel::layout()
{
    QFETCH(bool, gauges);
    QFETCH(int, boxWidth);
    QFETCH(int, boxHeight);
    QFETCH(int, count);
    QFETCH(QList<QRect>, bodies);
    Box b(gauges ? 2 : 0, boxWidth, boxHeight);
    b.box->setProperty("gauges", gauges);
    b.Build(count);
    QCOMPARE(int(b.panel->Objs.size()), bodies.size());
    for (int k = 0; k < bodies.size(); ++k) {
        QCOMPARE(b.Body(k)->geometry(), bodies[k]);
        QCOMPARE(b.Body(k)->parentWidget(), b.box);
    }
}

void TestPanel::gaugeControls()
{
    Box b(2, 660, 330);
    b.box->setProperty("gauges", true);
    b.Build(2);
    const TPanelObj& o = *b.panel->Objs[1];
    QCOMPARE(o.body->objectName(), QStringLiteral("page0_Gbx0_GAUGE1"));
    QCOMPARE(o.nameLabel->objectName(), QStringLiteral("page0_Gbx0_GAUGE1_NAME"));
    QCOMPARE(o.trendImage->objectName(), QStringLiteral("page0_Gbx0_GAUGE1_IMTREND"));
    QCOMPARE(o.nameLabel->y(), 5);
    QCOMPARE(o.nameLabel->height(), 18);
    QCOMPARE(o.subnameLabel->y(), 21);
    QCOMPARE(o.subnameLabel->height(), 16);
    QCOMPARE(o.valueLabel->y(), 35);
    QCOMPARE(o.valueLabel->height(), 40);
    QCOMPARE(o.valueLabel->font().family(), QStringLiteral("Courier New"));
    QCOMPARE(o.unitLabel->y(), 43);
    QCOMPARE(o.nameLabel->x(), 10);
    QCOMPARE(o.trendImage->geometry(), QRect(176, 62, 16, 16));
    QCOMPARE(o.chartBar->geometry(), QRect(1, 83, 197, 25));
    QCOMPARE(o.chart1hButton->geometry(), QRect(2, 2, 26, 22));
    QCOMPARE(o.chart12hButton->geometry(), QRect(169, 2, 26, 22));
    QCOMPARE(o.chart1hButton->objectName(), QStringLiteral("btn1hchart1"));
    QCOMPARE(o.chart12hButton->objectName(), QStringLiteral("btn12hchart1"));
    QCOMPARE(o.chart1hButton->property("Tag").toInt(), 1);
    QVERIFY(!o.chart1hButton->icon().isNull());
    QCOMPARE(o.body->BevelOuter(), Bevel::Lowered);
    QCOMPARE(o.body->BevelInner(), Bevel::Space);
}

void TestPanel::newPanelsLook()
{
    Box gauges(2, 660, 330);
    gauges.box->setProperty("gauges", true);
    gauges.Build(1);
    const TPanelObj& g = *gauges.panel->Objs[0];
    QCOMPARE(g.nameLabel->text(), QStringLiteral("page0_Gbx0_GAUGE0"));
    QVERIFY(g.valueLabel->isHidden());
    QVERIFY(g.unitLabel->isHidden());
    QVERIFY(g.trendImage->isHidden());
    QVERIFY(!g.chart1hButton->isEnabled());
    QVERIFY(!g.chart12hButton->isEnabled());
    QVERIFY(g.body->ParentColor());
    QCOMPARE(g.body->Caption(), QString());

    Box outputs(1, 660, 150);
    outputs.Build(2);
    TPanel* out = outputs.Body(1);
    QCOMPARE(out->objectName(), QStringLiteral("page0_Gbx0_OUT1"));
    QCOMPARE(out->Caption(), QString());
    QVERIFY(out->ParentColor());
    QCOMPARE(out->BevelOuter(), Bevel::Raised);
    QCOMPARE(out->cursor().shape(), Qt::PointingHandCursor);

    Box inputs(0, 660, 150);
    inputs.Build(1);
    QCOMPARE(inputs.Body(0)->objectName(), QStringLiteral("page0_Gbx0_IN0"));
    QCOMPARE(inputs.Body(0)->BevelOuter(), Bevel::Lowered);
    QCOMPARE(inputs.Body(0)->BevelInner(), Bevel::Space);
}

void TestPanel::sameCountBuildsNothingNew()
{
    Box b(0, 660, 150);
    b.Build(3);
    TPanel* first = b.Body(0);
    b.Build(3);
    QCOMPARE(b.Body(0), first);
    b.Build(2);
    QCOMPARE(int(b.panel->Objs.size()), 2);
}

void TestPanel::countZeroLeavesButtons()
{
    Box b(0, 660, 150);
    auto* sub = new QPushButton(b.box);
    auto* add = new QPushButton(b.box);
    b.Build(2);
    b.Build(0);
    QVERIFY(b.panel->Objs.empty());
    QCOMPARE(b.box->findChildren<TPanel*>().size(), 0);
    QVERIFY(b.box->isEnabled());
    QVERIFY(sub->isEnabled());
    QVERIFY(add->isEnabled());
}

void TestPanel::countsAboveLimit_data()
{
    QTest::addColumn<bool>("gauges");
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("built");
    QTest::newRow("20 ports") << false << 20 << 8;
    QTest::newRow("9 gauges") << true << 9 << 6;
    QTest::newRow("negative") << false << -3 << 0;
}

void TestPanel::countsAboveLimit()
{
    QFETCH(bool, gauges);
    QFETCH(int, count);
    QFETCH(int, built);
    Box b(gauges ? 2 : 0, 660, 330);
    b.box->setProperty("gauges", gauges);
    b.Build(count);
    QCOMPARE(int(b.panel->Objs.size()), built);
    b.panel->ShowGauges({ 1, 2, 3, 4, 5, 6 });
}

void TestPanel::propsDefaults()
{
    Box ports(0, 660, 150);
    ports.Build(1);
    TPanelProp p;
    ports.panel->LoadProps(0, p);
    QCOMPARE(p.portName, QString());
    QCOMPARE(p.bgColor, 65280);
    QCOMPARE(p.fgColor, 4999754);
    QCOMPARE(p.invert, false);

    Box gauges(2, 660, 330);
    gauges.box->setProperty("gauges", true);
    gauges.Build(1);
    gauges.panel->LoadProps(0, p);
    QCOMPARE(p.gaugeName, QStringLiteral("page0_Gbx0_GAUGE0"));
    QCOMPARE(p.divider, 1.0f);
    QCOMPARE(p.factor, 0);
    QCOMPARE(p.warnEnabled, false);
    QCOMPARE(p.alarmEnabled, false);
    QCOMPARE(p.unit, QString());
    QCOMPARE(p.cmd1hChart, QString());
    // Fields of the other kind are not read.
    QCOMPARE(p.bgColor, 0);

    // A hand-edited file with garbage reads the defaults, never a crash.
    Write(QStringLiteral("page0_Gbx0_GAUGE0_div"), QStringLiteral("dużo"));
    Write(QStringLiteral("page0_Gbx0_GAUGE0_warn_enb"), QStringLiteral("tak"));
    gauges.panel->LoadProps(0, p);
    QCOMPARE(p.divider, 1.0f);
    QCOMPARE(p.warnEnabled, false);
}

void TestPanel::propsRoundTrip()
{
    Box gauges(2, 660, 330);
    gauges.box->setProperty("gauges", true);
    gauges.Build(2);
    TPanelProp in;
    in.gaugeName = QString::fromUtf8("Temperatura");
    in.subname = QString::fromUtf8("szklarnia");
    in.unit = QString::fromUtf8("°C");
    in.divider = 10;
    in.factor = -40;
    in.warnValue = 25;
    in.alarmValue = 30;
    in.warnEnabled = true;
    in.alarmEnabled = true;
    in.cmd1hChart = QStringLiteral("at+log1h?");
    in.cmd12hChart = QStringLiteral("at+log12h?");
    gauges.panel->SaveProps(1, in);
    const IniFile ini(QStringLiteral("./Panels.ini"));
    QCOMPARE(ini.ReadString(kSection, QStringLiteral("page0_Gbx0_GAUGE1_div"), {}),
        QStringLiteral("10"));
    QCOMPARE(ini.ReadString(kSection, QStringLiteral("page0_Gbx0_GAUGE1_alarm_enb"), {}),
        QStringLiteral("1"));
    QCOMPARE(ini.ReadString(kSection, QStringLiteral("page0_Gbx0_GAUGE1_unit"), {}),
        QString::fromUtf8("°C"));
    TPanelProp out;
    gauges.panel->LoadProps(1, out);
    QCOMPARE(out.gaugeName, in.gaugeName);
    QCOMPARE(out.subname, in.subname);
    QCOMPARE(out.unit, in.unit);
    QCOMPARE(out.divider, 10.0f);
    QCOMPARE(out.factor, -40);
    QCOMPARE(out.warnValue, 25);
    QCOMPARE(out.alarmValue, 30);
    QVERIFY(out.warnEnabled && out.alarmEnabled);
    QCOMPARE(out.cmd12hChart, in.cmd12hChart);

    Box ports(1, 660, 150);
    ports.Build(1);
    TPanelProp port;
    port.portName = QStringLiteral("Pompa");
    port.bgColor = 0x0000FF;
    port.fgColor = 0xFFFFFF;
    port.invert = true;
    ports.panel->SaveProps(0, port);
    QCOMPARE(ini.ReadString(kSection, QStringLiteral("page0_Gbx0_OUT0_bg_color"), {}),
        QStringLiteral("255"));
    TPanelProp back;
    ports.panel->LoadProps(0, back);
    QCOMPARE(back.portName, QStringLiteral("Pompa"));
    QCOMPARE(back.bgColor, 255);
    QCOMPARE(back.fgColor, 0xFFFFFF);
    QVERIFY(back.invert);
}

void TestPanel::portBits_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("bits");
    QTest::addColumn<int>("invertMask");
    QTest::addColumn<QString>("active");
    QTest::newRow("bits 0 and 2") << 0 << 0x05 << 0 << "10100000";
    QTest::newRow("inverted panel 0 goes dark") << 0 << 0x05 << 0x01 << "00100000";
    QTest::newRow("byte 0, inverted panels light") << 1 << 0x00 << 0x82 << "01000001";
    QTest::newRow("all on") << 1 << 0xFF << 0 << "11111111";
    QTest::newRow("high bit") << 0 << 0x80 << 0 << "00000001";
}

void TestPanel::portBits()
{
    QFETCH(int, kind);
    QFETCH(int, bits);
    QFETCH(int, invertMask);
    QFETCH(QString, active);
    const char* body = kind == 1 ? "page0_Gbx0_OUT" : "page0_Gbx0_IN";
    for (int k = 0; k < 8; ++k) {
        Write(QLatin1String(body) + QString::number(k) + QStringLiteral("_invert"),
            (invertMask >> k) & 1 ? QStringLiteral("1") : QStringLiteral("0"));
        Write(QLatin1String(body) + QString::number(k) + QStringLiteral("_name"),
            QStringLiteral("P") + QString::number(k));
    }
    Write(QLatin1String(body) + QStringLiteral("3_bg_color"), QStringLiteral("$0000FF"));
    Write(QLatin1String(body) + QStringLiteral("3_fg_color"), QStringLiteral("16777215"));
    Box b(kind, 660, 150);
    b.Build(8);
    b.panel->ShowPorts(uint8_t(bits));
    for (int k = 0; k < 8; ++k) {
        TPanel* p = b.Body(k);
        const bool on = active[k] == QLatin1Char('1');
        QCOMPARE(p->Caption(), QStringLiteral("P") + QString::number(k));
        QCOMPARE(p->ParentColor(), !on);
        if (on) {
            QCOMPARE(p->Color(), k == 3 ? 0x0000FF : 65280);
            QCOMPARE(p->FontColor(), k == 3 ? 0xFFFFFF : 4999754);
        } else {
            QCOMPARE(p->FontColor(), 4999754);
        }
        if (kind == 1) {
            QCOMPARE(p->BevelOuter(), on ? Bevel::None : Bevel::Raised);
            QCOMPARE(p->BevelInner(), on ? Bevel::Lowered : Bevel::None);
        } else {
            QCOMPARE(p->BevelOuter(), Bevel::Lowered);
            QCOMPARE(p->BevelInner(), Bevel::Space);
        }
    }
}

void TestPanel::gaugeWords_data()
{
    QTest::addColumn<int>("word");
    QTest::addColumn<int>("divider");
    QTest::addColumn<int>("factor");
    QTest::addColumn<QString>("thresholds"); // "warn,alarm" with - for off
    QTest::addColumn<bool>("shown");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("color");
    QTest::addColumn<QString>("trend");
    QTest::newRow("0x812C steady 30")
        << 0x812C << 10 << 0 << "-,-" << true << "   30" << int(clWhite) << "TREND_1";
    QTest::newRow("no value") << 0xFFFF << 1 << 0 << "-,-" << false << "" << -1 << "";
    QTest::newRow("0xBFFF is a value")
        << 0xBFFF << 1 << 0 << "-,-" << true << "16383" << int(clWhite) << "TREND_1";
    QTest::newRow("falling 21.5") << 0x40D7 << 10 << 0 << "-,-" << true << " 21.5" << int(clWhite)
                                  << "TREND_0";
    QTest::newRow("rising with factor")
        << 0xC000 + 100 << 100 << -103 << "-,-" << true << "-0.03" << int(clWhite) << "TREND_2";
    QTest::newRow("warning 25.1") << 251 << 10 << 0 << "25,-" << true << " 25.1" << int(clYellow)
                                  << "";
    QTest::newRow("at warning is no warning")
        << 250 << 10 << 0 << "25,-" << true << "   25" << int(clWhite) << "";
    QTest::newRow("alarm wins") << 400 << 10 << 0 << "25,30" << true << "   40" << int(clRed) << "";
    QTest::newRow("divider 0 from a hand edit")
        << 7 << 0 << 0 << "-,-" << true << "    7" << int(clWhite) << "";
    // The sum would overflow an int.
    QTest::newRow("factor at the int limit from a hand edit")
        << 0x0010 << 1 << 2147483647 << "-,-" << true << "2.14748e+09" << int(clWhite) << "";
}

void TestPanel::gaugeWords()
{
    QFETCH(int, word);
    QFETCH(int, divider);
    QFETCH(int, factor);
    QFETCH(QString, thresholds);
    QFETCH(bool, shown);
    QFETCH(QString, text);
    QFETCH(int, color);
    QFETCH(QString, trend);
    const QString g = QStringLiteral("page0_Gbx0_GAUGE0");
    Write(g + QStringLiteral("_div"), QString::number(divider));
    Write(g + QStringLiteral("_factor"), QString::number(factor));
    Write(g + QStringLiteral("_unit"), QStringLiteral("V"));
    Write(g + QStringLiteral("_cmd1hchart"), QStringLiteral("at+log1h?"));
    const QStringList t = thresholds.split(QLatin1Char(','));
    if (t[0] != QLatin1String("-")) {
        Write(g + QStringLiteral("_warn_enb"), QStringLiteral("1"));
        Write(g + QStringLiteral("_warn_val"), t[0]);
    }
    if (t[1] != QLatin1String("-")) {
        Write(g + QStringLiteral("_alarm_enb"), QStringLiteral("1"));
        Write(g + QStringLiteral("_alarm_val"), t[1]);
    }
    Box b(2, 660, 330);
    b.box->setProperty("gauges", true);
    b.Build(1);
    b.panel->ShowGauges({ uint16_t(word), 0, 0, 0, 0, 0 });
    const TPanelObj& o = *b.panel->Objs[0];
    QCOMPARE(!o.valueLabel->isHidden(), shown);
    QCOMPARE(!o.unitLabel->isHidden(), shown);
    QCOMPARE(!o.trendImage->isHidden(), shown);
    QCOMPARE(o.chart1hButton->isEnabled(), shown);
    QVERIFY(!o.chart12hButton->isEnabled());
    QCOMPARE(o.chart1hButton->toolTip(), shown ? QStringLiteral("Wykres z 1 godz.") : QString());
    if (!shown) {
        QVERIFY(o.body->ParentColor());
        return;
    }
    QCOMPARE(o.valueLabel->text(), text);
    QVERIFY(!o.body->ParentColor());
    QCOMPARE(o.body->Color(), color);
    const QColor labelColor = o.nameLabel->palette().color(QPalette::WindowText);
    QCOMPARE(labelColor, color == int(clRed) ? QColor(Qt::white) : ToQColor(clDarkGrey));
    if (trend.isEmpty())
        QVERIFY(o.trendImage->pixmap().isNull());
    else
        QCOMPARE(o.trendImage->pixmap().toImage(), ResourceBitmap(trend).toImage());
    // The unit sits 10 pixels from the right edge.
    QCOMPARE(o.unitLabel->x() + o.unitLabel->width(), 200 - 10);
}

void TestPanel::valueText_data()
{
    QTest::addColumn<int>("value");
    QTest::addColumn<int>("divider");
    QTest::addColumn<QString>("text");
    QTest::newRow("21.5") << 215 << 10 << " 21.5";
    QTest::newRow("1234") << 1234 << 1 << " 1234";
    QTest::newRow("0.1") << 1 << 10 << "  0.1";
    QTest::newRow("-3") << -3 << 1 << "   -3";
    QTest::newRow("30 padded") << 300 << 10 << "   30";
    QTest::newRow("six digits") << 123456 << 1 << "123456";
    QTest::newRow("exponent at a million") << 1000000 << 1 << "1e+06";
    QTest::newRow("small exponent") << 1 << 100000 << "1e-05";
    QTest::newRow("1/3 six digits") << 1 << 3 << "0.333333";
    QTest::newRow("no trailing zeros") << 2500 << 1000 << "  2.5";
}

void TestPanel::valueText()
{
    QFETCH(int, value);
    QFETCH(int, divider);
    QFETCH(QString, text);
    QCOMPARE(GaugeValueText(value, float(divider)), text);
}

QTEST_MAIN(TestPanel)
#include "tst_panel.moc"
