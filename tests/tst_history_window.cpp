// SPDX-License-Identifier: GPL-3.0-or-later
// The window with a history file it cannot write, against the simulated board on a
// pseudo-terminal: one Polish warning, the board polled on without recording, the file as it was.
#include "history/history_recorder.h"
#include "platform/com_port.h"
#include "platform/widgets/message_box.h"
#include "tests/support/app_fixture.h"
#include "tests/support/history_fixture.h"
#include "tests/support/serial_fixture.h"

#include <QProcess>
#include <QSignalSpy>
#include <QTest>

using historytest::FramesShown;

class TestHistoryWindow : public QObject
{
    Q_OBJECT
private slots:
    void oneWarningAndPollingGoesOn_data();
    void oneWarningAndPollingGoesOn();
};

void TestHistoryWindow::oneWarningAndPollingGoesOn_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<bool>("locked");
    QTest::addColumn<QString>("said");
    QTest::newRow("not a database") << QByteArray("Zakupy: mleko, chleb.\n").repeated(300) << false
                                    << QStringLiteral("to nie jest baza danych SQLite");
    QTest::newRow("locked by another program")
        << QByteArray() << true << QStringLiteral("jest zablokowany przez inny program");
}

void TestHistoryWindow::oneWarningAndPollingGoesOn()
{
    QFETCH(QByteArray, file);
    QFETCH(bool, locked);
    QFETCH(QString, said);

    WorkFolder dir;
    BoardSimProcess sim;
    QVERIFY2(sim.Start({ QStringLiteral("--pieces"), QStringLiteral("4"), QStringLiteral("--gap"),
                 QStringLiteral("5") }),
        qPrintable(sim.Error()));
    QVERIFY(MakeDemoFolder(dir.Path(), sim.Path()));
    const QString name = QStringLiteral("history.sqlite");
    if (!file.isEmpty())
        WriteFile(name, file);
    // Another program in the middle of a long write: its lock is held until its input ends.
    QProcess locker;
    if (locked) {
        locker.start(QStringLiteral("sqlite3"), { name });
        QVERIFY(locker.waitForStarted(kSerialSafetyMs));
        locker.write("BEGIN EXCLUSIVE;\nCREATE TABLE cudzy (x);\n.print zablokowane\n");
        while (!locker.readAllStandardOutput().contains("zablokowane"))
            QVERIFY(locker.waitForReadyRead(kSerialSafetyMs));
    }
    const QByteArray before = ReadFile(name);

    MessageBoxRecorder boxes;
    App app;
    TForm1& f = *app.form;
    f.SerialMode->trigger();
    QVERIFY(f.Serial->Connected());
    HistoryRecorder& recorder = *f.History();
    QTRY_COMPARE_WITH_TIMEOUT(boxes.Records().size(), 1, kSerialSafetyMs);
    const MessageBoxRecord& box = boxes.Records().first();
    QVERIFY2(box.text.startsWith(QStringLiteral("Historia pomiarów nie będzie zapisywana: plik ")
                 + dir.Path() + QStringLiteral("/history.sqlite - ") + said),
        qPrintable(box.text));
    QCOMPARE(box.caption, QStringLiteral("Błąd historii pomiarów"));
    QCOMPARE(box.icon, MbIcon::Warning);
    QVERIFY(!recorder.IsRecording());
    // Later frames shown, no second word of it.
    QVERIFY(FramesShown(recorder, 3, kSerialSafetyMs));
    QCOMPARE(boxes.Records().size(), 1);
    QVERIFY(f.Timer1->isActive());
    QVERIFY(!app.dashboard.Stale());
    QCOMPARE(ReadFile(name), before);
    f.close();
    if (locked) {
        locker.closeWriteChannel();
        QVERIFY(locker.waitForFinished(kSerialSafetyMs));
    }
}

QTEST_MAIN(TestHistoryWindow)
#include "tst_history_window.moc"
