// SPDX-License-Identifier: GPL-3.0-or-later
// The chart command from the board's answer to the chart window: the title and command of a
// press, the conversion of the answer, the generator's argument list as a recording program in
// its place receives it, a log too long for one argument, the generator's failures, its output
// and what it leaves running, the real php with our chart.php, and the chart window with the
// images it cannot show and the memory a shown one holds.
#include "charts/chart_command.h"
#include "charts/chart_generator.h"
#include "charts/tfrchart.h"
#include "dashboard/chart_press.h"
#include "dashboard/records.h"
#include "history/history_recorder.h"
#include "platform/widgets/message_box.h"
#include "tests/support/chart_fixture.h"
#include "tests/support/process_memory.h"
#include "tests/support/work_folder.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QScopeGuard>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <poll.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

const QString kCaption = QStringLiteral("Błąd generowania wykresu");
const QString kTwoLogs
    = QStringLiteral("Wykres zostanie wygenerowany po odebraniu minimum dwóch logów.");

struct FakeHost : ChartHost
{
    bool answered = true;
    QString reply;
    QStringList events;
    bool busyWhileAsked = false;
    HistoryRecorder* history = nullptr;

    HistoryRecorder* ChartHistory() const override { return history; }
    void StopPolling() override { events << QStringLiteral("stop"); }
    void StartPolling() override { events << QStringLiteral("start"); }
    bool LogRequest(const QString& command, QString& r, bool&) override
    {
        events << QStringLiteral("request ") + command;
        const QCursor* cursor = QApplication::overrideCursor();
        busyWhileAsked = cursor && cursor->shape() == Qt::WaitCursor;
        r = reply;
        return answered;
    }
};

// A press on a real chart window that shows itself and is closed at once, its boxes recorded.
struct Press
{
    MessageBoxRecorder boxes;
    TFrChart window;
    ChartWindowWatch watch { window };
    FakeHost host;

    explicit Press(const QString& reply) { host.reply = reply; }
    void Run(const QString& command = QStringLiteral("at+log1h?"))
    {
        RunChartCommand({ QStringLiteral("T"), command }, host, window);
    }
};

// A stand-in for the interpreter at charts/php/php: a shell script with the given body.
void WriteProgram(const QByteArray& body, bool executable = true)
{
    QDir().mkpath(QStringLiteral("charts/php"));
    WriteFile(QStringLiteral("charts/php/php"), "#!/bin/sh\n" + body + "\n");
    QFile::setPermissions(QStringLiteral("charts/php/php"),
        executable ? QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner
                   : QFile::ReadOwner | QFile::WriteOwner);
}

// Records its arguments NUL-separated, notes an image left from before, and draws a picture.
const QByteArray kRecorder = "[ -e charts/chart.jpg ] && echo seen > old-chart\n"
                             "for a in \"$@\"; do printf '%s\\0' \"$a\"; done > args.bin\n"
                             "cp picture.jpg charts/chart.jpg";

QStringList RecordedArguments()
{
    QByteArray bytes = ReadFile(QStringLiteral("args.bin"));
    if (bytes.isEmpty())
        return {};
    bytes.chop(1);
    QStringList args;
    for (const QByteArray& a : bytes.split('\0'))
        args << QString::fromUtf8(a);
    return args;
}

void PrepareFolder()
{
    QDir().mkpath(QStringLiteral("charts"));
    WriteFile(QStringLiteral("charts/chart.php"), "<?php // never run here\n");
    QImage picture(954, 331, QImage::Format_RGB32);
    picture.fill(Qt::darkCyan);
    QVERIFY(picture.save(QStringLiteral("picture.jpg")));
    // What an earlier press left; the generator must not find it.
    QVERIFY(picture.save(QStringLiteral("charts/chart.jpg")));
}

// A log answer of a header, n lines "value 1" and the status line.
QString LogReply(qsizetype n, const std::function<QString(qsizetype)>& value)
{
    QString reply = QStringLiteral("LOG\n");
    for (qsizetype i = 0; i < n; ++i)
        reply += value(i) + QStringLiteral(" 1\n");
    return reply + QStringLiteral("OK\n");
}

QString Numbered(qsizetype i) { return QStringLiteral("%1").arg(i, 5, 10, QLatin1Char('0')); }

// The entries "NNNNN,1" from 0 to n - 1, but for the one left out.
QString NumberedData(qsizetype n, qsizetype without = -1)
{
    QStringList entries;
    for (qsizetype i = 0; i < n; ++i) {
        if (i != without)
            entries << Numbered(i) + QStringLiteral(",1");
    }
    return entries.join(u';');
}

QString ThinnedNote(qsizetype kept, qsizetype entries)
{
    return QStringLiteral("Wykres pokazuje %1 z %2 wpisów dziennika, wybranych równomiernie: "
                          "cały dziennik nie mieści się w argumencie generatora.")
        .arg(kept)
        .arg(entries);
}

