// SPDX-License-Identifier: GPL-3.0-or-later
// The window's command line in the GNU form, on the real program without any display: --help,
// --version, --home, wrong options and their exit codes, Qt's own options let through; and each
// program's manual page naming every option its --help lists.
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

namespace {

struct Ran
{
    bool finished = false;
    int exitCode = -1;
    QString out;
    QString err;
};

// No display at all: what is answered before the window must be answered without one.
Ran Start(const QString& program, const QStringList& args, bool offscreen = false)
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* name : { "DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM" })
        env.remove(QLatin1String(name));
    if (offscreen) {
        env.insert(QStringLiteral("KIVOTEC_REPORT_STARTUP"), QStringLiteral("2"));
        env.insert(QStringLiteral("KIVOTEC_DATA_DIR"), QStringLiteral("/nonexistent/kivotec"));
    }
    p.setProcessEnvironment(env);
    p.start(program, args);
    Ran r;
    r.finished = p.waitForFinished(60000) && p.exitStatus() == QProcess::NormalExit;
    r.exitCode = p.exitCode();
    r.out = QString::fromUtf8(p.readAllStandardOutput());
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
}

}

class TestCommandLine : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void answersWithoutDisplay_data();
    void answersWithoutDisplay();
    void letsQtOptionsThrough_data();
    void letsQtOptionsThrough();
    void manualPageNamesEachOption_data();
    void manualPageNamesEachOption();

private:
    QTemporaryDir m_dir;
};

void TestCommandLine::initTestCase()
{
    QVERIFY(m_dir.isValid());
    QFile file(m_dir.filePath(QStringLiteral("plik")));
    QVERIFY(file.open(QIODevice::WriteOnly));
}

void TestCommandLine::answersWithoutDisplay_data()
{
    QTest::addColumn<QStringList>("args"); // "@" stands for the test's own folder
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("firstOut"); // the first line on standard output
    QTest::addColumn<QString>("firstErr"); // the first line on standard error

    QTest::newRow("--version") << QStringList { QStringLiteral("--version") } << 0
                               << QStringLiteral("kivotec " KIVOTEC_PROJECT_VERSION) << QString();
    QTest::newRow("--help") << QStringList { QStringLiteral("--help") } << 0
                            << QStringLiteral("Użycie: kivotec [OPCJA]...") << QString();
    QTest::newRow("--help after --home")
        << QStringList { QStringLiteral("--home"), QStringLiteral("@/x"), QStringLiteral("--help") }
        << 0 << QStringLiteral("Użycie: kivotec [OPCJA]...") << QString();
    QTest::newRow("unknown long option")
        << QStringList { QStringLiteral("--frobnicate") } << 2 << QString()
        << QStringLiteral("kivotec: nieznana opcja: --frobnicate");
    QTest::newRow("unknown short option") << QStringList { QStringLiteral("-x") } << 2 << QString()
                                          << QStringLiteral("kivotec: nieznana opcja: -x");
    QTest::newRow("--home without its folder")
        << QStringList { QStringLiteral("--home") } << 2 << QString()
        << QStringLiteral("kivotec: opcja --home wymaga folderu");
    QTest::newRow("--home= empty") << QStringList { QStringLiteral("--home=") } << 2 << QString()
                                   << QStringLiteral("kivotec: opcja --home wymaga folderu");
    QTest::newRow("an operand") << QStringList { QStringLiteral("Cards.ini") } << 2 << QString()
                                << QStringLiteral("kivotec: zbędny argument: Cards.ini");
    QTest::newRow("an operand after --")
        << QStringList { QStringLiteral("--"), QStringLiteral("--help") } << 2 << QString()
        << QStringLiteral("kivotec: zbędny argument: --help");
    // Qt reads an option's value from the next argument only.
    QTest::newRow("Qt option with =")
        << QStringList { QStringLiteral("--platform=offscreen") } << 2 << QString()
        << QStringLiteral("kivotec: nieznana opcja: --platform=offscreen");
    QTest::newRow("Qt option without its value")
        << QStringList { QStringLiteral("-style") } << 2 << QString()
        << QStringLiteral("kivotec: opcja -style wymaga wartości");
    QTest::newRow("working folder is a file")
        << QStringList { QStringLiteral("--home"), QStringLiteral("@/plik") } << 1 << QString()
        << QStringLiteral("kivotec: folder roboczy: @/plik nie jest folderem");
    QTest::newRow("working folder cannot be made")
        << QStringList { QStringLiteral("--home"), QStringLiteral("@/plik/kivotec") } << 1
        << QString()
        << QStringLiteral("kivotec: folder roboczy: nie można utworzyć folderu @/plik/kivotec");
}

