// INI files kept as a list of lines, so a rewrite changes only the lines it means to change.
#include "platform/ini_file.h"

#include "platform/cp1250.h"

#include <QFile>
#include <QSaveFile>
#include <optional>

namespace {

const QByteArray utf8Bom("\xEF\xBB\xBF");

enum class LineKind { Blank, Comment, Section, Key, Other };

struct Line
{
    QString text;
    LineKind kind = LineKind::Other;
    QString name;
    qsizetype valueStart = 0;
};

struct Document
{
    QList<Line> lines;
    bool crlf = true;
    QByteArray bytes;
};

// Only ASCII blanks: a no-break space (0xA0 in Windows-1250) may be meant as part of a value.
bool isBlank(QChar c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\v' || c == u'\f'; }

QStringView trimBlanks(QStringView text)
{
    while (!text.isEmpty() && isBlank(text.front()))
        text = text.mid(1);
    while (!text.isEmpty() && isBlank(text.back()))
        text.chop(1);
    return text;
}

bool sameName(QStringView a, QStringView b) { return a.compare(b, Qt::CaseInsensitive) == 0; }

Line parseLine(const QString& text)
{
    Line line;
    line.text = text;
    const QStringView trimmed = trimBlanks(text);
    if (trimmed.isEmpty()) {
        line.kind = LineKind::Blank;
        return line;
    }
    if (trimmed.front() == u';' || trimmed.front() == u'#') {
        line.kind = LineKind::Comment;
        return line;
    }
    if (trimmed.front() == u'[') {
        // The last bracket, as Windows does, so a name may itself contain "]".
        const qsizetype close = trimmed.lastIndexOf(u']');
        if (close > 0) {
            line.kind = LineKind::Section;
            line.name = trimBlanks(trimmed.mid(1, close - 1)).toString();
            return line;
        }
    }
    const qsizetype equals = text.indexOf(u'=');
    if (equals >= 0) {
        const QStringView key = trimBlanks(QStringView(text).left(equals));
        if (!key.isEmpty()) {
            line.kind = LineKind::Key;
            line.name = key.toString();
            line.valueStart = equals + 1;
            while (line.valueStart < text.size() && isBlank(text[line.valueStart]))
                ++line.valueStart;
            return line;
        }
    }
    line.kind = LineKind::Other;
    return line;
}

QString valueOf(const Line& line)
{
    return trimBlanks(QStringView(line.text).mid(line.valueStart)).toString();
}

Document parse(const QByteArray& bytes)
{
    Document doc;
    doc.bytes = bytes;
    const qsizetype firstBreak = bytes.indexOf('\n');
    doc.crlf = firstBreak < 0 || (firstBreak > 0 && bytes[firstBreak - 1] == '\r');

    QString text;
    if (bytes.startsWith(utf8Bom))
        text = QString::fromUtf8(QByteArrayView(bytes).sliced(utf8Bom.size()));
    else if (Cp1250::looksLikeUtf8(bytes))
        text = QString::fromUtf8(bytes);
    else
        text = Cp1250::decode(bytes);

    QStringList parts = text.split(u'\n');
    // The break after the last line does not start another line.
    if (parts.last().isEmpty())
        parts.removeLast();
    doc.lines.reserve(parts.size());
    for (QString& part : parts) {
        if (part.endsWith(u'\r'))
            part.chop(1);
        doc.lines.append(parseLine(part));
    }
    return doc;
}

// Empty when the file exists but cannot be read; a missing file is an empty document.
std::optional<Document> load(const QString& fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly)) {
        if (file.exists())
            return std::nullopt;
        return Document {};
    }
    return parse(file.readAll());
}

Document loadForReading(const QString& fileName) { return load(fileName).value_or(Document {}); }

// Writing on top of a file we could not read would throw its content away.
Document loadForWriting(const QString& fileName)
{
    std::optional<Document> doc = load(fileName);
    if (!doc)
        throw EIniFileException(fileName);
    return *doc;
}

QByteArray serialize(const Document& doc)
{
    const QString lineBreak = doc.crlf ? QStringLiteral("\r\n") : QStringLiteral("\n");
    QString text;
    for (const Line& line : doc.lines) {
        text += line.text;
        text += lineBreak;
    }
    if (std::optional<QByteArray> bytes = Cp1250::encode(text))
        return *bytes;
    return utf8Bom + text.toUtf8();
}

