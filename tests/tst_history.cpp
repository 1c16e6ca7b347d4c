// SPDX-License-Identifier: GPL-3.0-or-later
// History kept on the PC, on real SQLite files in a folder of the test's own: frames recorded
// and read back, the batch, pruning, migration, a kill in the middle of writing, the CSV export,
// and the files that cannot be written.
#include "history/csv_export.h"
#include "history/frame_statements.h"
#include "history/history_db.h"
#include "history/history_reader.h"
#include "history/history_recorder.h"
#include "history/history_writer.h"
#include "tests/support/history_fixture.h"
#include "tests/support/skip_status.h"
#include "tests/support/work_folder.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QDateTime>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QTest>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <ctime>

namespace {

using historytest::ExportFrames;
using historytest::kSet;
using historytest::RecordAll;
using historytest::Utc;
using historytest::WriteLayout;
constexpr int kWait = 30000;

HistoryOptions Options(int batchMs = 3600 * 1000, bool directStatements = true)
{
    HistoryOptions options;
    options.fileName = QStringLiteral("history.sqlite");
    options.batchMs = batchMs;
    options.keepDays = 0;
    options.directStatements = directStatements;
    return options;
}

QString Scalar(const QString& file, const QString& sql)
{
    QString result;
    {
        QSqlDatabase db
            = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("check"));
        db.setDatabaseName(file);
        if (db.open()) {
            QSqlQuery q(db);
            if (q.exec(sql) && q.next())
                result = q.value(0).toString();
            else
                result = QStringLiteral("error: ") + q.lastError().text();
        }
    }
    QSqlDatabase::removeDatabase(QStringLiteral("check"));
    return result;
}

// The recorder in a process of its own (tests/helpers/record_history), run through sh so that a
// mount can be set up for it first; its output lines as they come.
struct Recorder
{
    QProcess process;
    QStringList lines;

    // In a user and mount namespace of its own when isolated.
    bool Start(const QString& script, bool isolated = false)
    {
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        if (isolated)
            process.start(QStringLiteral("unshare"),
                { QStringLiteral("-rm"), QStringLiteral("/bin/sh"), QStringLiteral("-c"), script });
        else
            process.start(QStringLiteral("/bin/sh"), { QStringLiteral("-c"), script });
        return process.waitForStarted(kWait);
    }
    // Until count lines starting with prefix have come; false at the end of the output.
    bool WaitFor(const QString& prefix, int count = 1)
    {
        for (;;) {
            if (Count(prefix) >= count)
                return true;
            if (process.state() == QProcess::NotRunning && !process.canReadLine())
                return false;
            if (!process.canReadLine())
                process.waitForReadyRead(kWait);
            while (process.canReadLine())
                lines.append(QString::fromUtf8(process.readLine()).trimmed());
        }
    }
    QString Line(const QString& prefix) const
    {
        for (const QString& l : lines) {
            if (l.startsWith(prefix))
                return l;
        }
        return QString();
    }
    int Count(const QString& prefix) const
    {
        int n = 0;
        for (const QString& l : lines)
            n += l.startsWith(prefix) ? 1 : 0;
        return n;
    }
};

QString Helper() { return QStringLiteral(KIVOTEC_RECORD_HISTORY); }

bool CanUnshare()
{
    QProcess p;
    p.start(QStringLiteral("unshare"),
        { QStringLiteral("-rm"), QStringLiteral("sh"), QStringLiteral("-c"),
            QStringLiteral("mount -t tmpfs -o size=64k tmpfs /tmp") });
    return p.waitForFinished(kWait) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

}

class TestHistory : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void recordsFramesAndReadsARange_data();
    void recordsFramesAndReadsARange();
    void writesOnTheDriversConnection();
    void batchIsWrittenAsOne_data();
    void batchIsWrittenAsOne();
    void layoutEditedInsideABatch_data();
    void layoutEditedInsideABatch();
    void prunesInSmallSteps();
    void migratesAnOlderSchema();
    void leavesANewerSchemaAlone();
    void csvTimes_data();
    void csvTimes();
    void csvFields_data();
    void csvFields();
    void exportsCsvBytes();
    void exportCanBeCancelled();
    void faultsKeepTheFile_data();
    void faultsKeepTheFile();
    void killLosesOnlyTheLastBatch();
    void twoProgramsShareTheFile();
    void exportFromTheCommandLine_data();
    void exportFromTheCommandLine();

private:
    std::unique_ptr<WorkFolder> m_folder;
};

