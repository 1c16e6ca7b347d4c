// SPDX-License-Identifier: GPL-3.0-or-later
// Tests of IniFile: reading, rewriting in place, encodings and failed writes.
#include "platform/ini_file.h"
#include "tests/support/skip_status.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <functional>
#include <optional>

using Edit = std::function<void(IniFile&)>;
Q_DECLARE_METATYPE(Edit)

namespace {

// String literals may hold NUL bytes, which QByteArray(const char*) would cut off.
template <std::size_t N> QByteArray raw(const char (&bytes)[N]) { return QByteArray(bytes, N - 1); }

enum class As { String, Integer, Bool };

const QString fileName = QStringLiteral("Konfiguracja.ini");

}

Q_DECLARE_METATYPE(As)

class TestIniFile : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void read_data();
    void read();
    void listsSectionsAndKeys();
    void missingOrUnreadableFileReadsDefaults();
    void editBetweenCallsIsSeen();

    void rewrite_data();
    void rewrite();
    void roundTrip_data();
    void roundTrip();
    void editsThatChangeNothingCreateNoFile();
    void handEditedFileKeepsItsEncoding_data();
    void handEditedFileKeepsItsEncoding();

    void writeFailure_data();
    void writeFailure();
    void readOnlyFolderKeepsOldFile();

private:
    QString path(const QString& name = fileName) const { return m_dir->filePath(name); }
    void put(const QByteArray& bytes, const QString& name = fileName) const;
    QByteArray bytesOf(const QString& name = fileName) const;

    std::optional<QTemporaryDir> m_dir;
};

void TestIniFile::init()
{
    m_dir.emplace();
    QVERIFY(m_dir->isValid());
}

void TestIniFile::cleanup() { m_dir.reset(); }

void TestIniFile::put(const QByteArray& bytes, const QString& name) const
{
    QFile file(path(name));
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(bytes), bytes.size());
}

QByteArray TestIniFile::bytesOf(const QString& name) const
{
    QFile file(path(name));
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    return file.readAll();
}

