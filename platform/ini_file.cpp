// INI files: a line list for rewrites that keep what they do not touch, a cached parse for reads.
#include "platform/ini_file.h"

#include "platform/cp1250.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <QSaveFile>
#include <algorithm>
#include <chrono>
#include <cstring>
#include <optional>
#include <sys/stat.h>
#include <vector>

class IniParsedSection
{
public:
    QHash<QString, QString> values;
    // Spelt as in the file, for ReadSection; the hash above is keyed by the folded names.
    QStringList keys;
};

class IniParsedFile
{
public:
    QHash<QString, std::shared_ptr<const IniParsedSection>> sections;
    QStringList sectionNames;
};

using Parsed = IniParsedFile;

namespace {

const QByteArray utf8Bom("\xEF\xBB\xBF");

enum class LineKind { Blank, Comment, Section, Key, Other };

struct Line
{
    QString text;
    LineKind kind = LineKind::Other;
    QString name;
    qsizetype valueStart = 0;
    // The break the line ended with in the file, written back as it was, so a file with mixed
    // breaks or stray carriage returns does not change at every rewrite; empty for a line of our
    // own, which takes the file's usual break.
    QString lineBreak;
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
    if (bytes.startsWith(utf8Bom)) {
        text = QString::fromUtf8(QByteArrayView(bytes).sliced(utf8Bom.size()));
    } else {
        // Polish capitals in Windows-1250 can pass for UTF-8 ("DÓŁ" is 44 D3 A3, "Dӣ" in
        // UTF-8): a file that decodes to a character Windows-1250 lacks was written in it.
        if (Cp1250::looksLikeUtf8(bytes))
            text = QString::fromUtf8(bytes);
        if (text.isEmpty() || !Cp1250::encode(text))
            text = Cp1250::decode(bytes);
    }

