// SPDX-License-Identifier: GPL-3.0-or-later
// The program's own start (RunKivotec, offscreen) in a working folder without settings: it offers
// the demo layout it ships, copies it on Tak without ever replacing a file, copies nothing on Nie,
// says where the files went, and gives its windows the program's icon.
#include "app/application.h"
#include "app/tform1.h"
#include "platform/widgets/message_box.h"
#include "tests/support/app_fixture.h"

#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <vector>

namespace {

// The demo layout the build laid out beside build/app, as /usr/share/kivotec/demo once installed.
const QString kDemo = QStringLiteral(KIVOTEC_BUILD_DIR "/share/kivotec/demo");
const QStringList kDemoFiles = { QStringLiteral("Cards.ini"), QStringLiteral("Panels.ini"),
    QStringLiteral("charts/chart.php"), QStringLiteral("configport.ini") };

QByteArray Bytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(missing)");
}

void Put(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// Every file under folder, relative, sorted.
QStringList FilesUnder(const QString& folder)
{
    QStringList files;
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << QDir(folder).relativeFilePath(it.next());
    files.sort();
    return files;
}

// The program as main runs it, with --home; it ends once start-up is done
// (KIVOTEC_REPORT_STARTUP=2), the first-start question answered through the box hook.
int Run(const QString& home)
{
    const QString before = QDir::currentPath();
    std::vector<QByteArray> args = { "kivotec", "--home", QFile::encodeName(home) };
    std::vector<char*> argv;
    for (QByteArray& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    qputenv("KIVOTEC_REPORT_STARTUP", "2");
    qunsetenv("KIVOTEC_DATA_DIR");
    const int code = RunKivotec(static_cast<int>(args.size()), argv.data());
    QDir::setCurrent(before);
    return code;
}

}

class TestFirstStart : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void offersTheDemo_data();
    void offersTheDemo();
    void windowsCarryTheIcon();
    void aboutNamesTheFolder();
};

void TestFirstStart::initTestCase()
{
    for (const QString& name : kDemoFiles)
        QVERIFY2(QFile::exists(kDemo + u'/' + name), qPrintable(name));
    // The demo's set is the port its configport.ini names, on channel C000.
    QVERIFY(Bytes(kDemo + QStringLiteral("/Cards.ini")).contains("[ttyUSB0/C000]"));
    QVERIFY(Bytes(kDemo + QStringLiteral("/configport.ini")).contains("Port=ttyUSB0"));
}

void TestFirstStart::offersTheDemo_data()
{
    QTest::addColumn<QString>("sub"); // the working folder, below the test's own
    QTest::addColumn<QByteArray>("ownFile"); // a file already there, or none
    QTest::addColumn<MbAnswer>("answer");
    QTest::addColumn<bool>("asked");
    QTest::addColumn<QStringList>("copied");
    // What the notice after the copy must say, besides the folder; empty when none is shown.
    QTest::addColumn<QStringList>("said");

    const QStringList all = kDemoFiles;
    const QStringList port
        = { QStringLiteral("Pulpit jest ustawiony dla płytki na porcie ttyUSB0") };
    QTest::newRow("empty folder, Tak")
        << QString() << QByteArray() << MbAnswer::Yes << true << all << port;
    QTest::newRow("folder not there yet, Tak")
        << QStringLiteral("nowy/kivotec") << QByteArray() << MbAnswer::Yes << true << all << port;
    QTest::newRow("own chart script, Tak")
        << QString() << QByteArray("charts/chart.php") << MbAnswer::Yes << true
        << QStringList { QStringLiteral("Cards.ini"), QStringLiteral("Panels.ini"),
               QStringLiteral("configport.ini") }
        << QStringList { QStringLiteral("Bez zmian, bo już były: charts/chart.php.") };
    QTest::newRow("empty folder, Nie")
        << QString() << QByteArray() << MbAnswer::No << true << QStringList() << QStringList();
    QTest::newRow("empty folder, box closed")
        << QString() << QByteArray() << MbAnswer::Cancel << true << QStringList() << QStringList();
    QTest::newRow("folder with settings")
        << QString() << QByteArray("Konfiguracja.ini") << MbAnswer::Yes << false << QStringList()
        << QStringList();
    QTest::newRow("folder with a layout of its own")
        << QString() << QByteArray("Cards.ini") << MbAnswer::Yes << false << QStringList()
        << QStringList();
}