void TestIniFile::read_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<As>("as");
    QTest::addColumn<QString>("section");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("def");
    QTest::addColumn<QString>("expected");

    const auto row = [](const char* name, const QByteArray& content, As as, const QString& section,
                         const QString& key, const QString& def, const QString& expected) {
        QTest::newRow(name) << content << as << section << key << def << expected;
    };
    const auto integer = [&row](const char* name, const QByteArray& value, int expected) {
        row(name, "[A]\r\nx=" + value + "\r\n", As::Integer, "A", "x", "-7",
            QString::number(expected));
    };
    const auto boolean
        = [&row](const char* name, const QByteArray& value, bool def, bool expected) {
              row(name, "[A]\r\nx=" + value + "\r\n", As::Bool, "A", "x", def ? "true" : "false",
                  expected ? "true" : "false");
          };
    const As S = As::String;

    row("names in other letter case", "[Main]\r\nPort=COM3\r\n", S, "mAIN", "PORT", "-", "COM3");
    row("Polish names in other letter case",
        raw("[Ustawienia \xA3\xA5"
            "CZA]\r\n\xA3\xB9"
            "cze=tak\r\n"),
        S, QStringLiteral("ustawienia łącza"), QStringLiteral("ŁĄCZE"), "-", "tak");
    row("blanks around names and value", "  [  Main  ]  \r\n \t Port \t=  COM3 \t\r\n", S, "Main",
        "Port", "-", "COM3");
    row("blanks around requested names", "[Main]\r\nPort=COM3\r\n", S, " Main ", " Port ", "-",
        "COM3");
    row("blanks inside value kept", "[A]\r\nName = Kivotec  board \r\n", S, "A", "Name", "-",
        "Kivotec  board");
    row("no-break space is not a blank",
        raw("[A]\r\nx=\xA0"
            "a\xA0\r\n"),
        S, "A", "x", "-", QStringLiteral("\u00A0a\u00A0"));
    row("empty value is not the default", "[A]\r\nx=\r\n", S, "A", "x", "-", "");
    row("value holding an equals sign", "[A]\r\nCmd=a=b\r\n", S, "A", "Cmd", "-", "a=b");
    row("duplicate key, first wins", "[A]\r\nx=1\r\nX=2\r\n", S, "A", "x", "-", "1");
    row("duplicate section, first wins", "[A]\r\nx=1\r\n[a]\r\nx=2\r\n", S, "A", "x", "-", "1");
    row("key only in a later duplicate section", "[A]\r\nx=1\r\n[a]\r\ny=2\r\n", S, "A", "y", "-",
        "-");
    row("missing key", "[A]\r\nx=1\r\n", S, "A", "y", "def", "def");
    row("missing section", "[A]\r\nx=1\r\n", S, "B", "x", "def", "def");
    row("key of the next section", "[A]\r\n[B]\r\nx=1\r\n", S, "A", "x", "-", "-");
    row("semicolon comment is no key", "[A]\r\n;x=1\r\n", S, "A", "x", "-", "-");
    row("hash comment is no key", "[A]\r\n  # x=1\r\n", S, "A", "# x", "-", "-");
    row("key before any section, asked in a section", "x=1\r\n[A]\r\n", S, "A", "x", "-", "-");
    row("key before any section, asked without one", "x=1\r\n[A]\r\n", S, "", "x", "-", "-");
    row("empty key", "[A]\r\n=5\r\n", S, "A", "", "-", "-");
    row("bracket without a closing one keeps the section", "[A]\r\n[B\r\nx=1\r\n", S, "A", "x", "-",
        "1");
    row("bracket without a closing one is no section", "[A]\r\n[B\r\nx=1\r\n", S, "B", "x", "-",
        "-");
    row("last closing bracket ends the name", "[a]b]\r\nx=1\r\n", S, "A]B", "x", "-", "1");
    row("text after the closing bracket", "[A] ; first\r\nx=1\r\n", S, "A", "x", "-", "1");
    row("LF line breaks", "[A]\nx=1\ny=2\n", S, "A", "y", "-", "2");
    row("no break after the last line", "[A]\r\nx=1", S, "A", "x", "-", "1");
    row("binary garbage around a key",
        raw("\x00\x01\xFF\xFE[\r\n[A]\r\n\x7F\x00=\x00\r\nx=1\r\n\x9A\x9A\x9A"), S, "A", "x", "-",
        "1");
    row("very long lines", QByteArray(200000, '[') + "\r\n[A]\r\nx=" + QByteArray(100000, 'b'), S,
        "A", "x", "-", QString(100000, u'b'));
    row("section with a slash", "[COM1/C000_page0]\r\nTitle=Strona 1\r\n", S, "com1/c000_PAGE0",
        "Title", "-", "Strona 1");
    row("section with several slashes", "[agent@host.pl/Serwer/PC/COM3/C001]\r\nName=Piec\r\n", S,
        "agent@host.pl/Serwer/PC/COM3/C001", "Name", "-", "Piec");

    integer("decimal", "42", 42);
    integer("negative decimal", "-42", -42);
    integer("plus sign", "+7", 7);
    integer("blanks around an integer", "  12  ", 12);
    integer("smallest int", "-2147483648", -2147483647 - 1);
    integer("largest int", "2147483647", 2147483647);
    integer("decimal overflow", "2147483648", -7);
    integer("hex with 0x", "0x10", 16);
    integer("hex with 0X", "0X1f", 31);
    integer("hex with dollar", "$1F", 31);
    integer("lower-case hex with dollar", "$ff", 255);
    integer("eight hex digits are a 32-bit pattern", "0xFFFFFFFF", -1);
    integer("hex overflow", "0x100000000", -7);
    integer("signed hex", "-0x10", -7);
    integer("a word", "COM", -7);
    integer("digits then letters", "12abc", -7);
    integer("empty", "", -7);
    integer("0x alone", "0x", -7);
    integer("dollar alone", "$", -7);
    integer("sign alone", "-", -7);
    integer("fraction", "1.5", -7);
    integer("blank between digits", "1 2", -7);
    integer("non-ASCII digit", raw("\xD9\xA3"), -7);
    row("missing integer", "[A]\r\n", As::Integer, "A", "x", "-7", "-7");

    boolean("5 is true", "5", false, true);
    boolean("-1 is true", "-1", false, true);
    boolean("0 is false", "0", true, false);
    boolean("0x0 is false", "0x0", true, false);
    boolean("$10 is true", "$10", false, true);
    boolean("yes reads the default true", "yes", true, true);
    boolean("yes reads the default false", "yes", false, false);
    boolean("true reads the default", "true", false, false);
    boolean("empty reads the default", "", true, true);
    row("missing bool", "[A]\r\n", As::Bool, "A", "x", "true", "true");

    row("Windows-1250 l with stroke",
        raw("[A]\r\nUlica=Mi\xB3"
            "a\r\n"),
        S, "A", "Ulica", "-", QStringLiteral("Miła"));
    row("Windows-1250 Z with dot and s acute",
        raw("[A]\r\nNazwa=\xAF"
            "aba \x9Cpi\r\n"),
        S, "A", "Nazwa", "-", QStringLiteral("Żaba śpi"));
    row("Windows-1250 section name",
        raw("[\xA3\xF3"
            "d\x9F]\r\nx=1\r\n"),
        S, QStringLiteral("Łódź"), "x", "-", "1");
    row("euro sign", raw("[A]\r\nx=\x80\r\n"), S, "A", "x", "-", QStringLiteral("€"));
    row("byte undefined in Windows-1250", raw("[A]\r\nx=\x81\x98\r\n"), S, "A", "x", "-",
        QStringLiteral("\u0081\u0098"));
    row("UTF-8 with BOM",
        raw("\xEF\xBB\xBF[G\xC5\x82\xC3\xB3wne]\r\nMiasto=\xC5\x81\xC3\xB3"
            "d\xC5\xBA\r\n"),
        S, QStringLiteral("Główne"), "Miasto", "-", QStringLiteral("Łódź"));
    row("UTF-8 with BOM and a character outside Windows-1250",
        raw("\xEF\xBB\xBF[A]\r\nx=\xE2\x86\x92\r\n"), S, "A", "x", "-", QStringLiteral("→"));
    row("UTF-8 without BOM",
        raw("[A]\r\nMiasto=\xC5\x81\xC3\xB3"
            "d\xC5\xBA\r\n"),
        S, "A", "Miasto", "-", QStringLiteral("Łódź"));
    row("Windows-1250 capitals that pass for UTF-8", raw("[A]\r\nx=D\xD3\xA3\r\nST\xD3\xA3=1\r\n"),
        S, "A", "x", "-", QStringLiteral("DÓŁ"));
    row("invalid UTF-8 reads as Windows-1250", raw("[A]\r\nx=\xC5\x81 \xB3\r\n"), S, "A", "x", "-",
        QStringLiteral("Ĺ\u0081 ł"));
    row("overlong UTF-8 reads as Windows-1250", raw("[A]\r\nx=\xC0\xAF\r\n"), S, "A", "x", "-",
        QStringLiteral("ŔŻ"));
    row("overlong three-byte UTF-8 reads as Windows-1250", raw("[A]\r\nx=\xE0\x80\xAF\r\n"), S, "A",
        "x", "-", QStringLiteral("ŕ€Ż"));
    row("overlong four-byte UTF-8 reads as Windows-1250", raw("[A]\r\nx=\xF0\x80\x80\x80\r\n"), S,
        "A", "x", "-", QStringLiteral("đ€€€"));
    row("UTF-8 beyond U+10FFFF reads as Windows-1250", raw("[A]\r\nx=\xF4\x90\x80\x80\r\n"), S, "A",
        "x", "-", QStringLiteral("ô\u0090€€"));
    row("UTF-8 surrogate reads as Windows-1250", raw("[A]\r\nx=\xED\xA0\x80\r\n"), S, "A", "x", "-",
        QStringLiteral("í\u00A0€"));
    row("UTF-8 cut short at the end reads as Windows-1250", raw("[A]\r\nx=\xC5\x81\r\ny=\xC5"), S,
        "A", "x", "-", QStringLiteral("Ĺ\u0081"));
}