// Whether the process ends within the safety time: its pidfd becomes readable when it does.
bool Ends(pid_t pid, int safetyMs)
{
    // Through syscall: glibc 2.36's header declares pidfd_open without C linkage.
    const int fd = int(::syscall(SYS_pidfd_open, pid, 0));
    if (fd < 0)
        return errno == ESRCH;
    pollfd p { fd, POLLIN, 0 };
    const int ready = ::poll(&p, 1, safetyMs);
    ::close(fd);
    return ready == 1;
}

class PaintCounter : public QWidget
{
public:
    int paints = 0;

protected:
    void paintEvent(QPaintEvent*) override { ++paints; }
};

// A PNG header of 30000 x 30000 RGB pixels with a token of image data: Qt reads its size
// without decoding anything. Chunk checksums from zlib.crc32.
const QByteArray kHugePng = QByteArray(
    "\x89\x50\x4E\x47\x0D\x0A\x1A\x0A\x00\x00\x00\x0D\x49\x48\x44\x52\x00\x00\x75\x30\x00\x00"
    "\x75\x30\x08\x02\x00\x00\x00\xE9\x45\x6F\xED\x00\x00\x00\x0B\x49\x44\x41\x54\x78\x9C\x63"
    "\x60\x40\x05\x00\x00\x10\x00\x01\x39\xBD\x8F\x65\x00\x00\x00\x00\x49\x45\x4E\x44\xAE\x42"
    "\x60\x82",
    68);

constexpr int kSafetyMs = 20000;
const QString kLog = QStringLiteral("H\n1 1\n2 2\nOK\n");

}

class TestChartCommand : public QObject
{
    Q_OBJECT
private slots:
    void title_data();
    void title();
    void commandChoice_data();
    void commandChoice();
    void conversion_data();
    void conversion();
    void longLogFitsOneArgument_data();
    void longLogFitsOneArgument();
    void fitChartData_data();
    void fitChartData();
    void argumentLimitIsTheSystems();
    void generatorFailure_data();
    void generatorFailure();
    void generatorOutputKeptToItsHead_data();
    void generatorOutputKeptToItsHead();
    void generatorEndsWithWhatItStarted_data();
    void generatorEndsWithWhatItStarted();
    void windowServedWhileGeneratorRuns();
    void programFound();
    void realPhpDrawsTheAskedChart();
    void chartWindow();
    void chartThatCannotBeShown_data();
    void chartThatCannotBeShown();
    void largeChartFreedWhenClosed();
    void localHistoryWhenNoLog_data();
    void localHistoryWhenNoLog();
};

void TestChartCommand::title_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("subname");
    QTest::addColumn<QString>("hint");
    QTest::addColumn<QString>("title");
    QTest::newRow("with second name, one hour")
        << QStringLiteral("Temperatura") << QStringLiteral("Salon")
        << QStringLiteral("Wykres z 1 godz.")
        << QStringLiteral("Temperatura / Salon - Wykres z 1 godz.");
    QTest::newRow("no second name, twelve hours")
        << QStringLiteral("Ciśnienie") << QString() << QStringLiteral("Wykres z 12 godz.")
        << QStringLiteral("Ciśnienie - Wykres z 12 godz.");
}

void TestChartCommand::title()
{
    QFETCH(QString, name);
    QFETCH(QString, subname);
    QFETCH(QString, hint);
    QFETCH(QString, title);
    TPanelProp p;
    p.gaugeName = name;
    p.subname = subname;
    QCOMPARE(ChartTitle(p, hint), title);
}

void TestChartCommand::commandChoice_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("command");
    QTest::newRow("one hour") << QStringLiteral("btn1hchart3") << QStringLiteral("at+log1h?");
    QTest::newRow("twelve hours") << QStringLiteral("btn12hchart0") << QStringLiteral("at+log12h?");
    QTest::newRow("neither") << QStringLiteral("btnchart0") << QString();
}

void TestChartCommand::commandChoice()
{
    QFETCH(QString, button);
    QFETCH(QString, command);
    TPanelProp p;
    p.cmd1hChart = QStringLiteral("at+log1h?");
    p.cmd12hChart = QStringLiteral("at+log12h?");
    QCOMPARE(ChartCommandFor(button, p), command);
}

