// SPDX-License-Identifier: GPL-3.0-or-later
// The demo's chart buttons end to end, offscreen: the demo folder for the simulated board on a
// pseudo-terminal, a click on a gauge's chart button, the board's log drawn by the real php with
// our chart.php, and the chart window showing it.
#include "history/history_recorder.h"
#include "platform/com_port.h"
#include "platform/ini_file.h"
#include "platform/widgets/message_box.h"
#include "tests/support/app_fixture.h"
#include "tests/support/chart_fixture.h"
#include "tests/support/serial_fixture.h"

#include <QDateTime>
#include <QFile>
#include <QProcess>
#include <QPushButton>
#include <QTest>
#include <QTimer>

class TestChartEndToEnd : public QObject
{
    Q_OBJECT
private slots:
    void demoButtonDrawsChart_data();
    void demoButtonDrawsChart();
    void localHistoryChart();
};

void TestChartEndToEnd::demoButtonDrawsChart_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<QByteArray>("command");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("key"); // the button's command in Panels.ini
    QTest::addColumn<QByteArray>("changed"); // a command saved there before the second press
    QTest::newRow("temperature, one hour")
        << QStringLiteral("btn1hchart0") << QByteArray("at+log1h=temperatura")
        << QStringLiteral("Temperatura / salon - Wykres z 1 godz.")
        << QStringLiteral("page1_Gbx0_GAUGE0_cmd1hchart") << QByteArray("at+log12h=temperatura");
    QTest::newRow("humidity, twelve hours")
        << QStringLiteral("btn12hchart1") << QByteArray("at+log12h=wilgotnosc")
        << QStringLiteral("Wilgotność / salon - Wykres z 12 godz.")
        << QStringLiteral("page1_Gbx0_GAUGE1_cmd12hchart") << QByteArray("at+log1h=poziom");
}

void TestChartEndToEnd::demoButtonDrawsChart()
{
    QFETCH(QString, button);
    QFETCH(QByteArray, command);
    QFETCH(QString, title);
    QFETCH(QString, key);
    QFETCH(QByteArray, changed);

    WorkFolder dir;
    BoardSimProcess sim;
    const BoardCommandLog commands(dir.Path());
    QVERIFY2(sim.Start(QStringList { QStringLiteral("--frozen") } + commands.Args()),
        qPrintable(sim.Error()));
    QVERIFY(MakeDemoFolder(dir.Path(), sim.Path()));
    QVERIFY(QFile::exists(QStringLiteral("charts/chart.php")));

    MessageBoxRecorder boxes;
    App app;
    TForm1& f = *app.form;
    ChartWindowWatch watch(*app.frChart);
    f.SerialMode->trigger();
    QVERIFY(f.Serial->Connected());
    auto* chart = f.findChild<QPushButton*>(button);
    QVERIFY(chart);
    // Enabled by the first poll that shows the gauge's value.
    QTRY_VERIFY_WITH_TIMEOUT(chart->isEnabled(), kSerialSafetyMs);

    QTest::mouseClick(chart, Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(watch.shown, 1, kSerialSafetyMs);
    QVERIFY2(boxes.Records().isEmpty(), qPrintable(boxes.Texts().join(u'|')));
    QCOMPARE(watch.title, title);
    QVERIFY(watch.imageVisible);
    QCOMPARE(watch.imageSize, QSize(954, 331));
    QVERIFY(f.Timer1->isActive());
    QTRY_VERIFY_WITH_TIMEOUT(
        ReadFile(commands.Path()).split('\n').contains(command), kSerialSafetyMs);

    // A command saved meanwhile, as the gauge dialog saves it, is the one the next press sends.
    IniFile(QStringLiteral("Panels.ini"))
        .WriteString(
            sim.Path() + QStringLiteral("/C000/page1_Gbx0"), key, QString::fromLatin1(changed));
    QTest::mouseClick(chart, Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(watch.shown, 2, kSerialSafetyMs);
    QVERIFY2(boxes.Records().isEmpty(), qPrintable(boxes.Texts().join(u'|')));
    QTRY_VERIFY_WITH_TIMEOUT(
        ReadFile(commands.Path()).split('\n').contains(changed), kSerialSafetyMs);
    f.close();
}

// A gauge whose log command was taken out: its one-hour button draws what this PC recorded, with
// the real php and chart.php, after a restart of the window.
void TestChartEndToEnd::localHistoryChart()
{
    WorkFolder dir;
    BoardSimProcess sim;
    QVERIFY2(sim.Start({ QStringLiteral("--frozen") }), qPrintable(sim.Error()));
    QVERIFY(MakeDemoFolder(dir.Path(), sim.Path()));
    const QString set = sim.Path() + QStringLiteral("/C000");
    IniFile(QStringLiteral("Panels.ini"))
        .WriteString(set + QStringLiteral("/page1_Gbx0"),
            QStringLiteral("page1_Gbx0_GAUGE0_cmd1hchart"), QString());
    {
        // What an earlier run recorded: the last half hour, a frame a minute.
        HistoryRecorder earlier;
        const qint64 now = QDateTime::currentMSecsSinceEpoch();
        for (int m = 30; m > 0; --m) {
            const uint16_t word = uint16_t(200 + m);
            const uint8_t data[4] = { 0, 0, uint8_t(word & 0xFF), uint8_t(word >> 8) };
            earlier.Record(set, data, 4, now - m * 60 * 1000);
        }
    }

    MessageBoxRecorder boxes;
    App app;
    TForm1& f = *app.form;
    ChartWindowWatch watch(*app.frChart);
    f.SerialMode->trigger();
    QVERIFY(f.Serial->Connected());
    auto* chart = f.findChild<QPushButton*>(QStringLiteral("btn1hchart0"));
    QVERIFY(chart);
    QTRY_VERIFY_WITH_TIMEOUT(chart->isEnabled(), kSerialSafetyMs);
    QTest::mouseClick(chart, Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(watch.shown, 1, kSerialSafetyMs);
    QVERIFY2(boxes.Records().isEmpty(), qPrintable(boxes.Texts().join(u'|')));
    QCOMPARE(
        watch.title, QStringLiteral("Temperatura / salon - Wykres z 1 godz. (historia lokalna)"));
    QVERIFY(watch.imageVisible);
    QCOMPARE(watch.imageSize, QSize(954, 331));
    f.close();
}

QTEST_MAIN(TestChartEndToEnd)
#include "tst_chart_end_to_end.moc"