void TestIniFile::read()
{
    QFETCH(QByteArray, content);
    QFETCH(As, as);
    QFETCH(QString, section);
    QFETCH(QString, key);
    QFETCH(QString, def);
    QFETCH(QString, expected);

    put(content);
    const IniFile ini(path());
    QString actual;
    switch (as) {
    case As::String:
        actual = ini.ReadString(section, key, def);
        break;
    case As::Integer:
        actual = QString::number(ini.ReadInteger(section, key, def.toInt()));
        break;
    case As::Bool:
        actual = ini.ReadBool(section, key, def == "true") ? "true" : "false";
        break;
    }
    QCOMPARE(actual, expected);
}

void TestIniFile::listsSectionsAndKeys()
{
    put("; Kivotec\r\n"
        "Loose=0\r\n"
        "[Main]\r\n"
        "Port=COM1\r\n"
        "; Baud=1\r\n"
        "port=COM2\r\n"
        " Baud = 9600\r\n"
        "=orphan\r\n"
        "[COM1/C000_page0]\r\n"
        "[main]\r\n"
        "Extra=1\r\n"
        "[Empty]\r\n");
    const IniFile ini(path());

    QCOMPARE(ini.ReadSections(), QStringList({ "Main", "COM1/C000_page0", "Empty" }));
    QCOMPARE(ini.ReadSection("MAIN"), QStringList({ "Port", "Baud" }));
    QCOMPARE(ini.ReadSection("Empty"), QStringList());
    QCOMPARE(ini.ReadSection("None"), QStringList());

    QVERIFY(ini.SectionExists("com1/c000_page0"));
    QVERIFY(ini.SectionExists("Empty"));
    QVERIFY(!ini.SectionExists("Port"));
    QVERIFY(!ini.SectionExists("COM1"));

    QVERIFY(ini.ValueExists("Main", "BAUD"));
    QVERIFY(!ini.ValueExists("Main", "Extra"));
    QVERIFY(!ini.ValueExists("Main", "Loose"));
    QVERIFY(!ini.ValueExists("Main", ""));
    QVERIFY(!ini.ValueExists("Empty", "Port"));
}