void TestHistory::init()
{
    // The last one first: it goes back to the folder it came from.
    m_folder.reset();
    m_folder = std::make_unique<WorkFolder>();
    QVERIFY(m_folder->IsValid());
    WriteLayout();
}

// The writer's statements on SQLite's own interface (Debian's driver runs the library linked
// here), and all through Qt SQL, as with a driver that has a copy of SQLite of its own.
void TestHistory::recordsFramesAndReadsARange_data()
{
    QTest::addColumn<bool>("direct");
    QTest::newRow("SQLite's own interface") << true;
    QTest::newRow("through Qt SQL") << false;
}

// Values as the panels show them, worked by hand from the words: 0x812C is trend 2 and 300,
// over the divider 10 gives 30; 100 with the factor 900 is 1000; 0x1234 = 4660 over 100 is 46.6.
void TestHistory::recordsFramesAndReadsARange()
{
    QFETCH(bool, direct);
    {
        HistoryRecorder recorder(Options(3600 * 1000, direct));
        RecordAll(recorder, ExportFrames());
        QVERIFY(recorder.Flush());
    }
    HistoryReader reader(QStringLiteral("history.sqlite"));
    QVERIFY2(reader.IsOpen(), qPrintable(reader.Error().detail));
    QCOMPARE(reader.Boards(), QStringList { kSet });
    const qint64 from = Utc("2024-03-31T00:59:58.000Z");
    const qint64 to = Utc("2024-03-31T01:00:01.000Z");

    const std::vector<HistoryPoint> g0
        = reader.Series(kSet, QStringLiteral("page0_Gbx0_GAUGE0"), from, to, true);
    QCOMPARE(g0.size(), size_t(3));
    QCOMPARE(g0[0].utcMs, from);
    QCOMPARE(g0[0].raw, uint16_t(0x812C));
    QCOMPARE(g0[0].value, 30.0);
    QCOMPARE(g0[1].value, double(21.5f));
    QCOMPARE(g0[2].value, 0.0);

    const std::vector<HistoryPoint> g1
        = reader.Series(kSet, QStringLiteral("page0_Gbx0_GAUGE1"), from, to, true);
    QCOMPARE(g1.size(), size_t(3));
    QCOMPARE(g1[0].value, 1000.0);
    QCOMPARE(g1[1].raw, uint16_t(0xFFFF));
    QVERIFY(std::isnan(g1[1].value));
    QCOMPARE(g1[2].value, 910.0);

    // The short frame reached only two of the three words.
    const std::vector<HistoryPoint> g2
        = reader.Series(kSet, QStringLiteral("page0_Gbx0_GAUGE2"), from, to);
    QCOMPARE(g2.size(), size_t(2));
    QCOMPARE(g2[0].value, double(46.6f));

    // The frame's bytes are kept whole, the port byte among them.
    QCOMPARE(Scalar(QStringLiteral("history.sqlite"),
                 QStringLiteral("SELECT hex(data) FROM frames WHERE t_ms = %1").arg(from)),
        QStringLiteral("052C8164003412"));
    QCOMPARE(reader.Span(kSet)->first, Utc("2024-03-31T00:59:57.999Z"));
    QCOMPARE(reader.Span(kSet)->second, Utc("2024-03-31T01:00:01.000Z"));
    // The gauge's name and unit as the layout had them.
    const std::vector<HistoryGauge> gauges = reader.Gauges(kSet);
    QCOMPARE(gauges.size(), size_t(3));
    QCOMPARE(gauges[0].name, QStringLiteral("Temperatura / salon"));
    QCOMPARE(gauges[0].unit, QStringLiteral("°C"));
}

// The fast path is taken where it can be: this system's driver runs the SQLite linked here.
void TestHistory::writesOnTheDriversConnection()
{
    HistoryError error;
    QVERIFY(OpenHistory(QStringLiteral("history.sqlite"), QStringLiteral("w"), 1000, error));
    {
        QSqlDatabase db = QSqlDatabase::database(QStringLiteral("w"), false);
        FrameStatements statements;
        QVERIFY(statements.Prepare(db, true, error));
        QVERIFY(statements.Direct());
        QVERIFY(statements.Prepare(db, false, error));
        QVERIFY(!statements.Direct());
    }
    CloseHistory(QStringLiteral("w"));
}

void TestHistory::batchIsWrittenAsOne_data() { recordsFramesAndReadsARange_data(); }