    QStringList parts = text.split(u'\n');
    // The break after the last line does not start another line.
    const bool brokenAtEnd = parts.last().isEmpty();
    if (brokenAtEnd)
        parts.removeLast();
    doc.lines.reserve(parts.size());
    for (qsizetype i = 0; i < parts.size(); ++i) {
        QString& part = parts[i];
        const bool cr = part.endsWith(u'\r');
        if (cr)
            part.chop(1);
        Line line = parseLine(part);
        if (i + 1 < parts.size() || brokenAtEnd)
            line.lineBreak = cr ? QStringLiteral("\r\n") : QStringLiteral("\n");
        doc.lines.append(std::move(line));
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
    const QFileInfo info(fileName);
    if (info.isFile() && info.size() > kMaxIniFileSize)
        throw EIniFileException(fileName, IniFileTooLargeText(fileName));
    std::optional<Document> doc = load(fileName);
    if (!doc)
        throw EIniFileException(fileName);
    return *doc;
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

int integerOr(const QString* value, int def)
{
    if (!value)
        return def;
    return parseInteger(*value).value_or(def);
}

bool boolOr(const QString* value, bool def)
{
    if (!value)
        return def;
    const std::optional<int> number = parseInteger(*value);
    return number ? *number != 0 : def;
}

// Case folding gives one string for exactly the names that compare equal without regard to case,
// so a hash keyed by it finds what a case-insensitive search of the lines would find.
QString foldedName(const QString& name)
{
    const QStringView trimmed = trimBlanks(name);
    // Names are nearly always ASCII, where folding is lowering, and full folding costs far more
    // than the hash lookup it serves.
    bool ascii = true;
    bool lower = true;
    for (const QChar c : trimmed) {
        const char16_t u = c.unicode();
        ascii = ascii && u < 0x80;
        lower = lower && !(u >= 'A' && u <= 'Z');
    }
    if (!ascii)
        return trimmed.toString().toCaseFolded();
    if (lower)
        return trimmed.size() == name.size() ? name : trimmed.toString();
    QString folded(trimmed.size(), Qt::Uninitialized);
    QChar* out = folded.data();
    for (const QChar c : trimmed) {
        const char16_t u = c.unicode();
        *out++ = QChar(u >= 'A' && u <= 'Z' ? char16_t(u + ('a' - 'A')) : u);
    }
    return folded;
}

std::shared_ptr<const Parsed> emptyParsed()
{
    static const std::shared_ptr<const Parsed> empty = std::make_shared<const Parsed>();
    return empty;
}

std::shared_ptr<const Parsed> index(const Document& doc)
{
    auto parsed = std::make_shared<Parsed>();
    std::shared_ptr<IniParsedSection> current;
    for (const Line& line : doc.lines) {
        if (line.kind == LineKind::Section) {
            const QString folded = foldedName(line.name);
            if (parsed->sections.contains(folded)) {
                // Like Windows, reads look only at the first section of a name.
                current.reset();
            } else {
                current = std::make_shared<IniParsedSection>();
                parsed->sections.insert(folded, current);
                parsed->sectionNames.append(line.name);
            }
        } else if (line.kind == LineKind::Key && current) {
            const QString folded = foldedName(line.name);
            if (!current->values.contains(folded)) {
                current->values.insert(folded, valueOf(line));
                current->keys.append(line.name);
            }
        }
    }
    return parsed;
}

struct Stamp
{
    dev_t device = 0;
    ino_t inode = 0;
    qint64 size = 0;
    qint64 modified = 0;
    // Set by the system on every change and never by a program, unlike the modification time,
    // which "cp -p" or "touch -r" put back after rewriting a file in place.
    qint64 changed = 0;

    bool operator==(const Stamp&) const = default;
};

qint64 nanosecondsOf(const timespec& time)
{
    return qint64(time.tv_sec) * 1000000000 + time.tv_nsec;
}

Stamp stampOf(const struct stat& info)
{
    return { info.st_dev, info.st_ino, qint64(info.st_size), nanosecondsOf(info.st_mtim),
        nanosecondsOf(info.st_ctim) };
}

qint64 currentTime()
{
    using namespace std::chrono;
    return duration_cast<nanoseconds>(system_clock::now().time_since_epoch()).count();
}

// File times come from a clock that may tick coarsely (every two seconds on FAT) or run apart
// from ours (a network share), so a file changed this close to when we read it may change again
// without its stamp showing it: such a file is compared byte by byte until it has settled.
constexpr qint64 racyMargin = 2000000000;

struct CacheEntry
{
    QByteArray nativeName;
    Stamp stamp;
    std::shared_ptr<const Parsed> parsed;
    // The content the parse came from, kept only as long as the stamp cannot vouch for it.
    QByteArray bytes;
    qint64 verifiedAt = 0;
    quint64 lastUse = 0;
    // Too large to be read: the entry only remembers that the user was told about this version.
    bool refused = false;

    bool racy() const { return std::max(stamp.modified, stamp.changed) >= verifiedAt - racyMargin; }
};

// In pieces, so that the usual answer, no change, needs no copy of a large file.
bool sameContent(QFile& file, const QByteArray& bytes)
{
    std::vector<char> buffer(1 << 16);
    qsizetype offset = 0;
    for (;;) {
        const qint64 count = file.read(buffer.data(), qint64(buffer.size()));
        if (count < 0)
            return false;
        if (count == 0)
            return offset == bytes.size();
        if (count > bytes.size() - offset
            || std::memcmp(buffer.data(), bytes.constData() + offset, size_t(count)) != 0)
            return false;
        offset += count;
    }
}

// Keyed by the absolute name as given: two spellings of one file get two entries, each checked
// against the file on its own, which costs memory but never a stale read.
QString cacheKey(const QString& fileName)
{
    if (QDir::isAbsolutePath(fileName))
        return fileName;
    return QDir::currentPath() + u'/' + fileName;
}

class ParseCache
{
public:
    std::shared_ptr<const Parsed> get(const QString& fileName);
    void forget(const QString& fileName);
    void setTooLargeHandler(std::function<void(const QString&)> handler);

private:
    void evict(const QString& keep);
    // Called with the lock held; tells the user outside it.
    std::shared_ptr<const Parsed> refuse(QMutexLocker<QMutex>& lock, const QString& fileName,
        const QString& key, const QByteArray& nativeName, const struct stat& info);

    // A few settings files and the dashboard's two; a parse takes several times its file's size.
    // The application's four files fit whatever their size, so that reading them in turn, as
    // every poll does, never parses one again while it has not changed.
    static constexpr qsizetype maxFiles = 16;
    static constexpr qint64 maxTotalSize = 4 * kMaxIniFileSize;

    std::function<void(const QString&)> m_tooLarge;

    QMutex m_mutex;
    QHash<QString, CacheEntry> m_entries;
    quint64 m_uses = 0;
};

ParseCache& parseCache()
{
    static ParseCache cache;
    return cache;
}

std::shared_ptr<const Parsed> ParseCache::get(const QString& fileName)
{
    const QString key = cacheKey(fileName);
    QMutexLocker lock(&m_mutex);
    auto found = m_entries.find(key);
    const bool cached = found != m_entries.end();
    const QByteArray nativeName = cached ? found->nativeName : QFile::encodeName(key);

    struct stat info;
    if (::stat(nativeName.constData(), &info) != 0) {
        if (cached)
            m_entries.erase(found);
        return emptyParsed();
    }
    if (!S_ISREG(info.st_mode)) {
        // The stamp of a folder or a device says nothing about what reading it gives.
        if (cached)
            m_entries.erase(found);
        lock.unlock();
        return index(loadForReading(fileName));
    }
    if (qint64(info.st_size) > kMaxIniFileSize)
        return refuse(lock, fileName, key, nativeName, info);
    if (cached && !found->refused && found->stamp == stampOf(info) && !found->racy()) {
        found->lastUse = ++m_uses;
        return found->parsed;
    }

    // Taken before reading, so that a change made while we read falls within the margin.
    const qint64 now = currentTime();
    QFile file(key);
    struct stat opened;
    // The open file's own stamp, as the name may have been pointed at another file meanwhile.
    if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered)
        || ::fstat(file.handle(), &opened) != 0) {
        if (cached)
            m_entries.erase(found);
        return emptyParsed();
    }
    if (qint64(opened.st_size) > kMaxIniFileSize)
        return refuse(lock, fileName, key, nativeName, opened);
    if (cached && !found->refused && found->racy()
        && qint64(opened.st_size) == found->bytes.size()) {
        if (sameContent(file, found->bytes)) {
            found->stamp = stampOf(opened);
            found->verifiedAt = now;
            if (!found->racy())
                found->bytes = QByteArray();
            found->lastUse = ++m_uses;
            return found->parsed;
        }
        file.seek(0);
    }