void TestIniFile::missingOrUnreadableFileReadsDefaults()
{
    QVERIFY(QDir(m_dir->path()).mkdir("folder"));
    for (const QString& name : { QStringLiteral("missing.ini"), QStringLiteral("folder") }) {
        const IniFile ini(path(name));
        QCOMPARE(ini.ReadString("A", "x", "def"), QStringLiteral("def"));
        QCOMPARE(ini.ReadInteger("A", "x", 5), 5);
        QCOMPARE(ini.ReadBool("A", "x", true), true);
        QVERIFY(!ini.SectionExists("A"));
        QVERIFY(!ini.ValueExists("A", "x"));
        QCOMPARE(ini.ReadSection("A"), QStringList());
        QCOMPARE(ini.ReadSections(), QStringList());
    }
}

void TestIniFile::editBetweenCallsIsSeen()
{
    IniFile ini(path());
    put("[A]\r\nx=1\r\n");
    QCOMPARE(ini.ReadInteger("A", "x", 0), 1);

    put("[A]\r\nx=2\r\n[B]\r\n");
    QCOMPARE(ini.ReadInteger("A", "x", 0), 2);
    QCOMPARE(ini.ReadSections(), QStringList({ "A", "B" }));

    QVERIFY(QFile::remove(path()));
    QCOMPARE(ini.ReadInteger("A", "x", 0), 0);

    ini.WriteString("A", "x", "3");
    put(bytesOf() + "; by hand\r\n");
    ini.WriteString("A", "y", "4");
    QCOMPARE(bytesOf(), QByteArray("[A]\r\nx=3\r\ny=4\r\n; by hand\r\n"));
}