// Nothing reaches the file before the batch is due; then all of it in one transaction. A frame
// after the writer has found nothing to write, and stopped its timer, starts the batches again.
void TestHistory::batchIsWrittenAsOne()
{
    QFETCH(bool, direct);
    // A gauge with no unit (and the name by default) among them.
    WriteFile(QStringLiteral("Panels.ini"), "[ttyS9/C000/page0_Gbx0]\r\nCNT=2\r\n");
    HistoryRecorder recorder(Options(300, direct));
    QSignalSpy written(&recorder, &HistoryRecorder::Written);
    RecordAll(recorder, ExportFrames());
    // Still queued, and readers are shown the queue.
    QCOMPARE(recorder.Unwritten(kSet, 0).size(), size_t(5));
    QVERIFY(written.wait(kWait));
    QCOMPARE(written.size(), 1);
    QCOMPARE(written.at(0).at(0).toLongLong(), qint64(5));
    QCOMPARE(recorder.Unwritten(kSet, 0).size(), size_t(0));
    QCOMPARE(
        Scalar(QStringLiteral("history.sqlite"), QStringLiteral("SELECT count(*) FROM frames")),
        QStringLiteral("5"));
    QCOMPARE(Scalar(QStringLiteral("history.sqlite"), QStringLiteral("PRAGMA journal_mode")),
        QStringLiteral("wal"));

    // Nothing queued: the writer stops until the next frame. 0x812C is 300 with this file's
    // default divider.
    QVERIFY(recorder.Flush());
    const uint8_t later[] = { 0x05, 0x2C, 0x81 };
    recorder.Record(kSet, later, 3, Utc("2024-03-31T01:00:05.000Z"));
    QVERIFY(written.wait(kWait));
    QCOMPARE(written.last().at(0).toLongLong(), qint64(6));
    QCOMPARE(Scalar(QStringLiteral("history.sqlite"),
                 QStringLiteral("SELECT value FROM samples WHERE t_ms = %1")
                     .arg(Utc("2024-03-31T01:00:05.000Z"))),
        QStringLiteral("300"));
}

void TestHistory::layoutEditedInsideABatch_data() { recordsFramesAndReadsARange_data(); }

// A hand edit of Panels.ini between two frames of one batch: each frame is kept as it was shown,
// with the gauges and dividers of its time, and the names and units end as the edit left them.
// Worked by hand: 0x812C is 300; over 10 before the edit, over 100 after it; the added gauge's
// word 7 has the divider 1 by default.
void TestHistory::layoutEditedInsideABatch()
{
    QFETCH(bool, direct);
    const qint64 before = Utc("2024-03-31T01:00:00.000Z");
    const qint64 after = Utc("2024-03-31T01:00:01.000Z");
    {
        HistoryRecorder recorder(Options(3600 * 1000, direct));
        const uint8_t first[] = { 0x05, 0x2C, 0x81, 0x64, 0x00, 0x34, 0x12 };
        recorder.Record(kSet, first, int(sizeof first), before);
        WriteFile(QStringLiteral("Panels.ini"),
            "[ttyS9/C000/page0_Gbx0]\r\nCNT=4\r\n"
            "page0_Gbx0_GAUGE0_name=Temperatura\r\npage0_Gbx0_GAUGE0_unit=K\r\n"
            "page0_Gbx0_GAUGE0_div=100\r\n"
            "page0_Gbx0_GAUGE3_name=Nowy\r\npage0_Gbx0_GAUGE3_unit=V\r\n");
        const uint8_t second[] = { 0x05, 0x2C, 0x81, 0x64, 0x00, 0x34, 0x12, 0x07, 0x00 };
        recorder.Record(kSet, second, int(sizeof second), after);
        QCOMPARE(recorder.WrittenFrames(), qint64(0));
        QVERIFY(recorder.Flush());
        QCOMPARE(recorder.WrittenFrames(), qint64(2));
    }
    HistoryReader reader(QStringLiteral("history.sqlite"));
    QVERIFY2(reader.IsOpen(), qPrintable(reader.Error().detail));
    const std::vector<HistoryPoint> g0
        = reader.Series(kSet, QStringLiteral("page0_Gbx0_GAUGE0"), before, after + 1);
    QCOMPARE(g0.size(), size_t(2));
    QCOMPARE(g0[0].value, 30.0);
    QCOMPARE(g0[1].value, 3.0);
    // The factor 900 was dropped with the edit.
    const std::vector<HistoryPoint> g1
        = reader.Series(kSet, QStringLiteral("page0_Gbx0_GAUGE1"), before, after + 1);
    QCOMPARE(g1.size(), size_t(2));
    QCOMPARE(g1[0].value, 1000.0);
    QCOMPARE(g1[1].value, 100.0);
    const std::vector<HistoryPoint> g3
        = reader.Series(kSet, QStringLiteral("page0_Gbx0_GAUGE3"), before, after + 1);
    QCOMPARE(g3.size(), size_t(1));
    QCOMPARE(g3[0].utcMs, after);
    QCOMPARE(g3[0].value, 7.0);
    const std::vector<HistoryGauge> gauges = reader.Gauges(kSet);
    QCOMPARE(gauges.size(), size_t(4));
    QCOMPARE(gauges[0].unit, QStringLiteral("K"));
    QCOMPARE(gauges[3].name, QStringLiteral("Nowy"));
    QCOMPARE(gauges[3].unit, QStringLiteral("V"));
}