void save(const QString& fileName, const Document& doc)
{
    const QByteArray bytes = serialize(doc);
    // Also keeps a no-op edit from creating a missing file or failing on a read-only one.
    if (bytes == doc.bytes)
        return;
    QSaveFile file(fileName);
    file.setDirectWriteFallback(false);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        throw EIniFileException(fileName);
}

qsizetype firstSection(const Document& doc, QStringView section)
{
    for (qsizetype i = 0; i < doc.lines.size(); ++i) {
        const Line& line = doc.lines[i];
        if (line.kind == LineKind::Section && sameName(line.name, section))
            return i;
    }
    return -1;
}

qsizetype sectionEnd(const Document& doc, qsizetype header)
{
    qsizetype i = header + 1;
    while (i < doc.lines.size() && doc.lines[i].kind != LineKind::Section)
        ++i;
    return i;
}

// Blank lines and comments closing a section usually introduce the next one, so they are left
// in front of it when keys are added to or removed with this section.
qsizetype contentEnd(const Document& doc, qsizetype header)
{
    qsizetype end = sectionEnd(doc, header);
    while (end > header + 1
        && (doc.lines[end - 1].kind == LineKind::Blank
            || doc.lines[end - 1].kind == LineKind::Comment))
        --end;
    return end;
}

// Like Windows, only the first section of a name is looked at when reading.
const Line* findKey(const Document& doc, QStringView section, QStringView key)
{
    const qsizetype header = firstSection(doc, trimBlanks(section));
    if (header < 0)
        return nullptr;
    const QStringView wanted = trimBlanks(key);
    const qsizetype end = sectionEnd(doc, header);
    for (qsizetype i = header + 1; i < end; ++i) {
        const Line& line = doc.lines[i];
        if (line.kind == LineKind::Key && sameName(line.name, wanted))
            return &line;
    }
    return nullptr;
}

std::optional<int> parseHex(QStringView digits)
{
    if (digits.isEmpty())
        return std::nullopt;
    quint64 value = 0;
    for (const QChar c : digits) {
        const char16_t u = c.unicode();
        int digit;
        if (u >= u'0' && u <= u'9')
            digit = u - u'0';
        else if (u >= u'a' && u <= u'f')
            digit = u - u'a' + 10;
        else if (u >= u'A' && u <= u'F')
            digit = u - u'A' + 10;
        else
            return std::nullopt;
        value = value * 16 + digit;
        if (value > 0xFFFFFFFFu)
            return std::nullopt;
    }
    // Eight hex digits are a 32-bit pattern, as Delphi reads them: "$FFFFFFFF" is -1.
    return static_cast<int>(static_cast<quint32>(value));
}

std::optional<int> parseDecimal(QStringView text)
{
    bool negative = false;
    if (!text.isEmpty() && (text.front() == u'-' || text.front() == u'+')) {
        negative = text.front() == u'-';
        text = text.mid(1);
    }
    if (text.isEmpty())
        return std::nullopt;
    qint64 value = 0;
    for (const QChar c : text) {
        if (c.unicode() < u'0' || c.unicode() > u'9')
            return std::nullopt;
        value = value * 10 + (c.unicode() - u'0');
        if (value > 2147483648LL)
            return std::nullopt;
    }
    if (negative)
        value = -value;
    if (value > 2147483647LL)
        return std::nullopt;
    return static_cast<int>(value);
}

std::optional<int> parseInteger(QStringView text)
{
    if (text.startsWith(u"0x", Qt::CaseInsensitive))
        return parseHex(text.mid(2));
    if (text.startsWith(u'$'))
        return parseHex(text.mid(1));
    return parseDecimal(text);
}

}

EIniFileException::EIniFileException(const QString& fileName)
    : std::runtime_error(QStringLiteral("Unable to write to %1").arg(fileName).toStdString())
{
}

QString EIniFileException::Message() const { return QString::fromUtf8(what()); }

IniFile::IniFile(const QString& fileName)
    : m_fileName(fileName)
{
}

QString IniFile::ReadString(const QString& section, const QString& key, const QString& def) const
{
    const Document doc = loadForReading(m_fileName);
    const Line* line = findKey(doc, section, key);
    return line ? valueOf(*line) : def;
}