void TestChartCommand::conversion_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<bool>("answered");
    QTest::addColumn<QString>("reply"); // as the log request returns it, status line included
    QTest::addColumn<QString>("box"); // the one box or message; none: the generator runs
    QTest::addColumn<QString>("argument");
    QTest::addColumn<QString>("data");

    const QString cmd = QStringLiteral("at+log1h?");
    QTest::newRow("agent answer ending in a line feed")
        << cmd << true << QStringLiteral("LOG 2\n12:00 21.5\n12:05 21.6\n\nOK") << QString() << cmd
        << QStringLiteral("12:00,21.5;12:05,21.6");
    // The status line never becomes an entry "OK,".
    QTest::newRow("agent answer without the final line feed")
        << cmd << true << QStringLiteral("LOG 2\n12:00 21.5\n12:05 21.6\nOK") << QString() << cmd
        << QStringLiteral("12:00,21.5;12:05,21.6");
    QTest::newRow("agent answer of two lines")
        << cmd << true << QStringLiteral("LOG 1\n12:00 21.5\n\nOK") << kTwoLogs << QString()
        << QString();
    QTest::newRow("serial CR LF lines, status line last")
        << cmd << true << QStringLiteral("LOG 2\r\n12:00 21.5\r\n12:05 21.6\r\nOK\r\n") << QString()
        << cmd << QStringLiteral("12:00,21.5;12:05,21.6");
    QTest::newRow("two blanks and a third piece")
        << cmd << true << QStringLiteral("LOG 2\r\n12:00  21.5\r\n \t12:05 21.6 x\r\nOK\r\n")
        << QString() << cmd << QStringLiteral("12:00,;12:05,21.6");
    QTest::newRow("a line without blank")
        << cmd << true << QStringLiteral("H\r\n12:00\r\n12:05 2\r\nOK\r\n") << QString() << cmd
        << QStringLiteral("12:00,;12:05,2");
    QTest::newRow("only lines before the first empty one count")
        << cmd << true << QStringLiteral("H\n1 1\n2 2\n\n3 3\nOK\n") << QString() << cmd
        << QStringLiteral("1,1;2,2");
    QTest::newRow("shell characters stay in one argument")
        << cmd << true << QStringLiteral("H\r\na&b |x\r\n\"c\";$(rm) `d`\r\nOK\r\n") << QString()
        << cmd << QStringLiteral("a&b,|x;\"c\";$(rm),`d`");
    QTest::newRow("command argument after the first equals sign")
        << QStringLiteral("at+log1h=Temperatura salon=1") << true
        << QStringLiteral("H\n1 1\n2 2\nOK\n") << QString() << QStringLiteral("Temperatura salon=1")
        << QStringLiteral("1,1;2,2");
    QTest::newRow("n/a") << cmd << true << QStringLiteral("n/a\nOK")
                         << QStringLiteral("Wykres niedostępny") << QString() << QString();
    QTest::newRow("empty agent answer")
        << cmd << true << QStringLiteral("\nOK") << QStringLiteral("Wykres niedostępny")
        << QString() << QString();
    QTest::newRow("serial status line only")
        << cmd << true << QStringLiteral("OK\r\n") << QStringLiteral("Wykres niedostępny")
        << QString() << QString();
    QTest::newRow("no answer") << cmd << false << QString()
                               << QStringLiteral("Brak odpowiedzi dla komendy: \"at+log1h?\"")
                               << QString() << QString();
    QTest::newRow("no answer to an empty command")
        << QString() << false << QString() << QStringLiteral("Brak odpowiedzi dla komendy: \"\"")
        << QString() << QString();
}

void TestChartCommand::conversion()
{
    QFETCH(QString, command);
    QFETCH(bool, answered);
    QFETCH(QString, reply);
    QFETCH(QString, box);
    QFETCH(QString, argument);
    QFETCH(QString, data);

    WorkFolder dir;
    PrepareFolder();
    WriteProgram(kRecorder);
    MessageBoxRecorder boxes;
    TFrChart window;
    ChartWindowWatch watch(window);
    FakeHost host;
    host.answered = answered;
    host.reply = reply;

    RunChartCommand({ QStringLiteral("Temperatura - Wykres z 1 godz."), command }, host, window);

    QCOMPARE(host.events,
        QStringList({ QStringLiteral("stop"), QStringLiteral("request ") + command,
            QStringLiteral("start") }));
    QVERIFY(host.busyWhileAsked);
    QVERIFY(!QApplication::overrideCursor());
    if (!box.isEmpty()) {
        QCOMPARE(boxes.Texts(), QStringList { box });
        const MessageBoxRecord& r = boxes.Records().first();
        if (box == kTwoLogs) {
            QCOMPARE(r.kind, MbKind::ShowMessage);
        } else {
            QCOMPARE(r.caption, kCaption);
            QCOMPARE(r.icon, MbIcon::Warning);
        }
        QVERIFY(!QFile::exists(QStringLiteral("args.bin")));
        QCOMPARE(watch.shown, 0);
        return;
    }
    QCOMPARE(boxes.Texts(), QStringList());
    QCOMPARE(RecordedArguments(),
        QStringList({ dir.Path() + QStringLiteral("/charts/chart.php"), QStringLiteral("954"),
            QStringLiteral("331"), argument, data }));
    QVERIFY2(!QFile::exists(QStringLiteral("old-chart")), "the old chart was still there");
    QCOMPARE(watch.shown, 1);
    QCOMPARE(watch.title, QStringLiteral("Temperatura - Wykres z 1 godz."));
    QVERIFY(watch.imageVisible);
    QCOMPARE(watch.imageSize, QSize(954, 331));
}