void TestCommandLine::answersWithoutDisplay()
{
    QFETCH(QStringList, args);
    QFETCH(int, exitCode);
    QFETCH(QString, firstOut);
    QFETCH(QString, firstErr);
    for (QString& a : args)
        a.replace(u'@', m_dir.path());
    firstErr.replace(u'@', m_dir.path());

    const Ran r = Start(QStringLiteral(KIVOTEC_APP_BINARY), args);
    QVERIFY2(r.finished, qPrintable(r.err));
    QCOMPARE(r.exitCode, exitCode);
    QCOMPARE(r.out.section(u'\n', 0, 0), firstOut);
    QCOMPARE(r.err.section(u'\n', 0, 0), firstErr);
    if (exitCode == 2)
        QCOMPARE(r.err.section(u'\n', 1, 1), QStringLiteral("Więcej: kivotec --help"));
    // Nothing is made for an answer given before the window.
    QVERIFY(!QFileInfo::exists(m_dir.filePath(QStringLiteral("x"))));
}

void TestCommandLine::letsQtOptionsThrough_data()
{
    QTest::addColumn<QStringList>("qtArgs");
    QTest::newRow("-platform offscreen")
        << QStringList { QStringLiteral("-platform"), QStringLiteral("offscreen") };
    QTest::newRow("--platform offscreen, -style Fusion")
        << QStringList { QStringLiteral("--platform"), QStringLiteral("offscreen"),
               QStringLiteral("-style"), QStringLiteral("Fusion") };
}

void TestCommandLine::letsQtOptionsThrough()
{
    QFETCH(QStringList, qtArgs);
    QTemporaryDir home;
    const Ran r = Start(QStringLiteral(KIVOTEC_APP_BINARY),
        QStringList { QStringLiteral("--home"), home.path() } + qtArgs, true);
    QVERIFY2(r.finished, qPrintable(r.err));
    QCOMPARE(r.exitCode, 0);
    QVERIFY2(r.out.contains(QStringLiteral("kivotec: shown")), qPrintable(r.out + r.err));
}

void TestCommandLine::manualPageNamesEachOption_data()
{
    QTest::addColumn<QString>("program");
    QTest::addColumn<QString>("page");
    QTest::newRow("kivotec") << QStringLiteral(KIVOTEC_APP_BINARY)
                             << QStringLiteral(KIVOTEC_BUILD_DIR "/packaging/kivotec.1");
    QTest::newRow("kivotec-serve") << QStringLiteral(
        KIVOTEC_SERVE_BINARY) << QStringLiteral(KIVOTEC_BUILD_DIR "/packaging/kivotec-serve.1");
}

void TestCommandLine::manualPageNamesEachOption()
{
    QFETCH(QString, program);
    QFETCH(QString, page);
    const Ran help = Start(program, { QStringLiteral("--help") });
    QVERIFY(help.finished);
    QCOMPARE(help.exitCode, 0);
    QFile file(page);
    QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(page));
    const QString manual = QString::fromUtf8(file.readAll());

    // The options --help lists at the start of its lines.
    QStringList options;
    const QRegularExpression listed(
        QStringLiteral("^\\s+(--[a-z-]+)"), QRegularExpression::MultilineOption);
    for (auto it = listed.globalMatch(help.out); it.hasNext();)
        options << it.next().captured(1);
    QVERIFY2(options.contains(QStringLiteral("--home")), qPrintable(help.out));
    QVERIFY2(options.contains(QStringLiteral("--version")), qPrintable(help.out));
    for (const QString& option : options) {
        QString troff = option;
        troff.replace(u'-', QStringLiteral("\\-"));
        QVERIFY2(manual.contains(QStringLiteral("B ") + troff)
                || manual.contains(QStringLiteral("BR ") + troff),
            qPrintable(option + QStringLiteral(" is not in ") + page));
    }
    // The page's header carries the version the program prints.
    const Ran version = Start(program, { QStringLiteral("--version") });
    const QString first = version.out.section(u'\n', 0, 0);
    QVERIFY2(manual.contains(QStringLiteral("\"Kivotec ") + first.section(u' ', 1) + u'"'),
        qPrintable(first));
}

QTEST_GUILESS_MAIN(TestCommandLine)
#include "tst_command_line.moc"
