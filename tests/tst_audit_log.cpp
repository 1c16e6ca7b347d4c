// SPDX-License-Identifier: GPL-3.0-or-later
// audit.log: whole lines and rotation, a line the file cannot take (named in full, whole or not
// at all on a real full disk, a tmpfs of two pages mounted for the test), and the count of lost
// lines at the next line written.
#include "server/audit_log.h"
#include "tests/support/skip_status.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

namespace {

const QDateTime kWhen(QDate(2026, 12, 31), QTime(12, 0, 5), Qt::UTC);
const QString kBob = QStringLiteral("bob@localhost/phone");

QByteArray Read(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(none)");
}

}

class TestAuditLog : public QObject
{
    Q_OBJECT
private slots:
    void rotatesWholeLines();
    void escapesWhatCouldBreakTheLine_data();
    void escapesWhatCouldBreakTheLine();
    void halfLineLeftBeforeIsCutBack();
    void unwritableFileNamesTheRecord();
    void fullDiskLeavesWholeLines();
};

// Whole lines; a full file moves to .1 and the oldest one kept falls off.
void TestAuditLog::rotatesWholeLines()
{
    QTemporaryDir dir;
    const QString name = dir.filePath(QStringLiteral("audit.log"));
    // 57 bytes a line: two fit in 120, the third starts a new file.
    AuditLog log(name, 120, 2);
    for (int i = 0; i < 7; ++i)
        QVERIFY(log.Write(kBob, QStringLiteral("at+port%1=1").arg(i), QStringLiteral("done"), kWhen)
                    .written);
    // A body's line breaks cannot start lines of their own.
    QVERIFY(
        log.Write(kBob, QStringLiteral("a\nb\r\nc"), QStringLiteral("no-reply"), kWhen).written);
    QCOMPARE(Read(name),
        QByteArray("2026-12-31T12:00:05Z bob@localhost/phone done at+port6=1\n"
                   "2026-12-31T12:00:05Z bob@localhost/phone no-reply a\\nb\\r\\nc\n"));
    QCOMPARE(Read(name + QStringLiteral(".1")),
        QByteArray("2026-12-31T12:00:05Z bob@localhost/phone done at+port4=1\n"
                   "2026-12-31T12:00:05Z bob@localhost/phone done at+port5=1\n"));
    QCOMPARE(Read(name + QStringLiteral(".2")).left(56),
        QByteArray("2026-12-31T12:00:05Z bob@localhost/phone done at+port2=1"));
    QCOMPARE(Read(name + QStringLiteral(".3")), QByteArray("(none)"));
}

void TestAuditLog::escapesWhatCouldBreakTheLine_data()
{
    QTest::addColumn<QString>("jid");
    QTest::addColumn<QString>("command");
    QTest::addColumn<QByteArray>("line");
    QTest::newRow("plain") << kBob << QStringLiteral("at+port3=1")
                           << QByteArray(
                                  "2026-12-31T12:00:05Z bob@localhost/phone refused at+port3=1\n");
    QTest::newRow("blanks stay in the command")
        << kBob << QStringLiteral("hej at+port3=1")
        << QByteArray("2026-12-31T12:00:05Z bob@localhost/phone refused hej at+port3=1\n");
    QTest::newRow("line breaks, tab, backslash")
        << kBob << QStringLiteral("a\r\nb\tc\\d")
        << QByteArray("2026-12-31T12:00:05Z bob@localhost/phone refused a\\r\\nb\\tc\\\\d\n");
    QTest::newRow("delete, next line, line separator")
        << kBob << QStringLiteral("at+state?\x7f\u0085\u2028")
        << QByteArray(
               "2026-12-31T12:00:05Z bob@localhost/phone refused at+state?\\x7F\\x85\\u2028\n");
    QTest::newRow("a blank in the JID")
        << QStringLiteral("bob@localhost/my phone") << QStringLiteral("at+state?x")
        << QByteArray("2026-12-31T12:00:05Z "
                      "bob@localhost/my\\x20phone refused at+state?x\n");
}

void TestAuditLog::escapesWhatCouldBreakTheLine()
{
    QFETCH(QString, jid);
    QFETCH(QString, command);
    QFETCH(QByteArray, line);
    QTemporaryDir dir;
    const QString name = dir.filePath(QStringLiteral("audit.log"));
    AuditLog log(name);
    QVERIFY(log.Write(jid, command, QStringLiteral("refused"), kWhen).written);
    QCOMPARE(Read(name), line);
}

// A crash in the middle of a write, or an older version on a full disk, left half a line: the
// next record is not glued to it.
void TestAuditLog::halfLineLeftBeforeIsCutBack()
{
    QTemporaryDir dir;
    const QString name = dir.filePath(QStringLiteral("audit.log"));
    QFile file(name);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("2026-12-31T12:00:00Z bob@localhost/phone done at+port1=1\n"
               "2026-12-31T12:00:01Z bob@loc");
    file.close();
    AuditLog log(name);
    QVERIFY(log.Write(kBob, QStringLiteral("at+port2=1"), QStringLiteral("done"), kWhen).written);
    QCOMPARE(Read(name),
        QByteArray("2026-12-31T12:00:00Z bob@localhost/phone done at+port1=1\n"
                   "2026-12-31T12:00:05Z bob@localhost/phone done at+port2=1\n"));
}