void TestChartCommand::longLogFitsOneArgument_data()
{
    QTest::addColumn<QString>("reply");
    QTest::addColumn<QString>("data");
    QTest::addColumn<QString>("note");

    // Each entry "NNNNN,1" is 7 bytes and a ";" between two: 16384 entries are 131071 bytes,
    // the longest argument Linux takes.
    QTest::newRow("as long as one argument may be")
        << LogReply(16384, Numbered) << NumberedData(16384) << QString();
    // 16384 of 16385 picked evenly: pick j is entry round(j * 16384 / 16383), which is j below
    // the middle and j + 1 from it on, so only entry 8192 goes.
    QTest::newRow("one entry more: the middle one left out")
        << LogReply(16385, Numbered) << NumberedData(16385, 8192) << ThinnedNote(16384, 16385);
    // "ąąąąą,1" is 7 characters but 12 bytes: 13 k - 1 <= 131071 keeps k = 10082 of them.
    const QString polish = QStringLiteral("ąąąąą");
    QTest::newRow("Polish letters count as the two bytes they take")
        << LogReply(12000, [&](qsizetype) { return polish; })
        << QStringList(10082, polish + QStringLiteral(",1")).join(u';')
        << ThinnedNote(10082, 12000);
}

void TestChartCommand::longLogFitsOneArgument()
{
    QFETCH(QString, reply);
    QFETCH(QString, data);
    QFETCH(QString, note);

    WorkFolder dir;
    PrepareFolder();
    WriteProgram(kRecorder);
    Press press(reply);
    press.Run(QStringLiteral("at+log12h=temperatura"));

    QCOMPARE(press.boxes.Texts(), QStringList());
    const QStringList args = RecordedArguments();
    QCOMPARE(args.size(), 5);
    QCOMPARE(args.at(3), QStringLiteral("temperatura"));
    QCOMPARE(args.at(4).size(), data.size());
    QVERIFY(args.at(4) == data);
    QCOMPARE(press.watch.shown, 1);
    QVERIFY(press.watch.imageVisible);
    QCOMPARE(press.watch.thinned, note);
}

void TestChartCommand::fitChartData_data()
{
    QTest::addColumn<QString>("data");
    QTest::addColumn<int>("maxBytes");
    QTest::addColumn<QString>("fitted");
    QTest::addColumn<int>("entries");
    QTest::addColumn<int>("kept");

    QTest::newRow("fits whole") << "1,a;2,b;3,c" << 11 << "1,a;2,b;3,c" << 3 << 3;
    // Five entries of 3 bytes: k of them take 4 k - 1 bytes, so 3 fit: entries 0, 2 and 4.
    QTest::newRow("thinned evenly, first and last kept")
        << "1,a;2,b;3,c;4,d;5,e" << 11 << "1,a;3,c;5,e" << 5 << 3;
    QTest::newRow("no data") << "" << 11 << "" << 0 << 0;
    QTest::newRow("two entries and room for the newest only")
        << "aaaaaaaa,1;b,2" << 4 << "b,2" << 2 << 1;
    QTest::newRow("one entry too long for any room") << "aaaaaaaa,1" << 4 << "" << 1 << 0;
}

void TestChartCommand::fitChartData()
{
    QFETCH(QString, data);
    QFETCH(int, maxBytes);
    QFETCH(QString, fitted);
    QFETCH(int, entries);
    QFETCH(int, kept);

    const ChartDataFit fit = FitChartData(data, maxBytes);
    QCOMPARE(fit.data, fitted);
    QCOMPARE(fit.entries, entries);
    QCOMPARE(fit.kept, kept);
}

void TestChartCommand::argumentLimitIsTheSystems()
{
    WorkFolder dir;
    PrepareFolder();
    WriteProgram("exit 0");
    const QString program = QDir::current().absoluteFilePath(QStringLiteral("charts/php/php"));
    const auto run = [&](qsizetype bytes) {
        return RunChartGenerator(program,
            ChartArguments(ChartScript(QDir::currentPath()), 954, 331, QStringLiteral("a"),
                QString(bytes, u'x')));
    };
    QCOMPARE(run(kMaxGeneratorArgumentBytes), QString());
    // With 4 KiB pages the bound is the system's own; larger pages allow more.
    if (::sysconf(_SC_PAGESIZE) == 4096) {
        const QString failure = run(kMaxGeneratorArgumentBytes + 1);
        QVERIFY2(failure.startsWith(QStringLiteral("Nie można uruchomić generatora wykresu"))
                && failure.contains(QString::fromLocal8Bit(::strerror(E2BIG))),
            qPrintable(failure));
    }
}