void TestHistory::prunesInSmallSteps()
{
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    const qint64 day = 24LL * 3600 * 1000;
    {
        HistoryRecorder recorder(Options());
        const uint8_t data[7] = { 5, 0x2C, 0x81, 0x64, 0, 0x34, 0x12 };
        // 250 frames four days old, 3 of today.
        for (int i = 0; i < 250; ++i)
            recorder.Record(kSet, data, 7, now - 4 * day + i);
        for (int i = 0; i < 3; ++i)
            recorder.Record(kSet, data, 7, now - i);
        QVERIFY(recorder.Flush());
    }
    auto queue = std::make_shared<HistoryQueue>();
    HistoryWriter writer(queue, QStringLiteral("history.sqlite"), 3600 * 1000, 1, 1000);
    writer.Begin();
    const QString oldSamples
        = QStringLiteral("SELECT count(*) FROM samples WHERE t_ms < %1").arg(now - day);
    const QString oldFrames
        = QStringLiteral("SELECT count(*) FROM frames WHERE t_ms < %1").arg(now - day);
    QVERIFY(writer.PruneStep(now - day, 100));
    QCOMPARE(Scalar(QStringLiteral("history.sqlite"), oldSamples), QStringLiteral("450"));
    QCOMPARE(Scalar(QStringLiteral("history.sqlite"), oldFrames), QStringLiteral("150"));
    QVERIFY(writer.PruneStep(now - day, 100));
    QCOMPARE(Scalar(QStringLiteral("history.sqlite"), oldFrames), QStringLiteral("50"));
    QVERIFY(!writer.PruneStep(now - day, 100));
    QCOMPARE(Scalar(QStringLiteral("history.sqlite"), oldSamples), QStringLiteral("0"));
    QCOMPARE(Scalar(QStringLiteral("history.sqlite"), oldFrames), QStringLiteral("0"));
    QCOMPARE(
        Scalar(QStringLiteral("history.sqlite"), QStringLiteral("SELECT count(*) FROM samples")),
        QStringLiteral("9"));
    writer.End();
}

// The first layout, as its program wrote it: no names or units with the gauges.
void TestHistory::migratesAnOlderSchema()
{
    {
        QSqlDatabase db
            = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("v1"));
        db.setDatabaseName(QStringLiteral("history.sqlite"));
        QVERIFY(db.open());
        QSqlQuery q(db);
        for (const char* sql : {
                 "PRAGMA journal_mode = WAL",
                 "CREATE TABLE boards (id INTEGER PRIMARY KEY, set_name TEXT NOT NULL UNIQUE)",
                 "CREATE TABLE gauges (id INTEGER PRIMARY KEY, board_id INTEGER NOT NULL "
                 "REFERENCES boards (id), body TEXT NOT NULL, UNIQUE (board_id, body))",
                 "CREATE TABLE frames (board_id INTEGER NOT NULL, t_ms INTEGER NOT NULL, data BLOB "
                 "NOT NULL, PRIMARY KEY (board_id, t_ms)) WITHOUT ROWID",
                 "CREATE TABLE samples (gauge_id INTEGER NOT NULL, t_ms INTEGER NOT NULL, raw "
                 "INTEGER NOT NULL, value REAL, PRIMARY KEY (gauge_id, t_ms)) WITHOUT ROWID",
                 "INSERT INTO boards VALUES (1, 'ttyS9/C000')",
                 "INSERT INTO gauges VALUES (1, 1, 'page0_Gbx0_GAUGE0')",
                 "INSERT INTO frames VALUES (1, 1711846798000, x'052c81')",
                 "INSERT INTO samples VALUES (1, 1711846798000, 33068, 30.0)",
                 "PRAGMA user_version = 1",
             })
            QVERIFY2(q.exec(QLatin1String(sql)), sql);
    }
    QSqlDatabase::removeDatabase(QStringLiteral("v1"));

    {
        HistoryRecorder recorder(Options());
        const uint8_t data[3] = { 5, 0xD7, 0x80 };
        recorder.Record(kSet, data, 3, 1711846799000);
        QVERIFY(recorder.Flush());
    }
    QCOMPARE(Scalar(QStringLiteral("history.sqlite"), QStringLiteral("PRAGMA user_version")),
        QStringLiteral("2"));
    HistoryReader reader(QStringLiteral("history.sqlite"));
    QVERIFY(reader.IsOpen());
    const std::vector<HistoryPoint> points
        = reader.Series(kSet, QStringLiteral("page0_Gbx0_GAUGE0"), 0, Utc("2030-01-01T00:00:00Z"));
    QCOMPARE(points.size(), size_t(2));
    QCOMPARE(points[0].value, 30.0);
    QCOMPARE(points[1].value, double(21.5f));
    QCOMPARE(reader.Gauges(kSet)[0].unit, QStringLiteral("°C"));
}