void TestIniFile::rewrite_data()
{
    QTest::addColumn<bool>("existing");
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<Edit>("edit");
    QTest::addColumn<QByteArray>("after");

    const auto write = [](const QString& section, const QString& key, const QString& value) {
        return Edit([=](IniFile& ini) { ini.WriteString(section, key, value); });
    };
    const auto row
        = [](const char* name, const QByteArray& before, const Edit& edit,
              const QByteArray& after) { QTest::newRow(name) << true << before << edit << after; };
    const auto fresh = [](const char* name, const Edit& edit, const QByteArray& after) {
        QTest::newRow(name) << false << QByteArray() << edit << after;
    };

    row("value updated in place, other lines kept",
        "; Kivotec\r\n[Main]\r\nPort = COM1 \r\n; note\r\nunknown line\r\nBaud=9600\r\n",
        write("MAIN", "port", "COM7"),
        "; Kivotec\r\n[Main]\r\nPort = COM7\r\n; note\r\nunknown line\r\nBaud=9600\r\n");
    row("only the first duplicate updated", "[A]\r\nx=1\r\nX=2\r\n", write("A", "x", "3"),
        "[A]\r\nx=3\r\nX=2\r\n");
    row("key appended before blank lines and comments ending the section",
        "[A]\r\nx=1\r\n\r\n; about B\r\n[B]\r\ny=2\r\n", write("a", "z", "3"),
        "[A]\r\nx=1\r\nz=3\r\n\r\n; about B\r\n[B]\r\ny=2\r\n");
    row("key appended to the last section", "[A]\r\nx=1\r\n\r\n", write("A", "z", "3"),
        "[A]\r\nx=1\r\nz=3\r\n\r\n");
    row("key appended under a bare header", "[A]\r\n[B]\r\n", write("A", "x", "1"),
        "[A]\r\nx=1\r\n[B]\r\n");
    row("key appended to the first of duplicate sections", "[A]\r\nx=1\r\n[B]\r\n[a]\r\ny=2\r\n",
        write("A", "y", "3"), "[A]\r\nx=1\r\ny=3\r\n[B]\r\n[a]\r\ny=2\r\n");
    row("new section appended at the end", "[A]\r\nx=1\r\n",
        write("COM1/C000_page0", "Title", "Strona"),
        "[A]\r\nx=1\r\n[COM1/C000_page0]\r\nTitle=Strona\r\n");
    fresh("new file uses CRLF", write("A", "x", "1"), "[A]\r\nx=1\r\n");
    row("file without any line break gets CRLF", "[A]", write("A", "x", "1"), "[A]\r\nx=1\r\n");
    row("LF file stays LF", "[A]\nx=1\n", write("A", "y", "2"), "[A]\nx=1\ny=2\n");
    row("break added after the last line", "[A]\r\nx=1", write("A", "x", "2"), "[A]\r\nx=2\r\n");
    row("last line without a break keeps none while it stays last", "[A]\r\nx=1\r\n[B]\r\ny=2",
        write("A", "x", "3"), "[A]\r\nx=3\r\n[B]\r\ny=2");
    row("lone CR at the end of an LF file stays", "[A]\nx=1\ny=2\r", write("A", "x", "3"),
        "[A]\nx=3\ny=2\r");
    row("lone CR at the end of an LF file stays on its rewritten line", "[A]\nx=1\r",
        write("A", "x", "2"), "[A]\nx=2\r");
    row("line after a lone CR that ended the file", "[A]\nx=1\r", write("A", "y", "2"),
        "[A]\nx=1\r\ny=2\n");
    row("section after a lone CR that ended a CRLF file", "[A]\r\nx=1\r", write("B", "y", "2"),
        "[A]\r\nx=1\r\n[B]\r\ny=2\r\n");
    // Lines that are not ours go back byte for byte, whatever breaks they have.
    row("line of carriage returns in an LF file", "[A]\nx=1\n\r\r\r\n[B]\n", write("A", "y", "2"),
        "[A]\nx=1\ny=2\n\r\r\r\n[B]\n");
    row("line of carriage returns in a CRLF file", "\r\r\n[A]\r\nx=1\r\n", write("A", "x", "2"),
        "\r\r\n[A]\r\nx=2\r\n");
    row("CRLF line in an LF file", "[A]\nk=0\r\nx=1\n", write("A", "x", "2"), "[A]\nk=0\r\nx=2\n");
    row("LF lines in a CRLF file, the rewritten one too", "[A]\r\nx=1\nk=0\n", write("A", "x", "2"),
        "[A]\r\nx=2\nk=0\n");
    row("lines outside sections and odd lines survive",
        "x=0\r\n=5\r\n[B\r\n[A]\r\n# hash\r\nk=1\r\n", write("A", "k", "2"),
        "x=0\r\n=5\r\n[B\r\n[A]\r\n# hash\r\nk=2\r\n");
    row("binary garbage survives", raw("[A]\r\n\x00\x01\xFF\x90 junk\r\nx=1\r\n"),
        write("A", "x", "2"), raw("[A]\r\n\x00\x01\xFF\x90 junk\r\nx=2\r\n"));
    fresh("blanks around written names dropped", write(" A ", " x ", "1"), "[A]\r\nx=1\r\n");
    fresh("line breaks in a value become spaces", write("A", "x", "a\r\nb"), "[A]\r\nx=a  b\r\n");
    fresh(
        "WriteInteger writes decimal", [](IniFile& ini) { ini.WriteInteger("A", "x", -42); },
        "[A]\r\nx=-42\r\n");
    row(
        "WriteBool writes 1 and 0", "[A]\r\nOn=yes\r\nOff=1\r\n",
        [](IniFile& ini) {
            ini.WriteBool("A", "On", true);
            ini.WriteBool("A", "Off", false);
        },
        "[A]\r\nOn=1\r\nOff=0\r\n");
    fresh("Polish text written in Windows-1250",
        write(QStringLiteral("Łódź"), "Ulica", QStringLiteral("Żaba śpi, €")),
        raw("[\xA3\xF3"
            "d\x9F]\r\nUlica=\xAF"
            "aba \x9Cpi, \x80\r\n"));
    row("undefined Windows-1250 bytes written back", raw("[A]\r\nm=\x81\x83\x88\x90\x98\r\n"),
        write("A", "y", "1"), raw("[A]\r\nm=\x81\x83\x88\x90\x98\r\ny=1\r\n"));
    fresh("C1 control outside Windows-1250 needs UTF-8", write("A", "x", QStringLiteral("\u0082")),
        raw("\xEF\xBB\xBF[A]\r\nx=\xC2\x82\r\n"));
    row("character outside Windows-1250 makes the whole file UTF-8 with BOM",
        raw("[A]\r\nm=\xA3\r\n"), write("A", "x", QStringLiteral("→")),
        raw("\xEF\xBB\xBF[A]\r\nm=\xC5\x81\r\nx=\xE2\x86\x92\r\n"));
    row("plain value into a UTF-8 file keeps it UTF-8",
        raw("\xEF\xBB\xBF[A]\r\nx=\xE2\x86\x92\r\n"), write("A", "y", "1"),
        raw("\xEF\xBB\xBF[A]\r\nx=\xE2\x86\x92\r\ny=1\r\n"));
    row("UTF-8 look-alike outside Windows-1250 is taken as Windows-1250, its bytes kept",
        raw("[A]\nx=\xD0\x96\n"), write("A", "y", "1"), raw("[A]\nx=\xD0\x96\ny=1\n"));
    // A file keeps the encoding it was read in: a Linux user's UTF-8 file stays UTF-8.
    row("UTF-8 file without BOM stays UTF-8, its LF kept", raw("[A]\nx=\xC5\x81\n"),
        write("A", "y", "1"), raw("[A]\nx=\xC5\x81\ny=1\n"));
    row("Polish text into a UTF-8 file without BOM", raw("[Kot\xC5\x82ownia]\nTemp=1\n"),
        write(QStringLiteral("Kotłownia"), "Nazwa", QStringLiteral("Piec żółty")),
        raw("[Kot\xC5\x82ownia]\nTemp=1\nNazwa=Piec \xC5\xBC\xC3\xB3\xC5\x82ty\n"));
    row("Polish text into a UTF-8 file with BOM",
        raw("\xEF\xBB\xBF[Kot\xC5\x82ownia]\r\nTemp=1\r\n"),
        write(QStringLiteral("Kotłownia"), "Temp", QStringLiteral("ciepło")),
        raw("\xEF\xBB\xBF[Kot\xC5\x82ownia]\r\nTemp=ciep\xC5\x82o\r\n"));
    row(
        "UTF-8 file with BOM keeps it once nothing needs UTF-8",
        raw("\xEF\xBB\xBF[A]\r\nm=\xC5\x81\r\nx=\xD0\x96\r\n"),
        [](IniFile& ini) { ini.DeleteKey("A", "x"); }, raw("\xEF\xBB\xBF[A]\r\nm=\xC5\x81\r\n"));
    row("UTF-8 file with BOM of ASCII only keeps it", raw("\xEF\xBB\xBF[A]\nx=1\n"),
        write("A", "x", "2"), raw("\xEF\xBB\xBF[A]\nx=2\n"));
    // Read back without a mark, "\xE2\x86\x92" would be taken for the Windows-1250 "â†’".
    row("character outside Windows-1250 gives a UTF-8 file without BOM one",
        raw("[A]\nx=\xC5\x81\n"), write("A", "y", QStringLiteral("→")),
        raw("\xEF\xBB\xBF[A]\nx=\xC5\x81\ny=\xE2\x86\x92\n"));
    row("Windows-1250 file with Polish text stays Windows-1250",
        raw("[Kot\xB3ownia]\r\nTemp=1\r\n"),
        write(QStringLiteral("Kotłownia"), "Nazwa", QStringLiteral("Piec żółty")),
        raw("[Kot\xB3ownia]\r\nTemp=1\r\nNazwa=Piec \xBF\xF3\xB3ty\r\n"));
    row("Windows-1250 capitals that pass for UTF-8 stay Windows-1250",
        raw("[A]\r\nx=D\xD3\xA3\r\n"), write("A", "y", QStringLiteral("ż")),
        raw("[A]\r\nx=D\xD3\xA3\r\ny=\xBF\r\n"));
    row("ASCII file takes Polish text in Windows-1250", "[A]\r\nx=1\r\n",
        write("A", "y", QStringLiteral("ł")), raw("[A]\r\nx=1\r\ny=\xB3\r\n"));
    row(
        "erased sections leave the comments before the next one",
        "; top\r\n[A]\r\nx=1\r\n; inside\r\ny=2\r\n\r\n; about B\r\n[B]\r\nz=3\r\n[a]\r\nw=4\r\n",
        [](IniFile& ini) { ini.EraseSection("a"); }, "; top\r\n\r\n; about B\r\n[B]\r\nz=3\r\n");
    row(
        "erasing the only section empties the file", "[A]\r\nx=1\r\n",
        [](IniFile& ini) { ini.EraseSection("A"); }, "");
    row(
        "deleted key leaves other sections alone",
        "x=1\r\n[A]\r\nx=1\r\ny=2\r\nX=3\r\n[B]\r\nx=4\r\n[a]\r\nx=5\r\n",
        [](IniFile& ini) { ini.DeleteKey("A", "x"); },
        "x=1\r\n[A]\r\ny=2\r\n[B]\r\nx=4\r\n[a]\r\n");
}