void TestChartCommand::generatorFailure_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<bool>("executable");
    QTest::addColumn<QString>("text");

    QTest::newRow("exit status") << QByteArray("echo 'PHP Fatal error: no GD' >&2\n"
                                               "echo second >&2\nexit 3")
                                 << true
                                 << QStringLiteral("Generator wykresu zakończył pracę z kodem 3: "
                                                   "PHP Fatal error: no GD");
    QTest::newRow("failure told on standard output")
        << QByteArray("echo 'Could not open input file: x.php'\nexit 1") << true
        << QStringLiteral("Generator wykresu zakończył pracę z kodem 1: "
                          "Could not open input file: x.php");
    QTest::newRow("killed") << QByteArray("kill -9 $$") << true
                            << QStringLiteral("Generator wykresu przerwał pracę awaryjnie.");
    QTest::newRow("cannot be started") << QByteArray("exit 0") << false
                                       << QStringLiteral("Nie można uruchomić generatora wykresu");
}

void TestChartCommand::generatorFailure()
{
    QFETCH(QByteArray, body);
    QFETCH(bool, executable);
    QFETCH(QString, text);

    WorkFolder dir;
    PrepareFolder();
    WriteProgram(body, executable);
    Press press(kLog);
    press.Run();

    const QList<MessageBoxRecord>& boxes = press.boxes.Records();
    QCOMPARE(boxes.size(), 1);
    QVERIFY2(boxes.first().text.startsWith(text), qPrintable(boxes.first().text));
    QCOMPARE(boxes.first().caption, kCaption);
    QCOMPARE(boxes.first().icon, MbIcon::Warning);
    QCOMPARE(press.watch.shown, 0);
    QVERIFY(!QFile::exists(QStringLiteral("charts/chart.jpg")));
    QCOMPARE(press.host.events.last(), QStringLiteral("start"));
}

void TestChartCommand::generatorOutputKeptToItsHead_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("box"); // none: the chart is shown

    const QString code = QStringLiteral("Generator wykresu zakończył pracę z kodem ");
    const QString cut = QStringLiteral("…");
    QTest::newRow("100 MB on one line to its error output, failing")
        << QByteArray("head -c 100000000 /dev/zero | tr '\\0' x >&2\nexit 3")
        << code + QStringLiteral("3: ") + QString(400, u'x') + cut;
    QTest::newRow("a first line, then 100 MB of lines, failing")
        << QByteArray("echo 'PHP Fatal error: no GD' >&2\n"
                      "yes 'PHP Warning: again' | head -c 100000000 >&2\nexit 255")
        << code + QStringLiteral("255: PHP Fatal error: no GD");
    QTest::newRow("100 MB of lines to its error output, succeeding") << QByteArray(
        "yes 'PHP Deprecated: old call' | head -c 100000000 >&2\n"
        "cp picture.jpg charts/chart.jpg") << QString();
    QTest::newRow("100 MB to its standard output, failing")
        << QByteArray("head -c 100000000 /dev/zero | tr '\\0' y\nexit 1")
        << code + QStringLiteral("1: ") + QString(400, u'y') + cut;
}

void TestChartCommand::generatorOutputKeptToItsHead()
{
    QFETCH(QByteArray, body);
    QFETCH(QString, box);

    WorkFolder dir;
    PrepareFolder();
    WriteProgram(body);
    Press press(kLog);

    QVERIFY(ResetPeakResident());
    const long before = ResidentKiB();
    press.Run();
    const long grown = PeakResidentKiB() - before;

    if (box.isEmpty()) {
        QCOMPARE(press.boxes.Texts(), QStringList());
        QCOMPARE(press.watch.shown, 1);
    } else {
        QCOMPARE(press.boxes.Texts(), QStringList { box });
        QCOMPARE(press.watch.shown, 0);
    }
    // The 100 MB held at once would be over three times this.
    if (kMemoryFiguresMeaningful)
        QVERIFY2(grown < 32 * 1024, qPrintable(QStringLiteral("grew %1 KiB").arg(grown)));
}