void TestHistory::leavesANewerSchemaAlone()
{
    {
        QSqlDatabase db
            = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("v9"));
        db.setDatabaseName(QStringLiteral("history.sqlite"));
        QVERIFY(db.open());
        QSqlQuery q(db);
        QVERIFY(q.exec(QStringLiteral("CREATE TABLE later (x)")));
        QVERIFY(q.exec(QStringLiteral("PRAGMA user_version = 9")));
    }
    QSqlDatabase::removeDatabase(QStringLiteral("v9"));
    const QByteArray before = ReadFile(QStringLiteral("history.sqlite"));
    HistoryRecorder recorder(Options());
    QSignalSpy failed(&recorder, &HistoryRecorder::Failed);
    const uint8_t data[3] = { 5, 0xD7, 0x80 };
    recorder.Record(kSet, data, 3, 1711846799000);
    QVERIFY(!recorder.Flush());
    QVERIFY(failed.size() == 1 || failed.wait(kWait));
    QVERIFY2(failed.at(0).at(0).toString().contains(QStringLiteral("nowsza wersja")),
        qPrintable(failed.at(0).at(0).toString()));
    QCOMPARE(ReadFile(QStringLiteral("history.sqlite")), before);
}

void TestHistory::csvTimes_data()
{
    QTest::addColumn<QString>("utc");
    QTest::addColumn<QString>("local");
    QTest::newRow("winter") << "2024-01-15T11:00:00.250Z"
                            << "2024-01-15T12:00:00.250+01:00";
    QTest::newRow("last winter second") << "2024-03-31T00:59:59.999Z"
                                        << "2024-03-31T01:59:59.999+01:00";
    QTest::newRow("first summer second") << "2024-03-31T01:00:00.000Z"
                                         << "2024-03-31T03:00:00.000+02:00";
    // The autumn hour that is lived twice: told apart by the offset alone.
    QTest::newRow("02:30 the first time") << "2024-10-27T00:30:00.000Z"
                                          << "2024-10-27T02:30:00.000+02:00";
    QTest::newRow("02:30 the second time") << "2024-10-27T01:30:00.000Z"
                                           << "2024-10-27T02:30:00.000+01:00";
}

void TestHistory::csvTimes()
{
    QFETCH(QString, utc);
    QFETCH(QString, local);
    QCOMPARE(CsvTime(Utc(utc.toLatin1().constData())), local);
}

void TestHistory::csvFields_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("field");
    QTest::newRow("plain") << "Temperatura [°C]"
                           << "Temperatura [°C]";
    QTest::newRow("comma") << "a,b"
                           << "\"a,b\"";
    QTest::newRow("quote") << "1\" rura"
                           << "\"1\"\" rura\"";
    QTest::newRow("line break") << "dwa\nwiersze"
                                << "\"dwa\nwiersze\"";
    QTest::newRow("leading blank") << " x"
                                   << "\" x\"";
}

void TestHistory::csvFields()
{
    QFETCH(QString, text);
    QFETCH(QString, field);
    QCOMPARE(CsvField(text), field);
}

