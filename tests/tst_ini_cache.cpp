// SPDX-License-Identifier: GPL-3.0-or-later
// Tests that IniFile reads, which share a parse of each file, still see every change of the file.
#include "platform/ini_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <memory>
#include <optional>
#include <sys/stat.h>
#include <vector>

namespace {

using Writer = std::function<void(const QString& path, const QByteArray& content)>;
using Reader = std::function<QString(const IniFile& ini)>;

const QString fileName = QStringLiteral("Panels.ini");

void writeFile(const QString& path, const QByteArray& content)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(content), content.size());
}

timespec modifiedTime(const QString& path)
{
    struct stat info = {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        qFatal("cannot stat %s", qPrintable(path));
    return info.st_mtim;
}

// To the nanosecond, so that size and modification time both look as before the change.
void setModifiedTime(const QString& path, const timespec& time)
{
    const timespec times[2] = { { 0, UTIME_OMIT }, time };
    QCOMPARE(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0), 0);
}

bool sameTime(const timespec& a, const timespec& b)
{
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

}

Q_DECLARE_METATYPE(Writer)
Q_DECLARE_METATYPE(Reader)

class TestIniCache : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void otherWriterIsSeen_data();
    void otherWriterIsSeen();
    void changeThroughMemoryMapIsSeen();
    void deletedFileReadsDefaultsUntilRecreated();
    void fileCreatedLaterIsSeen();
    void tooLargeFileIsRefusedAndSaidOnce();

    void sectionValuesMatchSingleReads_data();
    void sectionValuesMatchSingleReads();
    void sectionValuesKeepWhatWasRead();

    void ownWritesAreSeen();
    void twoObjectsSeeEachOthersWrites();
    void relativeNameFollowsCurrentFolder();
    void manyFilesInTurn();
    void readersOnOtherThreads();

private:
    QString path(const QString& name = fileName) const { return m_dir->filePath(name); }

    std::optional<QTemporaryDir> m_dir;
};

void TestIniCache::init()
{
    m_dir.emplace();
    QVERIFY(m_dir->isValid());
}

void TestIniCache::cleanup() { m_dir.reset(); }

void TestIniCache::otherWriterIsSeen_data()
{
    QTest::addColumn<Writer>("writer");
    QTest::addColumn<QByteArray>("after");
    QTest::addColumn<Reader>("reader");
    QTest::addColumn<QString>("expected");

    const Writer rewrite
        = [](const QString& path, const QByteArray& content) { writeFile(path, content); };
    const Writer rewriteKeepingTime = [](const QString& path, const QByteArray& content) {
        const timespec old = modifiedTime(path);
        writeFile(path, content);
        setModifiedTime(path, old);
        QVERIFY(sameTime(modifiedTime(path), old));
    };
    const Writer renameOver = [](const QString& path, const QByteArray& content) {
        const timespec old = modifiedTime(path);
        const QString other = path + QStringLiteral(".new");
        writeFile(other, content);
        setModifiedTime(other, old);
        QCOMPARE(std::rename(QFile::encodeName(other).constData(), QFile::encodeName(path)), 0);
    };
    const Writer deleteAndCreate = [](const QString& path, const QByteArray& content) {
        const timespec old = modifiedTime(path);
        QVERIFY(QFile::remove(path));
        writeFile(path, content);
        setModifiedTime(path, old);
    };

    const Reader string = [](const IniFile& ini) { return ini.ReadString("A", "x", "-"); };
    const Reader sectionValues
        = [](const IniFile& ini) { return ini.ReadSectionValues("a").String("X", "-"); };
    const Reader integer
        = [](const IniFile& ini) { return QString::number(ini.ReadInteger("A", "x", -1)); };
    const Reader sections
        = [](const IniFile& ini) { return ini.ReadSections().join(QStringLiteral(",")); };

    const struct
    {
        const char* name;
        Writer writer;
        bool longer;
    } writers[] = {
        { "rewritten longer", rewrite, true },
        { "rewritten, same size, modification time put back", rewriteKeepingTime, false },
        { "replaced by renaming another file, same size and time", renameOver, false },
        { "deleted and created again, same size and time", deleteAndCreate, false },
    };
    // Each reader sees "[A]\r\nx=1\r\n" first.
    const struct
    {
        const char* name;
        Reader reader;
        QByteArray sameSize;
        QString sameSizeExpected;
        QByteArray longer;
        QString longerExpected;
    } readers[] = {
        { "string", string, "[A]\r\nx=2\r\n", "2", "[A]\r\nx=22\r\n", "22" },
        { "section values", sectionValues, "[A]\r\nx=2\r\n", "2", "[A]\r\nx=22\r\n", "22" },
        { "integer", integer, "[A]\r\nx=2\r\n", "2", "[A]\r\nx=22\r\n", "22" },
        { "sections", sections, "[B]\r\nx=1\r\n", "B", "[A]\r\n[B]\r\nx=1\r\n", "A,B" },
    };
    for (const auto& w : writers) {
        for (const auto& r : readers) {
            QTest::addRow("%s, %s", w.name, r.name)
                << w.writer << (w.longer ? r.longer : r.sameSize) << r.reader
                << (w.longer ? r.longerExpected : r.sameSizeExpected);
        }
    }
    QTest::newRow("truncated to nothing, string") << rewrite << QByteArray() << string << "-";
    QTest::newRow("truncated to nothing, sections") << rewrite << QByteArray() << sections << "";
}

