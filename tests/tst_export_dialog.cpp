// SPDX-License-Identifier: GPL-3.0-or-later
// "Eksport CSV..." offscreen on a real history file: the board and its gauges by their names in
// Panels.ini, the chosen ones written as the fixture says, and the progress dialog's "Anuluj"
// leaving no file.
#include "charts/tfrexport.h"
#include "history/history_recorder.h"
#include "platform/widgets/message_box.h"
#include "tests/support/history_fixture.h"
#include "tests/support/work_folder.h"

#include <QApplication>
#include <QComboBox>
#include <QDateTime>
#include <QDateTimeEdit>
#include <QFile>
#include <QListWidget>
#include <QProgressDialog>
#include <QTest>
#include <QTimer>
#include <ctime>

using namespace historytest;

class TestExportDialog : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void exportsTheChosenGauges_data();
    void exportsTheChosenGauges();
    void cancelLeavesNoFile();

private:
    std::unique_ptr<WorkFolder> m_folder;
};

void TestExportDialog::init()
{
    m_folder.reset();
    m_folder = std::make_unique<WorkFolder>();
    WriteLayout();
}

void TestExportDialog::cleanup() { m_folder.reset(); }

void TestExportDialog::exportsTheChosenGauges_data()
{
    QTest::addColumn<QList<int>>("unchecked");
    QTest::addColumn<QByteArray>("expected");
    const QByteArray fixture = ReadFile(QStringLiteral(KIVOTEC_FIXTURES "/history_export.csv"));
    QTest::newRow("all three") << QList<int>() << fixture;
    // The fixture without its middle column, cut by hand.
    QTest::newRow("pressure left out") << QList<int> { 1 }
                                       << QByteArray("Czas,Temperatura / salon [\xc2\xb0"
                                                     "C],Wilgotno\xc5\x9b\xc4\x87 [%]\r\n"
                                                     "2024-03-31T01:59:58.000+01:00,30,46.6\r\n"
                                                     "2024-03-31T01:59:59.500+01:00,21.5,0.01\r\n"
                                                     "2024-03-31T03:00:00.000+02:00,0,\r\n");
}

void TestExportDialog::exportsTheChosenGauges()
{
    QFETCH(QList<int>, unchecked);
    QFETCH(QByteArray, expected);
    {
        HistoryOptions options;
        options.keepDays = 0;
        HistoryRecorder recorder(options);
        RecordAll(recorder, ExportFrames());
    }
    MessageBoxRecorder boxes;
    TFrExport dialog(QStringLiteral("history.sqlite"), kSet);
    QCOMPARE(dialog.CbBoard->currentText(), kSet);
    QCOMPARE(dialog.LvGauges->count(), 3);
    QCOMPARE(dialog.LvGauges->item(1)->text(), QStringLiteral("Ciśnienie, \"stare\" [hPa]"));
    // The whole history is offered: its first frame to a second past its last.
    QCOMPARE(dialog.EdFrom->dateTime().toMSecsSinceEpoch(), Utc("2024-03-31T00:59:57.999Z"));
    QCOMPARE(dialog.EdTo->dateTime().toMSecsSinceEpoch(), Utc("2024-03-31T01:00:02.000Z"));
    for (int i : unchecked)
        dialog.LvGauges->item(i)->setCheckState(Qt::Unchecked);
    dialog.EdFrom->setDateTime(QDateTime::fromMSecsSinceEpoch(ExportFrom()));
    dialog.EdTo->setDateTime(QDateTime::fromMSecsSinceEpoch(ExportTo()));
    QVERIFY(dialog.ExportTo(QStringLiteral("out.csv")));
    QCOMPARE(boxes.Texts(), QStringList());
    QCOMPARE(ReadFile(QStringLiteral("out.csv")), expected);
}

void TestExportDialog::cancelLeavesNoFile()
{
    {
        HistoryOptions options;
        options.keepDays = 0;
        HistoryRecorder recorder(options);
        const uint8_t data[3] = { 5, 0xD7, 0x80 };
        for (int i = 0; i < 5000; ++i)
            recorder.Record(kSet, data, 3, 1711846799000 + i * 1000LL);
    }
    WriteFile(QStringLiteral("out.csv"), "what was there before\n");
    MessageBoxRecorder boxes;
    TFrExport dialog(QStringLiteral("history.sqlite"), kSet);
    // "Anuluj" as the first rows go out: the dialog asks after each thousand or so.
    QTimer::singleShot(0, &dialog, [&dialog] {
        if (auto* progress = dialog.findChild<QProgressDialog*>(QStringLiteral("ExportProgress")))
            progress->cancel();
    });
    QVERIFY(!dialog.ExportTo(QStringLiteral("out.csv")));
    QCOMPARE(boxes.Texts(), QStringList());
    QCOMPARE(ReadFile(QStringLiteral("out.csv")), QByteArray("what was there before\n"));
}

// The zone is set before Qt starts.
int main(int argc, char* argv[])
{
    qputenv("TZ", "Europe/Warsaw");
    tzset();
    QApplication app(argc, argv);
    TestExportDialog tc;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&tc, argc, argv);
}

#include "tst_export_dialog.moc"