void TestHistory::exportsCsvBytes()
{
    {
        HistoryRecorder recorder(Options());
        RecordAll(recorder, ExportFrames());
        QVERIFY(recorder.Flush());
    }
    HistoryReader reader(QStringLiteral("history.sqlite"));
    const QStringList bodies { QStringLiteral("page0_Gbx0_GAUGE0"),
        QStringLiteral("page0_Gbx0_GAUGE1"), QStringLiteral("page0_Gbx0_GAUGE2") };
    QBuffer out;
    out.open(QIODevice::WriteOnly);
    const CsvExportResult result
        = ExportCsv(reader, kSet, CsvColumns(kSet, bodies, reader.Gauges(kSet)),
            Utc("2024-03-31T00:59:58.000Z"), Utc("2024-03-31T01:00:01.000Z"), out);
    QCOMPARE(result.outcome, CsvExportResult::Done);
    QCOMPARE(result.rows, qint64(3));
    QCOMPARE(out.data(), ReadFile(QStringLiteral(KIVOTEC_FIXTURES "/history_export.csv")));
}

void TestHistory::exportCanBeCancelled()
{
    {
        HistoryRecorder recorder(Options());
        const uint8_t data[3] = { 5, 0xD7, 0x80 };
        for (int i = 0; i < 5000; ++i)
            recorder.Record(kSet, data, 3, 1711846799000 + i * 1000);
        QVERIFY(recorder.Flush());
    }
    HistoryReader reader(QStringLiteral("history.sqlite"));
    QBuffer out;
    out.open(QIODevice::WriteOnly);
    QList<int> told;
    const CsvExportResult result
        = ExportCsv(reader, kSet, CsvColumns(kSet, { QStringLiteral("page0_Gbx0_GAUGE0") }, {}), 0,
            Utc("2030-01-01T00:00:00Z"), out, [&told](int percent) {
                told.append(percent);
                return told.size() < 2;
            });
    QCOMPARE(result.outcome, CsvExportResult::Cancelled);
    // 1024 rows a question: 20 % of 5000, then 40 %, and no row after the answer.
    QCOMPARE(told, (QList<int> { 20, 40 }));
    QCOMPARE(result.rows, qint64(2048));
}

// Each run in a mount namespace of its own, where a folder can be read-only or small even for
// root (who passes every permission check), through unshare -rm.
void TestHistory::faultsKeepTheFile_data()
{
    QTest::addColumn<QString>("setup");
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("said");

    QTest::newRow("read-only folder")
        << QStringLiteral("mount --bind . . && mount -o remount,bind,ro . && cd .") << QByteArray()
        << QStringLiteral("nie można go otworzyć do zapisu");
    QTest::newRow("read-only folder with history")
        << QStringLiteral("mount --bind . . && mount -o remount,bind,ro . && cd .")
        << QByteArray("history") << QStringLiteral("nie można go otworzyć do zapisu");
    QTest::newRow("not a database")
        << QString() << QByteArray("Ten plik nie jest bazą danych.\n").repeated(200)
        << QStringLiteral("to nie jest baza danych SQLite");
    QTest::newRow("disk full") << QStringLiteral("mount -t tmpfs -o size=96k tmpfs . && cd .")
                               << QByteArray() << QStringLiteral("na dysku zabrakło miejsca");
}