void TestIniCache::otherWriterIsSeen()
{
    QFETCH(Writer, writer);
    QFETCH(QByteArray, after);
    QFETCH(Reader, reader);
    QFETCH(QString, expected);

    writeFile(path(), "[A]\r\nx=1\r\n");
    const IniFile ini(path());
    const QString before = reader(ini);
    // Twice, so that the second read is served from what the first one left behind.
    QCOMPARE(reader(ini), before);
    QVERIFY(before != expected);

    writer(path(), after);
    QCOMPARE(reader(ini), expected);
    QCOMPARE(reader(ini), expected);
}

// Writing through a shared map touches the file's times only on the first write to a page, so
// the second change leaves size, times and inode as they were: only the bytes tell.
void TestIniCache::changeThroughMemoryMapIsSeen()
{
    const QByteArray first = "[A]\r\nx=1\r\n";
    const QByteArray second = "[A]\r\nx=2\r\n";
    writeFile(path(), first);
    QFile file(path());
    QVERIFY(file.open(QIODevice::ReadWrite));
    uchar* map = file.map(0, file.size());
    QVERIFY(map);
    const auto unmap = qScopeGuard([&] { file.unmap(map); });
    std::memcpy(map, first.constData(), size_t(first.size()));

    const IniFile ini(path());
    QCOMPARE(ini.ReadString("A", "x", "-"), QStringLiteral("1"));
    QCOMPARE(ini.ReadString("A", "x", "-"), QStringLiteral("1"));
    std::memcpy(map, second.constData(), size_t(second.size()));
    QCOMPARE(ini.ReadString("A", "x", "-"), QStringLiteral("2"));
    QCOMPARE(ini.ReadSectionValues("A").String("x", "-"), QStringLiteral("2"));
}

void TestIniCache::deletedFileReadsDefaultsUntilRecreated()
{
    const QByteArray content = "[A]\r\nx=1\r\n";
    writeFile(path(), content);
    const IniFile ini(path());
    QCOMPARE(ini.ReadInteger("A", "x", 0), 1);
    const timespec old = modifiedTime(path());

    QVERIFY(QFile::remove(path()));
    QCOMPARE(ini.ReadString("A", "x", "-"), QStringLiteral("-"));
    QCOMPARE(ini.ReadInteger("A", "x", 7), 7);
    QVERIFY(!ini.ValueExists("A", "x"));
    QVERIFY(!ini.SectionExists("A"));
    QCOMPARE(ini.ReadSections(), QStringList());
    QCOMPARE(ini.ReadSection("A"), QStringList());
    QVERIFY(!ini.ReadSectionValues("A").Has("x"));

    // The very same file again: a cache that remembered the absence would still say "missing".
    writeFile(path(), content);
    setModifiedTime(path(), old);
    QCOMPARE(ini.ReadInteger("A", "x", 0), 1);
    QVERIFY(ini.SectionExists("A"));
}

