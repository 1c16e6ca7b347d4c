// SPDX-License-Identifier: GPL-3.0-or-later
// Settings files replaced whole, and what a write killed half-way leaves: the write runs as a
// process of its own that the kernel kills, or refuses, past a file-size limit; the leftover is
// cleared by RemoveStaleTemporaryFiles and by the start-up of both programs, which leave every
// file that is not theirs alone. Also what the old file's readers rely on: its permissions and a
// symbolic link to it.
#include "platform/file_replace.h"
#include "platform/ini_file.h"
#include "tests/support/work_folder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTest>
#include <csignal>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int kSafetyMs = 60000;
const QByteArray kOld = "[A]\r\nx=1\r\n";

struct Write
{
    QProcess::ExitStatus status = QProcess::NormalExit;
    int exitCode = -1;
    qint64 pid = 0;
    QByteArray error;
};

// ini_write with files limited to 4 KiB: past that the kernel kills it with SIGXFSZ, or, with
// the signal ignored, refuses the write.
Write WriteCutShort(const QString& mode, bool ignoreSignal)
{
    QProcess process;
    process.setProgram(QStringLiteral(KIVOTEC_INI_WRITE));
    process.setArguments({ mode, QStringLiteral("Konfiguracja.ini"), QStringLiteral("65536") });
    process.setChildProcessModifier([ignoreSignal] {
        const rlimit fileSize { 4096, 4096 };
        ::setrlimit(RLIMIT_FSIZE, &fileSize);
        const rlimit noCore { 0, 0 };
        ::setrlimit(RLIMIT_CORE, &noCore);
        if (ignoreSignal)
            ::signal(SIGXFSZ, SIG_IGN);
    });
    Write write;
    process.start();
    if (!process.waitForStarted(kSafetyMs))
        return write;
    write.pid = process.processId();
    if (!process.waitForFinished(kSafetyMs))
        return write;
    write.status = process.exitStatus();
    write.exitCode = process.exitCode();
    write.error = process.readAllStandardError();
    return write;
}

