// The chart command from the board's answer to the chart window: the title and command of a
// press, the conversion of the answer, the generator's argument list as a recording program in
// its place receives it, the generator's failures, the real php with our chart.php, and the
// chart window.
#include "charts/chart_command.h"
#include "charts/chart_generator.h"
#include "charts/tfrchart.h"
#include "dashboard/chart_press.h"
#include "dashboard/records.h"
#include "platform/widgets/message_box.h"
#include "tests/support/chart_fixture.h"
#include "tests/support/work_folder.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QTest>
#include <QTimer>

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

    void StopPolling() override { events << QStringLiteral("stop"); }
    void StartPolling() override { events << QStringLiteral("start"); }
    bool LogRequest(const QString& command, QString& r) override
    {
        events << QStringLiteral("request ") + command;
        const QCursor* cursor = QApplication::overrideCursor();
        busyWhileAsked = cursor && cursor->shape() == Qt::WaitCursor;
        r = reply;
        return answered;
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
    void generatorFailure_data();
    void generatorFailure();
    void generatorStoppedAfterItsTime();
    void programFound();
    void realPhpDrawsTheAskedChart();
    void chartWindow();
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
    MessageBoxRecorder boxes;
    TFrChart window;
    ChartWindowWatch watch(window);
    FakeHost host;
    host.reply = QStringLiteral("H\n1 1\n2 2\nOK\n");

    RunChartCommand({ QStringLiteral("T"), QStringLiteral("at+log1h?") }, host, window);

    QCOMPARE(boxes.Records().size(), 1);
    QVERIFY2(
        boxes.Records().first().text.startsWith(text), qPrintable(boxes.Records().first().text));
    QCOMPARE(boxes.Records().first().caption, kCaption);
    QCOMPARE(boxes.Records().first().icon, MbIcon::Warning);
    QCOMPARE(watch.shown, 0);
    QVERIFY(!QFile::exists(QStringLiteral("charts/chart.jpg")));
    QCOMPARE(host.events.last(), QStringLiteral("start"));
}

void TestChartCommand::generatorStoppedAfterItsTime()
{
    WorkFolder dir;
    PrepareFolder();
    WriteProgram("exec sleep 60");
    QElapsedTimer timer;
    timer.start();
    const QString failure = RunChartGenerator(QDir::current().absoluteFilePath("charts/php/php"),
        ChartArguments(ChartScript(QDir::currentPath()), 954, 331, "a", "1,1"), 300);
    QVERIFY2(failure.contains(QStringLiteral("został zatrzymany")), qPrintable(failure));
    QVERIFY2(timer.elapsed() < 30000, "the generator was waited for to its end");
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

QTEST_MAIN(TestChartCommand)
#include "tst_chart_command.moc"