void TestIniCache::tooLargeFileIsRefusedAndSaidOnce()
{
    QStringList told;
    SetIniFileTooLargeHandler([&told](const QString& text) { told.append(text); });
    const auto forget = qScopeGuard([] { SetIniFileTooLargeHandler(nullptr); });
    const QString text = QStringLiteral("Plik ustawień Panels.ini jest większy niż 16 MB, więc nie "
                                        "zostanie wczytany ani zmieniony. Zmniejsz go lub usuń.");
    // A hand-made monster: a real setting at the front, then 16 MiB of comment.
    const QByteArray big
        = "[A]\r\nx=1\r\n;" + QByteArray(16 * 1024 * 1024, 'p') + "\r\n[B]\r\ny=2\r\n";
    writeFile(path(), big);
    const IniFile ini(path());

    // Not parsed, by any kind of read, and said only once however often it is read.
    for (int poll = 0; poll < 5; ++poll) {
        QCOMPARE(ini.ReadInteger("A", "x", 0), 0);
        QVERIFY(!ini.SectionExists("B"));
        QCOMPARE(ini.ReadSections(), QStringList());
    }
    QCOMPARE(told, QStringList { text });

    // Not rewritten either: a write stops with the same text and leaves the file as it was.
    try {
        IniFile(path()).WriteInteger("A", "x", 5);
        QFAIL("the write went through");
    } catch (const EIniFileException& e) {
        QCOMPARE(e.Message(), text);
    }
    QCOMPARE(QFileInfo(path()).size(), big.size());

    // Said again after the file changes, and read once it is back to a sane size.
    writeFile(path(), big + "z=3\r\n");
    QCOMPARE(ini.ReadInteger("A", "x", 0), 0);
    QCOMPARE(told.size(), 2);
    writeFile(path(), "[A]\r\nx=1\r\n");
    QCOMPARE(ini.ReadInteger("A", "x", 0), 1);
    QCOMPARE(told.size(), 2);
}

void TestIniCache::fileCreatedLaterIsSeen()
{
    const IniFile ini(path());
    QCOMPARE(ini.ReadString("A", "x", "-"), QStringLiteral("-"));
    QCOMPARE(ini.ReadString("A", "x", "-"), QStringLiteral("-"));
    writeFile(path(), "[A]\r\nx=1\r\n");
    QCOMPARE(ini.ReadString("A", "x", "-"), QStringLiteral("1"));
}

void TestIniCache::sectionValuesMatchSingleReads_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("section");
    QTest::addColumn<QString>("key");
    QTest::addColumn<bool>("has");
    QTest::addColumn<QString>("string");
    QTest::addColumn<int>("integer");
    QTest::addColumn<bool>("boolWhenFalse");
    QTest::addColumn<bool>("boolWhenTrue");

    const QByteArray panel = "; panel 3\r\n"
                             "[COM1/C000_page0/Panel3]\r\n"
                             "Caption = Piec 1 \r\n"
                             "Color=$FF00\r\n"
                             "Mask=0x0F\r\n"
                             "Visible=1\r\n"
                             "Hidden=0\r\n"
                             "Word=yes\r\n"
                             "Empty=\r\n"
                             "caption=second\r\n"
                             "Big=0xFFFFFFFF\r\n"
                             "Over=2147483648\r\n"
                             "[com1/c000_PAGE0/panel3]\r\n"
                             "Later=5\r\n"
                             "[Other]\r\n"
                             "Caption=other\r\n";
    const QString s = QStringLiteral("COM1/C000_page0/Panel3");
    const auto row = [&](const char* name, const QString& section, const QString& key, bool has,
                         const QString& string, int integer, bool whenFalse, bool whenTrue) {
        QTest::newRow(name) << panel << section << key << has << string << integer << whenFalse
                            << whenTrue;
    };
    // Defaults: "-" for strings, -7 for integers.
    row("string with blanks trimmed", s, "Caption", true, "Piec 1", -7, false, true);
    row("key in other letter case", s, "CAPTION", true, "Piec 1", -7, false, true);
    row("section in other letter case", "com1/c000_page0/PANEL3", "caption", true, "Piec 1", -7,
        false, true);
    row("blanks around requested names", " " + s + " ", "\tCaption ", true, "Piec 1", -7, false,
        true);
    row("hex with dollar", s, "Color", true, "$FF00", 0xFF00, true, true);
    row("hex with 0x", s, "mask", true, "0x0F", 15, true, true);
    row("eight hex digits", s, "Big", true, "0xFFFFFFFF", -1, true, true);
    row("decimal overflow", s, "Over", true, "2147483648", -7, false, true);
    row("1 is true", s, "Visible", true, "1", 1, true, true);
    row("0 is false", s, "Hidden", true, "0", 0, false, false);
    row("a word reads the defaults", s, "Word", true, "yes", -7, false, true);
    row("empty value", s, "Empty", true, "", -7, false, true);
    row("key only in a later duplicate section", s, "Later", false, "-", -7, false, true);
    row("key of the next section", s, "Other", false, "-", -7, false, true);
    row("missing key", s, "Nothing", false, "-", -7, false, true);
    row("missing section", "COM1/C000_page0/Panel4", "Caption", false, "-", -7, false, true);
    row("empty key", s, "", false, "-", -7, false, true);
    QTest::newRow("missing file") << QByteArray() << s << "Caption" << false << "-" << -7 << false
                                  << true;
}