void TestIniFile::rewrite()
{
    QFETCH(bool, existing);
    QFETCH(QByteArray, before);
    QFETCH(Edit, edit);
    QFETCH(QByteArray, after);

    if (existing)
        put(before);
    IniFile ini(path());
    edit(ini);
    QCOMPARE(bytesOf(), after);
}

void TestIniFile::roundTrip_data()
{
    QTest::addColumn<QString>("section");
    QTest::addColumn<QString>("value");

    QTest::newRow("Polish letters") << "Ustawienia" << QStringLiteral("Zażółć gęślą jaźń");
    QTest::newRow("arrow") << "Ustawienia" << QStringLiteral("COM1 → COM3");
    QTest::newRow("Cyrillic") << "Ustawienia" << QStringLiteral("Жук");
    QTest::newRow("CJK") << "Ustawienia" << QStringLiteral("日本語");
    QTest::newRow("outside the BMP") << "Ustawienia" << QStringLiteral("😀");
    QTest::newRow("undefined Windows-1250 byte") << "Ustawienia" << QStringLiteral("\u0081\u0090");
    QTest::newRow("section with a slash") << "COM1/C000_page0" << QStringLiteral("Strona");
    QTest::newRow("agent section") << "agent@host.pl/Serwer/PC/COM3/C001" << QStringLiteral("Piec");
    QTest::newRow("non-Windows-1250 section") << QStringLiteral("Пульт/COM1") << "1";
}

