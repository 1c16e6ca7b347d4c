// SPDX-License-Identifier: GPL-3.0-or-later
// A board that answers a chart button with far too much, in the real window offscreen with the
// demo dashboard on board-sim: 1 MB of log lines, and lines without end. The answer is read no
// further than its byte limit, the press ends with its warning, and the window's memory stays
// small while the board goes on sending through the polls that follow. A long log within the
// limit is still drawn.
#include "platform/com_port.h"
#include "platform/widgets/message_box.h"
#include "tests/support/app_fixture.h"
#include "tests/support/chart_fixture.h"
#include "tests/support/serial_fixture.h"

#include <QFile>
#include <QProcess>
#include <QPushButton>
#include <QTest>

namespace {

long StatusKiB(const char* field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith(field))
            return line.mid(int(qstrlen(field))).trimmed().split(' ').first().toLong();
    }
    return -1;
}

}

class TestBoardFlood : public QObject
{
    Q_OBJECT
private slots:
    void chartOfTooMuch_data();
    void chartOfTooMuch();
};

void TestBoardFlood::chartOfTooMuch_data()
{
    QTest::addColumn<QStringList>("simArgs");
    // The press's warning; none when the chart is drawn.
    QTest::addColumn<QString>("box");
    const QString none = QStringLiteral(
        "Odpowiedź płytki na komendę \"at+log1h=temperatura\" przekroczyła 1024 KiB; wykres nie "
        "powstał.");
    // 90,000 lines of 12 bytes: past 1 MiB.
    QTest::newRow("1 MB of lines") << QStringList { "--log-lines", "90000" } << none;
    QTest::newRow("lines without end") << QStringList { "--endless-log" } << none;
    // 80,000 lines: 960,000 bytes, within it.
    QTest::newRow("a long log within the limit")
        << QStringList { "--log-lines", "80000" } << QString();
}

void TestBoardFlood::chartOfTooMuch()
{
    QFETCH(QStringList, simArgs);
    QFETCH(QString, box);
    WorkFolder dir;
    BoardSimProcess sim;
    BoardCommandLog commands(dir.Path());
    QVERIFY2(sim.Start(QStringList { QStringLiteral("--frozen") } + commands.Args() + simArgs),
        qPrintable(sim.Error()));
    QCOMPARE(QProcess::execute(QStringLiteral(KIVOTEC_SOURCE_DIR "/scripts/make-demo-folder.sh"),
                 { dir.Path(), sim.Path() }),
        0);
    MessageBoxRecorder boxes;
    App app;
    TForm1& f = *app.form;
    ChartWindowWatch watch(*app.frChart);
    f.SerialMode->trigger();
    QVERIFY(f.Serial->Connected());
    auto* chart = f.findChild<QPushButton*>(QStringLiteral("btn1hchart0"));
    QVERIFY(chart);
    QTRY_VERIFY_WITH_TIMEOUT(chart->isEnabled(), kSerialSafetyMs);
    commands.NewCommands();
    const long before = StatusKiB("VmRSS:");
    // The peak counts from here (Linux 4.0 and later).
    QFile refs(QStringLiteral("/proc/self/clear_refs"));
    QVERIFY(refs.open(QIODevice::WriteOnly) && refs.write("5") == 1);
    refs.close();

    QTest::mouseClick(chart, Qt::LeftButton);
    if (box.isEmpty()) {
        QTRY_COMPARE_WITH_TIMEOUT(watch.shown, 1, kSerialSafetyMs);
        QVERIFY(watch.imageVisible);
        QVERIFY2(boxes.Records().isEmpty(), qPrintable(boxes.Texts().join(u'|')));
    } else {
        QTRY_COMPARE_WITH_TIMEOUT(boxes.Records().size(), 1, kSerialSafetyMs);
        QCOMPARE(boxes.Texts(), QStringList { box });
    }
    QVERIFY(f.Timer1->isActive());
    // Three polls by the window's own timer while the board goes on sending.
    QStringList sent;
    QTRY_VERIFY_WITH_TIMEOUT(
        (sent << commands.NewCommands(), sent.count(QStringLiteral("at+state?")) >= 3),
        kSerialSafetyMs);
    QCOMPARE(sent.first(), QStringLiteral("at+log1h=temperatura"));
    // A few megabytes for an answer read no further: 2.3-3 MiB, and 9-11 MiB under
    // AddressSanitizer, whose red zones and quarantine of freed blocks keep each buffer the
    // answer grew out of. Without limits the answer alone took half a gigabyte, and the port's
    // own buffer, unbounded, as much again between two polls. (A long log that is drawn takes
    // what its chart takes.)
    const long grown = StatusKiB("VmHWM:") - before;
    if (!box.isEmpty())
        QVERIFY2(grown < 32 * 1024, qPrintable(QString::number(grown)));
    f.close();
}

QTEST_MAIN(TestBoardFlood)
#include "tst_board_flood.moc"