void TestIniCache::sectionValuesMatchSingleReads()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, section);
    QFETCH(QString, key);
    QFETCH(bool, has);
    QFETCH(QString, string);
    QFETCH(int, integer);
    QFETCH(bool, boolWhenFalse);
    QFETCH(bool, boolWhenTrue);

    if (!content.isEmpty())
        writeFile(path(), content);
    const IniFile ini(path());

    QCOMPARE(ini.ValueExists(section, key), has);
    QCOMPARE(ini.ReadString(section, key, "-"), string);
    QCOMPARE(ini.ReadInteger(section, key, -7), integer);
    QCOMPARE(ini.ReadBool(section, key, false), boolWhenFalse);
    QCOMPARE(ini.ReadBool(section, key, true), boolWhenTrue);

    const IniSectionValues values = ini.ReadSectionValues(section);
    QCOMPARE(values.Has(key), has);
    QCOMPARE(values.String(key, "-"), string);
    QCOMPARE(values.Integer(key, -7), integer);
    QCOMPARE(values.Bool(key, false), boolWhenFalse);
    QCOMPARE(values.Bool(key, true), boolWhenTrue);
}

void TestIniCache::sectionValuesKeepWhatWasRead()
{
    writeFile(path(), "[A]\r\nx=1\r\ny=1\r\n");
    IniFile ini(path());
    const IniSectionValues before = ini.ReadSectionValues("A");
    ini.WriteString("A", "x", "2");
    writeFile(path(), "[A]\r\nx=3\r\n");

    QCOMPARE(before.String("x", "-"), QStringLiteral("1"));
    QVERIFY(before.Has("y"));
    QCOMPARE(ini.ReadSectionValues("A").String("x", "-"), QStringLiteral("3"));
    QVERIFY(!ini.ReadSectionValues("A").Has("y"));

    const IniSectionValues none;
    QVERIFY(!none.Has("x"));
    QCOMPARE(none.String("x", "-"), QStringLiteral("-"));
    QCOMPARE(none.Integer("x", 4), 4);
    QCOMPARE(none.Bool("x", true), true);
}

void TestIniCache::ownWritesAreSeen()
{
    writeFile(path(), "[A]\r\nx=1\r\n[B]\r\ny=1\r\n");
    IniFile ini(path());
    QCOMPARE(ini.ReadString("A", "x", "-"), QStringLiteral("1"));

    // One digit each time, so that only the content differs between the versions.
    for (int i = 2; i <= 9; ++i) {
        ini.WriteInteger("A", "x", i);
        QCOMPARE(ini.ReadInteger("A", "x", 0), i);
        QCOMPARE(ini.ReadSectionValues("a").Integer("X", 0), i);
    }
    ini.WriteBool("A", "On", true);
    QVERIFY(ini.ReadBool("A", "on", false));
    QCOMPARE(ini.ReadSection("A"), QStringList({ "x", "On" }));

    ini.DeleteKey("A", "x");
    QVERIFY(!ini.ValueExists("A", "x"));
    ini.EraseSection("B");
    QVERIFY(!ini.SectionExists("B"));
    QCOMPARE(ini.ReadSections(), QStringList({ "A" }));
}