void TestChartCommand::generatorEndsWithWhatItStarted_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<int>("limitMs");
    QTest::addColumn<QString>("failure");

    // The child is started first thing; the limit leaves a loaded machine ample time for that.
    QTest::newRow("stopped at its time-out")
        << QByteArray("sleep 300 &\necho $! > child.pid\nsleep 300") << 5000
        << QStringLiteral("Generator wykresu nie zakończył pracy w ciągu 5 s i został "
                          "zatrzymany.");
    QTest::newRow("done, a child left running")
        << QByteArray("sleep 300 &\necho $! > child.pid\ncp picture.jpg charts/chart.jpg")
        << kChartGeneratorLimitMs << QString();
    QTest::newRow("failed, a child left running")
        << QByteArray("sleep 300 &\necho $! > child.pid\nexit 2") << kChartGeneratorLimitMs
        << QStringLiteral("Generator wykresu zakończył pracę z kodem 2.");
}

void TestChartCommand::generatorEndsWithWhatItStarted()
{
    QFETCH(QByteArray, body);
    QFETCH(int, limitMs);
    QFETCH(QString, failure);

    WorkFolder dir;
    PrepareFolder();
    WriteProgram(body);
    QElapsedTimer timer;
    timer.start();
    const QString result = RunChartGenerator(QDir::current().absoluteFilePath("charts/php/php"),
        ChartArguments(ChartScript(QDir::currentPath()), 954, 331, "a", "1,1"), limitMs);
    QCOMPARE(result, failure);
    QVERIFY2(timer.elapsed() < 300000, "the generator was waited for to its end");

    bool ok = false;
    const pid_t child = ReadFile(QStringLiteral("child.pid")).trimmed().toInt(&ok);
    QVERIFY2(ok && child > 1, "the generator did not say which child it started");
    const auto leftOver = qScopeGuard([child] { ::kill(child, SIGKILL); });
    QVERIFY2(Ends(child, kSafetyMs), "the generator's child is still running");
}

void TestChartCommand::windowServedWhileGeneratorRuns()
{
    WorkFolder dir;
    PrepareFolder();
    QCOMPARE(::mkfifo("go.fifo", 0600), 0);
    // Draws only once the test, from the event loop, has seen the window painted meanwhile.
    WriteProgram("read line < go.fifo\ncp picture.jpg charts/chart.jpg");
    PaintCounter mainWindow;
    mainWindow.resize(200, 100);
    mainWindow.show();
    Press press(kLog);

    // Nothing before the generator runs lets this timer fire.
    int paintsBefore = -1;
    bool released = false;
    QTimer tick;
    tick.setInterval(10);
    QObject::connect(&tick, &QTimer::timeout, [&] {
        if (released)
            return;
        if (paintsBefore < 0)
            paintsBefore = mainWindow.paints;
        mainWindow.update();
        if (mainWindow.paints == paintsBefore)
            return;
        // Refused until the generator has opened it for reading.
        const int fd = ::open("go.fifo", O_WRONLY | O_NONBLOCK);
        if (fd < 0)
            return;
        released = ::write(fd, "go\n", 3) == 3;
        ::close(fd);
    });
    tick.start();

    press.Run();

    QCOMPARE(press.boxes.Texts(), QStringList());
    QVERIFY(released);
    QCOMPARE(press.watch.shown, 1);
    QVERIFY(press.watch.imageVisible);
}

void TestChartCommand::programFound()
{
    WorkFolder dir;
    QCOMPARE(ChartProgram(dir.Path()), QStringLiteral("/usr/bin/php"));
    WriteProgram("exit 0");
    QCOMPARE(ChartProgram(dir.Path()), dir.Path() + QStringLiteral("/charts/php/php"));
    QCOMPARE(ChartScript(dir.Path()), dir.Path() + QStringLiteral("/charts/chart.php"));
}

void TestChartCommand::realPhpDrawsTheAskedChart()
{
    WorkFolder dir;
    QDir().mkpath(QStringLiteral("charts"));
    QVERIFY(QFile::copy(QStringLiteral(KIVOTEC_SOURCE_DIR "/charts/chart.php"),
        QStringLiteral("charts/chart.php")));
    const QString program = ChartProgram(dir.Path());
    QVERIFY(!program.isEmpty());
    const QString script = ChartScript(dir.Path());

    auto draw = [&](int w, int h, const QString& legend, const QString& data) {
        QFile::remove(ChartImageFile());
        const QString failure
            = RunChartGenerator(program, ChartArguments(script, w, h, legend, data));
        if (!failure.isEmpty())
            qWarning("%s", qPrintable(failure));
        return QImage(ChartImageFile());
    };
    const QString rising = QStringLiteral("11:05,20.5;11:10,21.0;11:15,x;11:20,21.5;11:25,22");
    const QString falling = QStringLiteral("11:05,22;11:10,21.5;11:15,21;11:20,20.5");
    const QImage a = draw(954, 331, QStringLiteral("Temperatura żółć"), rising);
    QCOMPARE(a.size(), QSize(954, 331));
    const QImage b = draw(954, 331, QStringLiteral("Temperatura żółć"), falling);
    QCOMPARE(b.size(), QSize(954, 331));
    QVERIFY(a != b);
    const QImage other = draw(640, 240, QString(), rising);
    QCOMPARE(other.size(), QSize(640, 240));
    // No number among the values: still an image, saying there is no data.
    const QImage none = draw(954, 331, QStringLiteral("x"), QStringLiteral("a,b;c,n/a"));
    QCOMPARE(none.size(), QSize(954, 331));
    QVERIFY(none != a);
}