void TestIniFile::roundTrip()
{
    QFETCH(QString, section);
    QFETCH(QString, value);

    put(raw("[Og\xF3lne]\r\nMiasto=\xA3\xF3"
            "d\x9F\r\n"));
    IniFile ini(path());
    ini.WriteString(section, "Nazwa", value);
    ini.WriteInteger(section, "Numer", 12);

    const IniFile again(path());
    QCOMPARE(again.ReadString(section, "Nazwa", "-"), value);
    QCOMPARE(again.ReadInteger(section, "Numer", 0), 12);
    QCOMPARE(again.ReadString(QStringLiteral("Ogólne"), "Miasto", "-"), QStringLiteral("Łódź"));
    QCOMPARE(again.ReadSections(), QStringList({ QStringLiteral("Ogólne"), section }));
    QCOMPARE(again.ReadSection(section), QStringList({ "Nazwa", "Numer" }));
}

void TestIniFile::editsThatChangeNothingCreateNoFile()
{
    IniFile ini(path());
    ini.DeleteKey("A", "x");
    ini.EraseSection("A");
    QVERIFY(!QFile::exists(path()));
}

void TestIniFile::handEditedFileKeepsItsEncoding_data()
{
    QTest::addColumn<QString>("before");
    QTest::addColumn<Edit>("edit");
    QTest::addColumn<QString>("after");

    // As a Linux editor leaves them: UTF-8 with LF and no mark, and with CRLF and a mark.
    QTest::newRow("UTF-8 without a mark, a page added")
        << "Cards-utf8.ini" << Edit([](IniFile& ini) {
               ini.WriteInteger("ttyUSB0/C000", "CNT", 2);
               ini.WriteString("ttyUSB0/C000/page1", "name", QStringLiteral("Łazienka"));
           })
        << "Cards-utf8-after.ini";
    QTest::newRow("UTF-8 with a mark, a gauge renamed")
        << "Panels-utf8-bom.ini" << Edit([](IniFile& ini) {
               ini.WriteString("ttyUSB0/C000/page0_Gbx0", "page0_Gbx0_GAUGE0_subname",
                   QStringLiteral("Powrót z grzejników"));
           })
        << "Panels-utf8-bom-after.ini";
}