void TestHistory::faultsKeepTheFile()
{
    QFETCH(QString, setup);
    QFETCH(QByteArray, file);
    QFETCH(QString, said);
    if (!setup.isEmpty() && !CanUnshare())
        KIVOTEC_SKIP("unshare -rm (a mount namespace of the test's own) is not allowed here");
    const QString name = QStringLiteral("history.sqlite");
    if (file == "history") {
        HistoryRecorder recorder(Options());
        RecordAll(recorder, ExportFrames());
        QVERIFY(recorder.Flush());
    } else if (!file.isEmpty()) {
        WriteFile(name, file);
    }
    const QByteArray before = ReadFile(name);
    // 20,000 frames: far more than 96 KiB hold.
    QString script = QStringLiteral("'%1' . 20000 20 500 && echo \"integrity: $(sqlite3 %2 "
                                    "'PRAGMA integrity_check' 2>&1)\"")
                         .arg(Helper(), name);
    if (!setup.isEmpty())
        script = setup + QStringLiteral(" && ") + script;
    Recorder recorder;
    QVERIFY(recorder.Start(script, !setup.isEmpty()));
    QVERIFY2(recorder.WaitFor(QStringLiteral("done")), qPrintable(recorder.lines.join('\n')));
    QVERIFY(recorder.WaitFor(QStringLiteral("integrity:")));
    QVERIFY(recorder.process.waitForFinished(kWait));
    // One warning, recording off, the polling side done with all its frames.
    QCOMPARE(recorder.Count(QStringLiteral("failed:")), 1);
    QVERIFY2(recorder.Line(QStringLiteral("failed:")).contains(said),
        qPrintable(recorder.Line(QStringLiteral("failed:"))));
    QVERIFY2(
        recorder.Line(QStringLiteral("done")).startsWith(QStringLiteral("done recorded=20000 ")),
        qPrintable(recorder.Line(QStringLiteral("done"))));
    QVERIFY(recorder.Line(QStringLiteral("done")).endsWith(QStringLiteral("recording=0")));
    if (QTest::currentDataTag() == QByteArray("disk full")) {
        // Whatever was committed before the disk filled stays a sound database.
        QCOMPARE(recorder.Line(QStringLiteral("integrity:")), QStringLiteral("integrity: ok"));
    } else {
        QCOMPARE(ReadFile(name), before);
        QCOMPARE(QFile::exists(name), !file.isEmpty());
    }
}

void TestHistory::killLosesOnlyTheLastBatch()
{
    Recorder recorder;
    QVERIFY(recorder.Start(QStringLiteral("exec '%1' . 0 30 5000").arg(Helper())));
    // A few batches in, the next one being written or about to be.
    QVERIFY2(recorder.WaitFor(QStringLiteral("written"), 5), qPrintable(recorder.lines.join('\n')));
    ::kill(pid_t(recorder.process.processId()), SIGKILL);
    QVERIFY(recorder.process.waitForFinished(kWait));
    while (recorder.process.canReadLine())
        recorder.lines.append(QString::fromUtf8(recorder.process.readLine()).trimmed());
    qint64 written = 0;
    for (const QString& l : recorder.lines) {
        if (l.startsWith(QStringLiteral("written ")))
            written = l.mid(8).toLongLong();
    }
    const QString name = QStringLiteral("history.sqlite");
    QCOMPARE(Scalar(name, QStringLiteral("PRAGMA integrity_check")), QStringLiteral("ok"));
    const qint64 count = Scalar(name, QStringLiteral("SELECT count(*) FROM frames")).toLongLong();
    QVERIFY2(count >= written, qPrintable(QStringLiteral("%1 < %2").arg(count).arg(written)));
    // What is there is the beginning, with no hole: only a tail was lost.
    QCOMPARE(
        Scalar(name, QStringLiteral("SELECT max(t_ms) - min(t_ms) + 1 FROM frames")).toLongLong(),
        count);
    QCOMPARE(Scalar(name, QStringLiteral("SELECT count(*) FROM samples")).toLongLong(), count);
}

// The window and kivotec-serve on one working folder: each batch waits for the other's lock
// (WAL lets their readers on), and every frame of both is there.
void TestHistory::twoProgramsShareTheFile()
{
    Recorder first;
    Recorder second;
    QVERIFY(first.Start(QStringLiteral("exec '%1' . 20000 20 5000 ttyS1/C000").arg(Helper())));
    QVERIFY(second.Start(QStringLiteral("exec '%1' . 20000 20 5000 ttyS2/C000").arg(Helper())));
    for (Recorder* r : { &first, &second }) {
        QVERIFY2(r->WaitFor(QStringLiteral("done")), qPrintable(r->lines.join('\n')));
        QVERIFY(r->process.waitForFinished(kWait));
        QCOMPARE(r->Count(QStringLiteral("failed:")), 0);
        QCOMPARE(r->Line(QStringLiteral("done")),
            QStringLiteral("done recorded=20000 written=20000 recording=1"));
    }
    const QString name = QStringLiteral("history.sqlite");
    QCOMPARE(Scalar(name, QStringLiteral("PRAGMA integrity_check")), QStringLiteral("ok"));
    QCOMPARE(Scalar(name, QStringLiteral("SELECT count(*) FROM frames")), QStringLiteral("40000"));
    QCOMPARE(Scalar(name, QStringLiteral("SELECT count(*) FROM boards")), QStringLiteral("2"));
}