// Whether the working folder's file system has unnamed files (O_TMPFILE): FAT has none, nor
// have some network shares and overlays.
bool UnnamedFilesHere()
{
    const int fd = ::open(".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    ::close(fd);
    return true;
}

QString Leftover(qint64 pid, int number)
{
    return QStringLiteral("Konfiguracja.ini.kivotec-%1-%2.tmp").arg(pid).arg(number);
}

QStringList Entries()
{
    return QDir().entryList(
        QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

// Beside a write's leftover, files that are not ours to remove: a user's backup, a name of the
// shape QSaveFile gives (a user's as well as anybody's), a write of a process that still runs,
// names that only look like ours, and a folder and a link of our naming. Returns them all.
QStringList PutFilesNotOurs(qint64 dead)
{
    const QString ours = QStringLiteral(".kivotec-%1-%2.tmp");
    WriteFile(QStringLiteral("Konfiguracja.ini.backup"), kOld);
    WriteFile(QStringLiteral("Cards.ini.QwErTy"), kOld);
    WriteFile(QStringLiteral("Panels.ini") + ours.arg(::getpid()).arg(1), kOld);
    WriteFile(QStringLiteral("Panels.ini") + ours.arg(dead).arg(2) + QStringLiteral(".bak"), kOld);
    WriteFile(QStringLiteral("kivotec-%1-3.tmp").arg(dead), kOld);
    QDir().mkdir(QStringLiteral("configport.ini") + ours.arg(dead).arg(4));
    QFile::link(QStringLiteral("Konfiguracja.ini.backup"),
        QStringLiteral("Cards.ini") + ours.arg(dead).arg(5));
    return Entries();
}

}

class TestFileReplace : public QObject
{
    Q_OBJECT
private slots:
    void writeCutShort_data();
    void writeCutShort();
    void staleFilesRemoved();
    void startUpRemovesStaleFiles_data();
    void startUpRemovesStaleFiles();
    void replacedFileKeepsWhatReadersRelyOn();
};

void TestFileReplace::writeCutShort_data()
{
    QTest::addColumn<QString>("mode");
    QTest::addColumn<bool>("ignoreSignal");
    QTest::addColumn<QByteArray>("refusal"); // on standard error; none: killed
    QTest::newRow("killed by the kernel half-way") << "ini" << false << QByteArray();
    QTest::newRow("killed half-way without unnamed files") << "named" << false << QByteArray();
    QTest::newRow("refused by the disk")
        << "ini" << true << QByteArray("Unable to write to Konfiguracja.ini\n");
    QTest::newRow("refused by the disk without unnamed files")
        << "named" << true << QByteArray("not written\n");
}

void TestFileReplace::writeCutShort()
{
    QFETCH(QString, mode);
    QFETCH(bool, ignoreSignal);
    QFETCH(QByteArray, refusal);

    WorkFolder dir;
    WriteFile(QStringLiteral("Konfiguracja.ini"), kOld);
    const Write write = WriteCutShort(mode, ignoreSignal);
    QVERIFY(write.pid > 0);
    QStringList entries { QStringLiteral("Konfiguracja.ini") };
    if (refusal.isEmpty()) {
        QCOMPARE(write.status, QProcess::CrashExit);
        QCOMPARE(write.exitCode, SIGXFSZ);
        // What the write had got to when it was killed, under the name of our own.
        if (mode == u"named" || !UnnamedFilesHere()) {
            entries << Leftover(write.pid, 1);
            QCOMPARE(QFileInfo(Leftover(write.pid, 1)).size(), 4096);
        }
    } else {
        QCOMPARE(write.status, QProcess::NormalExit);
        QCOMPARE(write.exitCode, 1);
        QCOMPARE(write.error, refusal);
    }
    QCOMPARE(Entries(), entries);
    QCOMPARE(ReadFile(QStringLiteral("Konfiguracja.ini")), kOld);
}

void TestFileReplace::staleFilesRemoved()
{
    WorkFolder dir;
    WriteFile(QStringLiteral("Konfiguracja.ini"), kOld);
    const Write write = WriteCutShort(QStringLiteral("named"), false);
    QCOMPARE(write.status, QProcess::CrashExit);
    const QStringList others = PutFilesNotOurs(write.pid);
    QVERIFY(others.contains(Leftover(write.pid, 1)));

    QCOMPARE(RemoveStaleTemporaryFiles(dir.Path()), QStringList { Leftover(write.pid, 1) });
    QStringList kept = others;
    kept.removeOne(Leftover(write.pid, 1));
    QCOMPARE(Entries(), kept);
    QCOMPARE(ReadFile(QStringLiteral("Konfiguracja.ini")), kOld);
}

void TestFileReplace::startUpRemovesStaleFiles_data()
{
    QTest::addColumn<QString>("program");
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QByteArray>("says"); // on standard error, %1 the leftover's name

    // Without an XMPP account it stops after its start-up.
    QTest::newRow("kivotec-serve")
        << QStringLiteral(KIVOTEC_SERVE_BINARY) << QStringList { QStringLiteral("--home"), "." }
        << 2 << QByteArray("info: usunięto %1, pozostałość przerwanego zapisu ustawień\n");
    QTest::newRow("the window") << QStringLiteral(KIVOTEC_APP_BINARY)
                                << QStringList { QStringLiteral("--home"), "." } << 0
                                << QByteArray();
}

void TestFileReplace::startUpRemovesStaleFiles()
{
    QFETCH(QString, program);
    QFETCH(QStringList, args);
    QFETCH(int, exitCode);
    QFETCH(QByteArray, says);

    WorkFolder dir;
    WriteFile(QStringLiteral("Konfiguracja.ini"), kOld);
    const Write write = WriteCutShort(QStringLiteral("named"), false);
    QCOMPARE(write.status, QProcess::CrashExit);
    const QStringList others = PutFilesNotOurs(write.pid);

    QProcess started;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("KIVOTEC_REPORT_STARTUP"), QStringLiteral("2"));
    started.setProcessEnvironment(env);
    started.start(program, args);
    QVERIFY(started.waitForFinished(kSafetyMs));
    QCOMPARE(started.exitStatus(), QProcess::NormalExit);
    QCOMPARE(started.exitCode(), exitCode);
    if (!says.isEmpty()) {
        const QByteArray error = started.readAllStandardError();
        const QByteArray line = QString::fromUtf8(says).arg(Leftover(write.pid, 1)).toUtf8();
        QVERIFY2(error.contains(line), error.constData());
    }
    QStringList kept = others;
    kept.removeOne(Leftover(write.pid, 1));
    QCOMPARE(Entries(), kept);
}

void TestFileReplace::replacedFileKeepsWhatReadersRelyOn()
{
    WorkFolder dir;
    QDir().mkdir(QStringLiteral("real"));
    WriteFile(QStringLiteral("real/Konfiguracja.ini"), kOld);
    QVERIFY(QFile::setPermissions(QStringLiteral("real/Konfiguracja.ini"),
        QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup));
    QVERIFY(
        QFile::link(QStringLiteral("real/Konfiguracja.ini"), QStringLiteral("Konfiguracja.ini")));

    IniFile(QStringLiteral("Konfiguracja.ini")).WriteString("A", "x", "2");

    QVERIFY(QFileInfo(QStringLiteral("Konfiguracja.ini")).isSymLink());
    QCOMPARE(ReadFile(QStringLiteral("real/Konfiguracja.ini")), QByteArray("[A]\r\nx=2\r\n"));
    struct stat info;
    QCOMPARE(::stat("real/Konfiguracja.ini", &info), 0);
    QCOMPARE(info.st_mode & 07777, mode_t(0640));
    QCOMPARE(QDir(QStringLiteral("real")).entryList(QDir::Files | QDir::Hidden),
        QStringList { QStringLiteral("Konfiguracja.ini") });
}

QTEST_GUILESS_MAIN(TestFileReplace)
#include "tst_file_replace.moc"
