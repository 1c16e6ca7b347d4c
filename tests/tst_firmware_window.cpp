// SPDX-License-Identifier: GPL-3.0-or-later
// The firmware's own dashboard in the real window, offscreen, against the firmware on a
// simulated ATmega328P: the levels set at its pins shown, an output click switching its pin, a
// chart button drawing its log. The folder is made as a user makes it (scripts/make-demo-folder.sh
// with the firmware's Cards.ini and Panels.ini).
#include "platform/color_codes.h"
#include "platform/widgets/message_box.h"
#include "platform/widgets/tpanel.h"
#include "tests/support/app_fixture.h"
#include "tests/support/avr_bridge_fixture.h"
#include "tests/support/chart_fixture.h"
#include "tests/support/serial_fixture.h"
#include "tests/support/skip_status.h"

#include <QApplication>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>

namespace {

TPanel* Body(TForm1& form, const char* name)
{
    return form.findChild<TPanel*>(QLatin1String(name));
}

QString Text(TForm1& form, const QString& label)
{
    auto* l = form.findChild<QLabel*>(label);
    return l ? l->text().trimmed() : QStringLiteral("<none>");
}

} // namespace

class TestFirmwareWindow : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void dashboardFollowsTheBoard();
};

void TestFirmwareWindow::initTestCase() { KIVOTEC_REQUIRE_FIRMWARE(); }

void TestFirmwareWindow::dashboardFollowsTheBoard()
{
    WorkFolder dir;
    const QString port = dir.Path() + QStringLiteral("/avr-board");
    QCOMPARE(QProcess::execute(QStringLiteral(KIVOTEC_SOURCE_DIR "/scripts/make-demo-folder.sh"),
                 { dir.Path(), port, QStringLiteral("firmware") }),
        0);
    AvrBridgeProcess bridge;
    QVERIFY2(bridge.Start({ QStringLiteral("--link"), port, AvrBridgeProcess::FirmwareElf() }),
        qPrintable(bridge.Error()));
    // A0 at 5 V is past its alarm level (15000); D4 pulled low lights its inverted lamp.
    for (const char* c : { "adc 0 5000", "adc 1 2000", "adc 2 1000", "in 2 0", "advance 2000" })
        QVERIFY2(bridge.Control(c), qPrintable(bridge.Error()));

    MessageBoxRecorder boxes;
    App app;
    TForm1& f = *app.form;
    ChartWindowWatch watch(*app.frChart);
    f.SerialMode->trigger();
    QVERIFY(f.Serial->Connected());
    QCOMPARE(f.PageControl2->count(), 2);
    QCOMPARE(f.PageControl2->tabText(0), QStringLiteral("Wejścia i wyjścia"));
    QCOMPARE(f.PageControl2->tabText(1), QStringLiteral("Pomiary"));
    f.Timer1Timer();
    QCOMPARE(f.PollFailureCount().Count(), 0u);
    QVERIFY2(boxes.Records().isEmpty(), qPrintable(boxes.Texts().join(u'|')));

    for (const auto& [gauge, value] :
        { std::pair { "page1_Gbx0_GAUGE0", "16383" }, { "page1_Gbx0_GAUGE1", "6550" },
            { "page1_Gbx0_GAUGE2", "3267" }, { "page1_Gbx0_GAUGE5", "0" } })
        QCOMPARE(Text(f, QLatin1String(gauge) + QStringLiteral("_VALUE")), QLatin1String(value));
    QCOMPARE(Text(f, QStringLiteral("page1_Gbx0_GAUGE1_NAME")), QStringLiteral("A1"));
    QCOMPARE(Body(f, "page1_Gbx0_GAUGE0")->Color(), TColor(clRed));
    QCOMPARE(Body(f, "page1_Gbx0_GAUGE1")->Color(), TColor(clWhite));
    QCOMPARE(Body(f, "page0_Gbx0_IN2")->Caption(), QStringLiteral("D4"));
    QVERIFY(!Body(f, "page0_Gbx0_IN2")->ParentColor());
    QVERIFY(Body(f, "page0_Gbx0_IN0")->ParentColor());

    TPanel* led = Body(f, "page0_Gbx1_OUT5");
    QCOMPARE(led->Caption(), QStringLiteral("D13 (LED)"));
    QVERIFY(led->ParentColor());
    QTest::mouseClick(led, Qt::LeftButton);
    // The click runs from the event loop.
    QCoreApplication::processEvents();
    QVERIFY2(bridge.WaitForOutput(0, 5, true), qPrintable(bridge.Error()));
    QVERIFY(!led->ParentColor());
    QCOMPARE(app.dashboard.LastFrame[1], uint8_t(0x20));
    QTest::mouseClick(led, Qt::LeftButton);
    QCoreApplication::processEvents();
    QVERIFY2(bridge.WaitForOutput(0, 5, false), qPrintable(bridge.Error()));
    QVERIFY(led->ParentColor());

    // Ten minutes of the board's time: two samples in the hour's log.
    QVERIFY2(bridge.Control(QStringLiteral("advance 600000")), qPrintable(bridge.Error()));
    auto* chart = f.findChild<QPushButton*>(QStringLiteral("btn1hchart0"));
    QVERIFY(chart);
    QVERIFY(chart->isEnabled());
    QTest::mouseClick(chart, Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(watch.shown, 1, kSerialSafetyMs);
    QVERIFY2(boxes.Records().isEmpty(), qPrintable(boxes.Texts().join(u'|')));
    QCOMPARE(watch.title, QStringLiteral("A0 / 0-16383 = 0-5 V - Wykres z 1 godz."));
    QVERIFY(watch.imageVisible);
    f.close();
}

KIVOTEC_TEST_WIDGETS_MAIN(TestFirmwareWindow)
#include "tst_firmware_window.moc"