void TestChartCommand::chartWindow()
{
    WorkFolder dir;
    TFrChart window;
    QCOMPARE(window.size(), QSize(972, 366));
    QCOMPARE(window.minimumSize(), window.maximumSize());
    QVERIFY(window.windowFlags().testFlag(Qt::Tool));

    window.show();
    QVERIFY(!window.ImgChart->isVisible());
    QVERIFY(window.LbChart->isVisible());
    QCOMPARE(window.LbChart->text(), QStringLiteral("Brak pliku \"charts/chart.jpg\"!"));
    window.hide();

    // Rewritten under the same name within the same second: the window shows the new one.
    QDir().mkpath(QStringLiteral("charts"));
    for (const QColor color : { QColor(Qt::red), QColor(Qt::blue) }) {
        QImage picture(954, 331, QImage::Format_RGB32);
        picture.fill(color);
        QVERIFY(picture.save(ChartImageFile(), "PNG"));
        window.show();
        QVERIFY(window.ImgChart->isVisible());
        QVERIFY(!window.LbChart->isVisible());
        const QImage shown = window.ImgChart->pixmap().toImage();
        QCOMPARE(shown.size(), QSize(954, 331));
        QCOMPARE(shown.pixelColor(477, 165), color);
        QCOMPARE(window.ImgChart->alignment(), Qt::AlignCenter);
        window.hide();
    }
}

void TestChartCommand::chartThatCannotBeShown_data()
{
    QTest::addColumn<QByteArray>("image");
    QTest::addColumn<QString>("label");

    // 30000 x 30000 at 4 bytes a pixel is 3.6 GB, far over what Qt decodes at most (128 MB in
    // Qt 6.4).
    QTest::newRow("over Qt's decode limit")
        << kHugePng
        << QStringLiteral("Wykres \"charts/chart.jpg\" jest za duży do wyświetlenia: 30000 × 30000 "
                          "pikseli.");
    QTest::newRow("no image at all")
        << QByteArray("PHP Warning: imagejpeg(): gd-jpeg: JPEG library reports unrecoverable "
                      "error\n")
        << QStringLiteral("Nie można odczytać wykresu \"charts/chart.jpg\": plik nie jest "
                          "poprawnym obrazem.");
}

void TestChartCommand::chartThatCannotBeShown()
{
    QFETCH(QByteArray, image);
    QFETCH(QString, label);

    WorkFolder dir;
    PrepareFolder();
    WriteFile(QStringLiteral("image.bin"), image);
    WriteProgram("cp image.bin charts/chart.jpg");
    Press press(kLog);
    press.Run();

    QCOMPARE(press.boxes.Texts(), QStringList());
    QCOMPARE(press.watch.shown, 1);
    QVERIFY(!press.watch.imageVisible);
    QCOMPARE(press.watch.label, label);
}

void TestChartCommand::largeChartFreedWhenClosed()
{
    WorkFolder dir;
    PrepareFolder();
    {
        QImage big(5000, 5000, QImage::Format_RGB32);
        big.fill(Qt::darkGreen);
        QVERIFY(big.save(QStringLiteral("big.jpg")));
    }
    WriteProgram("cp big.jpg charts/chart.jpg");
    Press press(kLog);

    const long before = ResidentKiB();
    press.Run();

    QCOMPARE(press.boxes.Texts(), QStringList());
    QCOMPARE(press.watch.shown, 1);
    QCOMPARE(press.watch.imageSize, QSize(5000, 5000));
    // The chart alone is 5000 x 5000 x 4 bytes, 97,656 KiB.
    const long kept = ResidentKiB() - before;
    if (kMemoryFiguresMeaningful)
        QVERIFY2(kept < 30 * 1024, qPrintable(QStringLiteral("kept %1 KiB").arg(kept)));
}