void TestIniFile::handEditedFileKeepsItsEncoding()
{
    QFETCH(QString, before);
    QFETCH(Edit, edit);
    QFETCH(QString, after);

    const auto fixture = [](const QString& name) {
        QFile file(QStringLiteral(KIVOTEC_FIXTURES "/ini/") + name);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };
    const QByteArray original = fixture(before);
    QVERIFY(!original.isEmpty());
    put(original);
    IniFile ini(path());
    edit(ini);
    QCOMPARE(bytesOf(), fixture(after));
}

void TestIniFile::writeFailure_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("what");

    QTest::newRow("parent is a regular file")
        << "plik.txt/Konfiguracja.ini"
        << QByteArray("Unable to write to plik.txt/Konfiguracja.ini");
    QTest::newRow("target is a folder")
        << "./Konfiguracja.ini" << QByteArray("Unable to write to ./Konfiguracja.ini");
    QTest::newRow("parent folder missing")
        << "brak/Konfiguracja.ini" << QByteArray("Unable to write to brak/Konfiguracja.ini");
    QTest::newRow("non-ASCII name") << QStringLiteral("brak/Łódź.ini")
                                    << raw("Unable to write to brak/\xC5\x81\xC3\xB3"
                                           "d\xC5\xBA.ini");
}

void TestIniFile::writeFailure()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, what);

    put("[A]\r\nx=1\r\n", "plik.txt");
    QVERIFY(QDir(m_dir->path()).mkdir("Konfiguracja.ini"));
    const QString previous = QDir::currentPath();
    QVERIFY(QDir::setCurrent(m_dir->path()));
    const auto restore = qScopeGuard([&previous] { QDir::setCurrent(previous); });

    IniFile ini(name);
    std::optional<EIniFileException> caught;
    try {
        ini.WriteString("A", "x", "2");
    } catch (const EIniFileException& e) {
        caught = e;
    }
    QVERIFY(caught);
    QCOMPARE(QByteArray(caught->what()), what);
    QCOMPARE(caught->Message(), QString::fromUtf8(what));
    QCOMPARE(bytesOf("plik.txt"), QByteArray("[A]\r\nx=1\r\n"));
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
        QStringList({ "Konfiguracja.ini", "plik.txt" }));
}

void TestIniFile::readOnlyFolderKeepsOldFile()
{
    const QByteArray old = "; stare\r\n[A]\r\nx=1\r\n[B]\r\ny=2\r\n";
    QVERIFY(QDir(m_dir->path()).mkdir("ro"));
    put(old, "ro/Konfiguracja.ini");
    QFile folder(path("ro"));
    const QFile::Permissions writable = folder.permissions();
    QVERIFY(folder.setPermissions(QFile::ReadOwner | QFile::ExeOwner | QFile::ReadGroup
        | QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther));
    const auto restore = qScopeGuard([&] { folder.setPermissions(writable); });

    QFile probe(path("ro/probe"));
    std::optional<QScopeGuard<std::function<void()>>> mutable_;
    if (probe.open(QIODevice::WriteOnly)) {
        probe.remove();
        // Root writes through permissions; an immutable folder refuses even root.
        const QString folderPath = path("ro");
        if (QProcess::execute(QStringLiteral("chattr"), { QStringLiteral("+i"), folderPath }) != 0)
            KIVOTEC_SKIP(
                "Folder permissions are not enforced for this user, and chattr is refused");
        mutable_.emplace(std::function<void()>([folderPath] {
            QProcess::execute(QStringLiteral("chattr"), { QStringLiteral("-i"), folderPath });
        }));
    }

    const QString previous = QDir::currentPath();
    QVERIFY(QDir::setCurrent(path("ro")));
    const auto back = qScopeGuard([&previous] { QDir::setCurrent(previous); });

    IniFile ini("./Konfiguracja.ini");
    const Edit edits[] = {
        [](IniFile& ini) { ini.WriteString("A", "x", "2"); },
        [](IniFile& ini) { ini.WriteBool("C", "z", true); },
        [](IniFile& ini) { ini.EraseSection("B"); },
        [](IniFile& ini) { ini.DeleteKey("A", "x"); },
    };
    for (const Edit& edit : edits) {
        QString message;
        try {
            edit(ini);
        } catch (const EIniFileException& e) {
            message = e.Message();
        }
        QCOMPARE(message, QStringLiteral("Unable to write to ./Konfiguracja.ini"));
        QCOMPARE(bytesOf("ro/Konfiguracja.ini"), old);
        QCOMPARE(QDir(path("ro")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
            QStringList({ "Konfiguracja.ini" }));
    }
}

KIVOTEC_TEST_GUILESS_MAIN(TestIniFile)
#include "tst_ini_file.moc"