void TestHistory::exportFromTheCommandLine_data()
{
    QTest::addColumn<QString>("program");
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("exitCode");
    // The file's bytes, or a phrase of the message on standard error.
    QTest::addColumn<QByteArray>("expected");

    const QByteArray fixture = ReadFile(QStringLiteral(KIVOTEC_FIXTURES "/history_export.csv"));
    const QStringList range { QStringLiteral("--from"), QStringLiteral("2024-03-31T01:59:58+01:00"),
        QStringLiteral("--to"), QStringLiteral("2024-03-31T03:00:01") };
    QTest::newRow("window, to a file")
        << QStringLiteral(KIVOTEC_APP_BINARY)
        << QStringList { QStringLiteral("--export-csv"), QStringLiteral("out.csv") } + range << 0
        << fixture;
    QTest::newRow("kivotec-serve, to standard output, board and gauges named")
        << QStringLiteral(KIVOTEC_SERVE_BINARY)
        << QStringList { QStringLiteral("--export-csv=-"), QStringLiteral("--board"), kSet,
               QStringLiteral("--gauge"), QStringLiteral("page0_Gbx0_GAUGE0"),
               QStringLiteral("--gauge=page0_Gbx0_GAUGE1"), QStringLiteral("--gauge"),
               QStringLiteral("page0_Gbx0_GAUGE2") }
            + range
        << 0 << fixture;
    // HOME stands for the test's folder; $KIVOTEC_HOME then names one that is not there.
    QTest::newRow("window, working folder by --home")
        << QStringLiteral(KIVOTEC_APP_BINARY)
        << QStringList { QStringLiteral("--home"), QStringLiteral("HOME"),
               QStringLiteral("--export-csv"), QStringLiteral("HOME/out.csv") }
            + range
        << 0 << fixture;
    QTest::newRow("unknown board")
        << QStringLiteral(KIVOTEC_SERVE_BINARY)
        << QStringList { QStringLiteral("--export-csv"), QStringLiteral("out.csv"),
               QStringLiteral("--board"), QStringLiteral("COM7/C000") }
        << 2 << QByteArray("historia nie zna płytki COM7/C000");
    QTest::newRow("no time") << QStringLiteral(KIVOTEC_APP_BINARY)
                             << QStringList { QStringLiteral("--export-csv"),
                                    QStringLiteral("out.csv"), QStringLiteral("--from"),
                                    QStringLiteral("wczoraj") }
                             << 2 << QByteArray("opcja --from wymaga czasu ISO 8601");
}

void TestHistory::exportFromTheCommandLine()
{
    QFETCH(QString, program);
    QFETCH(QStringList, args);
    QFETCH(int, exitCode);
    QFETCH(QByteArray, expected);
    {
        HistoryRecorder recorder(Options());
        RecordAll(recorder, ExportFrames());
        QVERIFY(recorder.Flush());
    }
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("TZ"), QStringLiteral("Europe/Warsaw"));
    env.insert(QStringLiteral("KIVOTEC_HOME"), m_folder->Path());
    if (args.contains(QStringLiteral("HOME"))) {
        args.replaceInStrings(QStringLiteral("HOME"), m_folder->Path());
        env.insert(QStringLiteral("KIVOTEC_HOME"), QStringLiteral("/nonexistent/kivotec"));
        // Started elsewhere: only --home leads it to the history.
        p.setWorkingDirectory(QStringLiteral("/"));
    }
    env.remove(QStringLiteral("DISPLAY"));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("nonexistent"));
    p.setProcessEnvironment(env);
    p.start(program, args);
    QVERIFY(p.waitForFinished(kWait));
    const QByteArray out = p.readAllStandardOutput();
    const QByteArray err = p.readAllStandardError();
    QCOMPARE(p.exitCode(), exitCode);
    if (exitCode != 0) {
        QVERIFY2(err.contains(expected), err.constData());
        QVERIFY(!QFile::exists(QStringLiteral("out.csv")));
        return;
    }
    QCOMPARE(
        args.contains(QStringLiteral("--export-csv=-")) ? out : ReadFile(QStringLiteral("out.csv")),
        expected);
}

// Not KIVOTEC_TEST_GUILESS_MAIN, whose exit status it keeps: the zone is set before Qt starts.
int main(int argc, char* argv[])
{
    // A fixed zone with a change of the clock, whatever the machine's.
    qputenv("TZ", "Europe/Warsaw");
    tzset();
    QCoreApplication app(argc, argv);
    TestHistory tc;
    QTEST_SET_MAIN_SOURCE_PATH
    return testskip::ExitStatus(QTest::qExec(&tc, argc, argv));
}

#include "tst_history.moc"