// A folder where the file should be: no system lets it be appended to, not even for root.
void TestAuditLog::unwritableFileNamesTheRecord()
{
    QTemporaryDir dir;
    const QString name = dir.filePath(QStringLiteral("audit.log"));
    QVERIFY(QDir().mkdir(name));
    AuditLog log(name);
    const AuditWrite first
        = log.Write(kBob, QStringLiteral("at+port3=1"), QStringLiteral("done"), kWhen);
    QVERIFY(!first.written);
    QCOMPARE(first.file, name);
    QVERIFY2(!first.error.isEmpty(), qPrintable(first.error));
    QCOMPARE(
        first.record, QStringLiteral("2026-12-31T12:00:05Z bob@localhost/phone done at+port3=1"));
    QVERIFY(
        !log.Write(kBob, QStringLiteral("at+port3=0"), QStringLiteral("no-reply"), kWhen).written);

    // Writable again: the next line says how many went missing, in the file and in the result.
    QVERIFY(QDir().rmdir(name));
    const AuditWrite back
        = log.Write(kBob, QStringLiteral("at+port4=1"), QStringLiteral("done"), kWhen);
    QVERIFY(back.written);
    QCOMPARE(back.lostBefore, 2);
    QCOMPARE(Read(name),
        QByteArray("2026-12-31T12:00:05Z - lost 2\n"
                   "2026-12-31T12:00:05Z bob@localhost/phone done at+port4=1\n"));
    QCOMPARE(
        log.Write(kBob, QStringLiteral("at+port4=0"), QStringLiteral("done"), kWhen).lostBefore, 0);
}

// A tmpfs of two pages, one taken by a filler: the audit file fills the other, and the line that
// crosses into a third page meets ENOSPC after part of it went in.
void TestAuditLog::fullDiskLeavesWholeLines()
{
    QTemporaryDir dir;
    const QString mountPoint = dir.filePath(QStringLiteral("disk"));
    QVERIFY(QDir().mkdir(mountPoint));
    QProcess mount;
    mount.start(QStringLiteral("mount"),
        { QStringLiteral("-t"), QStringLiteral("tmpfs"), QStringLiteral("-o"),
            QStringLiteral("size=8k"), QStringLiteral("kivotec-test"), mountPoint });
    if (!mount.waitForFinished(30000) || mount.exitCode() != 0)
        KIVOTEC_SKIP("A tmpfs cannot be mounted here (needs root, as in CI)");
    const auto unmount = qScopeGuard(
        [&mountPoint] { QProcess::execute(QStringLiteral("umount"), { mountPoint }); });
    const QString filler = mountPoint + QStringLiteral("/filler");
    QFile fill(filler);
    QVERIFY(fill.open(QIODevice::WriteOnly));
    QCOMPARE(fill.write(QByteArray(4096, 'f')), 4096);
    fill.close();
    QCOMPARE(fill.error(), QFileDevice::NoError);

    const QString name = mountPoint + QStringLiteral("/audit.log");
    AuditLog log(name);
    // 57 bytes a line: 71 of them are 4,047 bytes, the 72nd crosses the page.
    int written = 0;
    AuditWrite result;
    while (written < 200) {
        result = log.Write(
            kBob, QStringLiteral("at+port%1=1").arg(written % 8), QStringLiteral("done"), kWhen);
        if (!result.written)
            break;
        ++written;
    }
    QCOMPARE(written, 71);
    QCOMPARE(result.error, QStringLiteral("No space left on device"));
    QCOMPARE(
        result.record, QStringLiteral("2026-12-31T12:00:05Z bob@localhost/phone done at+port7=1"));
    const QByteArray kept = Read(name);
    QCOMPARE(kept.size(), 71 * 57);
    const QList<QByteArray> lines = kept.split('\n');
    QCOMPARE(lines.size(), 72);
    QCOMPARE(lines.last(), QByteArray());
    const QRegularExpression whole(
        QStringLiteral("^2026-12-31T12:00:05Z bob@localhost/phone done at\\+port\\d=1$"));
    for (qsizetype i = 0; i + 1 < lines.size(); ++i)
        QVERIFY2(whole.match(QString::fromUtf8(lines[i])).hasMatch(), lines[i].constData());

    QVERIFY(QFile::remove(filler));
    const AuditWrite back
        = log.Write(kBob, QStringLiteral("at+port7=0"), QStringLiteral("done"), kWhen);
    QVERIFY(back.written);
    QCOMPARE(back.lostBefore, 1);
    QVERIFY(Read(name).endsWith("\n2026-12-31T12:00:05Z - lost 1\n"
                                "2026-12-31T12:00:05Z bob@localhost/phone done at+port7=0\n"));
}

KIVOTEC_TEST_GUILESS_MAIN(TestAuditLog)
#include "tst_audit_log.moc"