void TestIniCache::twoObjectsSeeEachOthersWrites()
{
    IniFile first(path());
    IniFile second(path());
    QCOMPARE(second.ReadString("A", "x", "-"), QStringLiteral("-"));

    first.WriteString("A", "x", "1");
    QCOMPARE(second.ReadString("A", "x", "-"), QStringLiteral("1"));
    second.WriteString("A", "x", "2");
    QCOMPARE(first.ReadString("A", "x", "-"), QStringLiteral("2"));
    QCOMPARE(second.ReadString("A", "x", "-"), QStringLiteral("2"));
    first.EraseSection("A");
    QVERIFY(!second.SectionExists("A"));

    // Another spelling of the same file.
    const IniFile third(m_dir->path() + QStringLiteral("/./") + fileName);
    first.WriteString("B", "y", "3");
    QCOMPARE(third.ReadString("B", "y", "-"), QStringLiteral("3"));
    second.WriteString("B", "y", "4");
    QCOMPARE(third.ReadString("B", "y", "-"), QStringLiteral("4"));
    QCOMPARE(first.ReadString("B", "y", "-"), QStringLiteral("4"));
}

void TestIniCache::relativeNameFollowsCurrentFolder()
{
    QVERIFY(QDir(m_dir->path()).mkdir("one"));
    QVERIFY(QDir(m_dir->path()).mkdir("two"));
    writeFile(path("one/" + fileName), "[A]\r\nx=1\r\n");
    writeFile(path("two/" + fileName), "[A]\r\nx=2\r\n");
    const QString previous = QDir::currentPath();
    const auto restore = qScopeGuard([&previous] { QDir::setCurrent(previous); });

    const IniFile ini(fileName);
    QVERIFY(QDir::setCurrent(path("one")));
    QCOMPARE(ini.ReadString("A", "x", "-"), QStringLiteral("1"));
    QVERIFY(QDir::setCurrent(path("two")));
    QCOMPARE(ini.ReadString("A", "x", "-"), QStringLiteral("2"));
    QCOMPARE(ini.ReadSectionValues("A").String("x", "-"), QStringLiteral("2"));
    QVERIFY(QDir::setCurrent(path("one")));
    QCOMPARE(ini.ReadString("A", "x", "-"), QStringLiteral("1"));
}

// More files than any reasonable cache holds, read in turn, each changed behind its back.
void TestIniCache::manyFilesInTurn()
{
    const int count = 40;
    std::vector<IniFile> files;
    for (int i = 0; i < count; ++i) {
        const QString name = path(QStringLiteral("f%1.ini").arg(i));
        writeFile(name, QStringLiteral("[A]\r\nx=%1\r\n").arg(100 + i).toLatin1());
        files.emplace_back(name);
    }
    for (int round = 0; round < 3; ++round) {
        for (int i = 0; i < count; ++i)
            QCOMPARE(files[i].ReadInteger("A", "x", 0), 100 * (round + 1) + i);
        for (int i = 0; i < count; ++i) {
            const timespec old = modifiedTime(files[i].FileName());
            writeFile(files[i].FileName(),
                QStringLiteral("[A]\r\nx=%1\r\n").arg(100 * (round + 2) + i).toLatin1());
            setModifiedTime(files[i].FileName(), old);
        }
    }
}

void TestIniCache::readersOnOtherThreads()
{
    const int last = 30;
    writeFile(path(), "[A]\r\nx=0\r\n");
    std::atomic<bool> done = false;
    std::atomic<int> wrong = 0;
    std::vector<std::unique_ptr<QThread>> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back(QThread::create([&, t] {
            const IniFile ini(path());
            int seen = 0;
            // A value never goes back: each read sees the file as it was at some moment.
            const auto check = [&](int value) {
                if (value < seen || value > last)
                    ++wrong;
                seen = value;
            };
            do {
                check(t % 2 ? ini.ReadInteger("A", "x", -1)
                            : ini.ReadSectionValues("A").Integer("x", -1));
            } while (!done);
            check(ini.ReadInteger("A", "x", -1));
            if (seen != last)
                ++wrong;
        }));
        threads.back()->start();
    }
    IniFile ini(path());
    for (int i = 1; i <= last; ++i)
        ini.WriteInteger("A", "x", i);
    done = true;
    for (const auto& thread : threads)
        QVERIFY(thread->wait());
    QCOMPARE(wrong.load(), 0);
}

QTEST_GUILESS_MAIN(TestIniCache)
#include "tst_ini_cache.moc"