    const QByteArray bytes = file.readAll();
    CacheEntry entry;
    entry.nativeName = nativeName;
    entry.stamp = stampOf(opened);
    entry.verifiedAt = now;
    entry.parsed = index(parse(bytes));
    if (entry.racy())
        entry.bytes = bytes;
    entry.lastUse = ++m_uses;
    const std::shared_ptr<const Parsed> parsed = entry.parsed;
    m_entries.insert(key, std::move(entry));
    evict(key);
    return parsed;
}

std::shared_ptr<const Parsed> ParseCache::refuse(QMutexLocker<QMutex>& lock,
    const QString& fileName, const QString& key, const QByteArray& nativeName,
    const struct stat& info)
{
    auto found = m_entries.find(key);
    const bool told = found != m_entries.end() && found->refused && found->stamp == stampOf(info);
    if (told) {
        found->lastUse = ++m_uses;
    } else {
        CacheEntry entry;
        entry.nativeName = nativeName;
        entry.stamp = stampOf(info);
        entry.parsed = emptyParsed();
        entry.refused = true;
        entry.lastUse = ++m_uses;
        m_entries.insert(key, std::move(entry));
        evict(key);
    }
    const std::function<void(const QString&)> tell = told ? nullptr : m_tooLarge;
    lock.unlock();
    if (tell)
        tell(IniFileTooLargeText(fileName));
    return emptyParsed();
}

void ParseCache::setTooLargeHandler(std::function<void(const QString&)> handler)
{
    QMutexLocker lock(&m_mutex);
    m_tooLarge = std::move(handler);
}

void ParseCache::forget(const QString& fileName)
{
    const QString key = cacheKey(fileName);
    QMutexLocker lock(&m_mutex);
    m_entries.remove(key);
}

void ParseCache::evict(const QString& keep)
{
    for (;;) {
        qint64 totalSize = 0;
        auto oldest = m_entries.end();
        for (auto i = m_entries.begin(); i != m_entries.end(); ++i) {
            totalSize += i->refused ? 0 : i->stamp.size;
            if (i.key() != keep && (oldest == m_entries.end() || i->lastUse < oldest->lastUse))
                oldest = i;
        }
        if (oldest == m_entries.end()
            || (m_entries.size() <= maxFiles && totalSize <= maxTotalSize))
            return;
        m_entries.erase(oldest);
    }
}

QByteArray serialize(const Document& doc)
{
    const QString lineBreak = doc.crlf ? QStringLiteral("\r\n") : QStringLiteral("\n");
    QString text;
    for (const Line& line : doc.lines) {
        text += line.text;
        text += line.lineBreak.isEmpty() ? lineBreak : line.lineBreak;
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
    const bool written
        = file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.commit();
    // The file's new stamp would show the change anyway; this only frees the old parse early.
    parseCache().forget(fileName);
    if (!written)
        throw EIniFileException(fileName);
}

std::shared_ptr<const IniParsedSection> sectionOf(const Parsed& parsed, const QString& section)
{
    return parsed.sections.value(foldedName(section));
}

}

EIniFileException::EIniFileException(const QString& fileName)
    : std::runtime_error(QStringLiteral("Unable to write to %1").arg(fileName).toStdString())
{
}

EIniFileException::EIniFileException(const QString&, const QString& message)
    : std::runtime_error(message.toStdString())
{
}

QString EIniFileException::Message() const { return QString::fromUtf8(what()); }

QString IniFileTooLargeText(const QString& fileName)
{
    return QStringLiteral("Plik ustawień %1 jest większy niż 16 MB, więc nie zostanie wczytany "
                          "ani zmieniony. Zmniejsz go lub usuń.")
        .arg(QFileInfo(fileName).fileName());
}

void SetIniFileTooLargeHandler(std::function<void(const QString& text)> handler)
{
    parseCache().setTooLargeHandler(std::move(handler));
}

IniFile::IniFile(const QString& fileName)
    : m_fileName(fileName)
{
}

IniSectionValues::IniSectionValues() = default;

IniSectionValues::IniSectionValues(std::shared_ptr<const IniParsedSection> section)
    : m_section(std::move(section))
{
}

const QString* IniSectionValues::Find(const QString& key) const
{
    if (!m_section)
        return nullptr;
    const auto found = m_section->values.constFind(foldedName(key));
    return found == m_section->values.cend() ? nullptr : &*found;
}

QString IniSectionValues::String(const QString& key, const QString& def) const
{
    const QString* value = Find(key);
    return value ? *value : def;
}

int IniSectionValues::Integer(const QString& key, int def) const
{
    return integerOr(Find(key), def);
}

bool IniSectionValues::Bool(const QString& key, bool def) const { return boolOr(Find(key), def); }

bool IniSectionValues::Has(const QString& key) const { return Find(key) != nullptr; }

IniReading::IniReading() = default;

IniReading::IniReading(std::shared_ptr<const IniParsedFile> file)
    : m_file(std::move(file))
{
}

IniSectionValues IniReading::Section(const QString& section) const
{
    return m_file ? IniSectionValues(sectionOf(*m_file, section)) : IniSectionValues();
}

IniReading IniFile::Read() const { return IniReading(parseCache().get(m_fileName)); }

IniSectionValues IniFile::ReadSectionValues(const QString& section) const
{
    return IniSectionValues(sectionOf(*parseCache().get(m_fileName), section));
}

QString IniFile::ReadString(const QString& section, const QString& key, const QString& def) const
{
    return ReadSectionValues(section).String(key, def);
}

int IniFile::ReadInteger(const QString& section, const QString& key, int def) const
{
    return ReadSectionValues(section).Integer(key, def);
}

bool IniFile::ReadBool(const QString& section, const QString& key, bool def) const
{
    return ReadSectionValues(section).Bool(key, def);
}

bool IniFile::SectionExists(const QString& section) const
{
    return parseCache().get(m_fileName)->sections.contains(foldedName(section));
}

bool IniFile::ValueExists(const QString& section, const QString& key) const
{
    return ReadSectionValues(section).Has(key);
}

QStringList IniFile::ReadSection(const QString& section) const
{
    const std::shared_ptr<const IniParsedSection> found
        = sectionOf(*parseCache().get(m_fileName), section);
    return found ? found->keys : QStringList();
}

QStringList IniFile::ReadSections() const { return parseCache().get(m_fileName)->sectionNames; }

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
            // Keeps the key's spelling, the blanks around "=" and the line's break as the user
            // wrote them.
            const QString lineBreak = line.lineBreak;
            line = parseLine(line.text.left(line.valueStart) + text);
            line.lineBreak = lineBreak;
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