void TestFirstStart::offersTheDemo()
{
    QFETCH(QString, sub);
    QFETCH(QByteArray, ownFile);
    QFETCH(MbAnswer, answer);
    QFETCH(bool, asked);
    QFETCH(QStringList, copied);
    QFETCH(QStringList, said);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString home = sub.isEmpty() ? dir.path() : dir.filePath(sub);
    const QByteArray own = "; the user's own, not the demo's\r\n";
    if (!ownFile.isEmpty())
        Put(home + u'/' + QString::fromLatin1(ownFile), own);

    MessageBoxRecorder boxes;
    boxes.Answer(answer);
    QCOMPARE(Run(home), 0);

    QStringList expected = copied;
    if (!ownFile.isEmpty()) {
        expected << QString::fromLatin1(ownFile);
        QCOMPARE(Bytes(home + u'/' + QString::fromLatin1(ownFile)), own);
    }
    expected.sort();
    QCOMPARE(FilesUnder(home), expected);
    for (const QString& name : copied)
        QVERIFY2(Bytes(home + u'/' + name) == Bytes(kDemo + u'/' + name), qPrintable(name));

    const QList<MessageBoxRecord> records = boxes.Records();
    if (!asked) {
        QCOMPARE(boxes.Texts(), QStringList());
        return;
    }
    QVERIFY(!records.isEmpty());
    const MessageBoxRecord& question = records.first();
    QCOMPARE(question.caption, QStringLiteral("Potwierdź"));
    QCOMPARE(question.icon, MbIcon::Question);
    QCOMPARE(question.buttons, MbButtons::YesNoCancel);
    QVERIFY2(question.text.contains(home), qPrintable(question.text));
    QVERIFY2(question.text.contains(kDemo), qPrintable(question.text));
    if (said.isEmpty()) {
        QCOMPARE(records.size(), 1);
        return;
    }
    QCOMPARE(records.size(), 2);
    const MessageBoxRecord& notice = records.at(1);
    QCOMPARE(notice.kind, MbKind::ShowMessage);
    QVERIFY2(notice.text.contains(
                 QStringLiteral("Przykładowy pulpit skopiowano do folderu %1: ").arg(home)),
        qPrintable(notice.text));
    for (const QString& name : copied)
        QVERIFY2(notice.text.contains(name), qPrintable(notice.text));
    for (const QString& words : said)
        QVERIFY2(notice.text.contains(words), qPrintable(notice.text));
}

// What the windows carry while the program runs: the icon drawn in packaging/kivotec.svg.
void TestFirstStart::windowsCarryTheIcon()
{
    QTemporaryDir home;
    QList<QSize> sizes;
    QImage image;
    bool mainWindowHasIt = false;
    // The first-start question comes once the main window is up; the hook looks then.
    SetMessageBoxHook([&](const MessageBoxRecord&) {
        const QIcon icon = QApplication::windowIcon();
        sizes = icon.availableSizes();
        image = icon.pixmap(QSize(64, 64)).toImage().convertToFormat(QImage::Format_RGB32);
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (w->objectName() == QStringLiteral("Form1"))
                mainWindowHasIt
                    = !w->windowIcon().isNull() && w->windowIcon().cacheKey() == icon.cacheKey();
        }
        return MbAnswer::No;
    });
    const int code = Run(home.path());
    SetMessageBoxHook(nullptr);
    QCOMPARE(code, 0);
    for (int size : { 16, 32, 48, 64, 128, 256 })
        QVERIFY2(sizes.contains(QSize(size, size)), qPrintable(QString::number(size)));
    QVERIFY(mainWindowHasIt);
    QCOMPARE(image.size(), QSize(64, 64));
    // At a quarter of the SVG's 256: (128, 20) is the board's green above the dial, (100, 140)
    // the dial's face below its needle.
    QCOMPARE(QColor(image.pixel(32, 5)).name(), QStringLiteral("#1f6f4a"));
    QCOMPARE(QColor(image.pixel(25, 35)).name(), QStringLiteral("#f4f1e8"));
}

// The window says where its files are: the folder the program made current at start-up.
void TestFirstStart::aboutNamesTheFolder()
{
    int argc = 1;
    char name[] = "kivotec";
    char* argv[] = { name, nullptr };
    QApplication app(argc, argv);
    WorkFolder folder;
    App a;
    MessageBoxRecorder boxes;
    a.form->MnAbout->trigger();
    QCOMPARE(boxes.Records().size(), 1);
    const QString text = boxes.Records().first().text;
    QVERIFY2(text.contains(QStringLiteral("Folder roboczy: ") + folder.Path()), qPrintable(text));
    QVERIFY2(
        text.startsWith(QStringLiteral("Kivotec " KIVOTEC_PROJECT_VERSION "\n")), qPrintable(text));
    QVERIFY2(text.contains(QStringLiteral("GPL-3.0-or-later")), qPrintable(text));
}

QTEST_APPLESS_MAIN(TestFirstStart)
#include "tst_first_start.moc"