int IniFile::ReadInteger(const QString& section, const QString& key, int def) const
{
    const Document doc = loadForReading(m_fileName);
    const Line* line = findKey(doc, section, key);
    if (!line)
        return def;
    return parseInteger(valueOf(*line)).value_or(def);
}

bool IniFile::ReadBool(const QString& section, const QString& key, bool def) const
{
    const Document doc = loadForReading(m_fileName);
    const Line* line = findKey(doc, section, key);
    if (!line)
        return def;
    const std::optional<int> value = parseInteger(valueOf(*line));
    return value ? *value != 0 : def;
}

bool IniFile::SectionExists(const QString& section) const
{
    return firstSection(loadForReading(m_fileName), trimBlanks(section)) >= 0;
}

bool IniFile::ValueExists(const QString& section, const QString& key) const
{
    const Document doc = loadForReading(m_fileName);
    return findKey(doc, section, key) != nullptr;
}

QStringList IniFile::ReadSection(const QString& section) const
{
    const Document doc = loadForReading(m_fileName);
    QStringList keys;
    const qsizetype header = firstSection(doc, trimBlanks(section));
    if (header < 0)
        return keys;
    const qsizetype end = sectionEnd(doc, header);
    for (qsizetype i = header + 1; i < end; ++i) {
        const Line& line = doc.lines[i];
        if (line.kind == LineKind::Key && !keys.contains(line.name, Qt::CaseInsensitive))
            keys.append(line.name);
    }
    return keys;
}

QStringList IniFile::ReadSections() const
{
    const Document doc = loadForReading(m_fileName);
    QStringList sections;
    for (const Line& line : doc.lines) {
        if (line.kind == LineKind::Section && !sections.contains(line.name, Qt::CaseInsensitive))
            sections.append(line.name);
    }
    return sections;
}

void IniFile::WriteString(const QString& section, const QString& key, const QString& value)
{
    Document doc = loadForWriting(m_fileName);
    const QString name = trimBlanks(section).toString();
    const QString wanted = trimBlanks(key).toString();
    // A line break would end the line early and turn the rest of the value into another line.
    QString text = value;
    text.replace(u'\r', u' ').replace(u'\n', u' ');

    const qsizetype header = firstSection(doc, name);
    if (header < 0) {
        doc.lines.append(parseLine(u'[' + name + u']'));
        doc.lines.append(parseLine(wanted + u'=' + text));
        save(m_fileName, doc);
        return;
    }
    const qsizetype end = sectionEnd(doc, header);
    for (qsizetype i = header + 1; i < end; ++i) {
        Line& line = doc.lines[i];
        if (line.kind == LineKind::Key && sameName(line.name, wanted)) {
            // Keeps the key's spelling and the blanks around "=" as the user wrote them.
            line = parseLine(line.text.left(line.valueStart) + text);
            save(m_fileName, doc);
            return;
        }
    }
    doc.lines.insert(contentEnd(doc, header), parseLine(wanted + u'=' + text));
    save(m_fileName, doc);
}

void IniFile::WriteInteger(const QString& section, const QString& key, int value)
{
    WriteString(section, key, QString::number(value));
}

void IniFile::WriteBool(const QString& section, const QString& key, bool value)
{
    WriteString(section, key, value ? QStringLiteral("1") : QStringLiteral("0"));
}

void IniFile::EraseSection(const QString& section)
{
    Document doc = loadForWriting(m_fileName);
    const QStringView name = trimBlanks(section);
    qsizetype header;
    while ((header = firstSection(doc, name)) >= 0)
        doc.lines.remove(header, contentEnd(doc, header) - header);
    save(m_fileName, doc);
}

void IniFile::DeleteKey(const QString& section, const QString& key)
{
    Document doc = loadForWriting(m_fileName);
    const QStringView name = trimBlanks(section);
    const QStringView wanted = trimBlanks(key);
    bool inSection = false;
    for (qsizetype i = 0; i < doc.lines.size();) {
        const Line& line = doc.lines[i];
        if (line.kind == LineKind::Section)
            inSection = sameName(line.name, name);
        if (inSection && line.kind == LineKind::Key && sameName(line.name, wanted))
            doc.lines.remove(i);
        else
            ++i;
    }
    save(m_fileName, doc);
}