void TestChartCommand::localHistoryWhenNoLog_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("reply");
    QTest::addColumn<qint64>("spanMs");
    QTest::addColumn<bool>("recorded");
    QTest::addColumn<QStringList>("events");
    QTest::addColumn<QString>("argument");
    // Minutes after the first frame's, with their means.
    QTest::addColumn<QList<int>>("minutes");
    QTest::addColumn<QStringList>("values");
    QTest::addColumn<QString>("box");

    const qint64 hour = 3600 * 1000;
    const QString cmd = QStringLiteral("at+log1h=temperatura");
    const QStringList asked { QStringLiteral("stop"), QStringLiteral("request ") + cmd,
        QStringLiteral("start") };
    const QStringList notAsked { QStringLiteral("stop"), QStringLiteral("start") };
    // 20 and 21 in the first minute, 25 in the next, 30 five minutes on (the last one not in
    // the file yet).
    QTest::newRow("the agent has no log")
        << cmd << QStringLiteral("n/a\nOK") << hour << true << asked
        << QStringLiteral("temperatura") << QList<int> { 0, 1, 5 }
        << QStringList { "20.5", "25", "30" } << QString();
    QTest::newRow("an empty answer")
        << cmd << QStringLiteral("\nOK") << hour << true << asked << QStringLiteral("temperatura")
        << QList<int> { 0, 1, 5 } << QStringList { "20.5", "25", "30" } << QString();
    QTest::newRow("no command, twelve hours in fives")
        << QString() << QString() << 12 * hour << true << notAsked
        << QStringLiteral("historia lokalna") << QList<int> { 0, 5 } << QStringList { "22", "30" }
        << QString();
    QTest::newRow("nothing recorded")
        << cmd << QStringLiteral("n/a\nOK") << hour << false << asked << QString() << QList<int>()
        << QStringList() << QStringLiteral("Wykres niedostępny");
}

// The history in a real file, the generator a program that records what it was given.
void TestChartCommand::localHistoryWhenNoLog()
{
    QFETCH(QString, command);
    QFETCH(QString, reply);
    QFETCH(qint64, spanMs);
    QFETCH(bool, recorded);
    QFETCH(QStringList, events);
    QFETCH(QString, argument);
    QFETCH(QList<int>, minutes);
    QFETCH(QStringList, values);
    QFETCH(QString, box);

    // Clock times worked out from the epoch alone.
    qputenv("TZ", "UTC");
    WorkFolder dir;
    PrepareFolder();
    WriteProgram(kRecorder);
    WriteFile(QStringLiteral("Cards.ini"),
        "[ttyS9/C000]\r\nCNT=1\r\n[ttyS9/C000/page0]\r\nGbxCnt=1\r\nGbxAddr0=0\r\nGbxType0=2\r\n");
    WriteFile(QStringLiteral("Panels.ini"),
        "[ttyS9/C000/page0_Gbx0]\r\nCNT=1\r\npage0_Gbx0_GAUGE0_div=10\r\n");
    HistoryOptions options;
    options.fileName = QStringLiteral("history.sqlite");
    options.batchMs = 3600 * 1000;
    HistoryRecorder history(options);
    const qint64 five = 5 * 60 * 1000;
    const qint64 first = QDateTime::currentMSecsSinceEpoch() / five * five - 6 * five;
    if (recorded) {
        const struct
        {
            qint64 at;
            uint8_t low;
        } frames[] = { { 0, 200 }, { 30000, 210 }, { 60000, 250 }, { five, 44 } };
        for (const auto& f : frames) {
            // 300 is 0x012C: its high byte 1.
            const uint8_t data[2] = { f.low, uint8_t(f.at == five ? 1 : 0) };
            history.Record(QStringLiteral("ttyS9/C000"), data, 2, first + f.at);
            if (f.at == 60000)
                QVERIFY(history.Flush());
        }
    }
    MessageBoxRecorder boxes;
    TFrChart window;
    ChartWindowWatch watch(window);
    FakeHost host;
    host.reply = reply;
    host.history = &history;
    RunChartCommand({ QStringLiteral("Temperatura - Wykres z 1 godz."), command,
                        QStringLiteral("ttyS9/C000"), QStringLiteral("page0_Gbx0_GAUGE0"), spanMs },
        host, window);
    qunsetenv("TZ");

    QCOMPARE(host.events, events);
    if (!box.isEmpty()) {
        QCOMPARE(boxes.Texts(), QStringList { box });
        QCOMPARE(watch.shown, 0);
        return;
    }
    QStringList entries;
    for (int i = 0; i < minutes.size(); ++i) {
        const qint64 minute = (first / 60000 + minutes[i]) % 1440;
        entries.append(
            QString::asprintf("%02d:%02d,", int(minute / 60), int(minute % 60)) + values[i]);
    }
    QCOMPARE(boxes.Texts(), QStringList());
    QCOMPARE(RecordedArguments(),
        QStringList({ dir.Path() + QStringLiteral("/charts/chart.php"), QStringLiteral("954"),
            QStringLiteral("331"), argument, entries.join(QLatin1Char(';')) }));
    QCOMPARE(watch.shown, 1);
    QCOMPARE(watch.title, QStringLiteral("Temperatura - Wykres z 1 godz. (historia lokalna)"));
}

QTEST_MAIN(TestChartCommand)
#include "tst_chart_command.moc"
