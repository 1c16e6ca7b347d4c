// SPDX-License-Identifier: GPL-3.0-or-later
// The parse cache: a file's stamp, and for a file changed just now its bytes, decide whether the
// parse kept for it still holds.
#include "platform/ini_cache.h"

#include "platform/ini_document.h"
#include "platform/ini_file.h"

#include <QDir>
#include <QFile>
#include <QMutex>
#include <algorithm>
#include <chrono>
#include <cstring>
#include <sys/stat.h>
#include <vector>

namespace {

using namespace Ini;

std::shared_ptr<const IniParsedFile> EmptyParsed()
{
    static const std::shared_ptr<const IniParsedFile> empty
        = std::make_shared<const IniParsedFile>();
    return empty;
}

std::shared_ptr<const IniParsedFile> Index(const Document& doc)
{
    auto parsed = std::make_shared<IniParsedFile>();
    std::shared_ptr<IniParsedSection> current;
    for (const Line& line : doc.lines) {
        if (line.kind == LineKind::Section) {
            const QString folded = FoldedName(line.name);
            if (parsed->sections.contains(folded)) {
                // Like Windows, reads look only at the first section of a name.
                current.reset();
            } else {
                current = std::make_shared<IniParsedSection>();
                parsed->sections.insert(folded, current);
                parsed->sectionNames.append(line.name);
            }
        } else if (line.kind == LineKind::Key && current) {
            const QString folded = FoldedName(line.name);
            if (!current->values.contains(folded)) {
                current->values.insert(folded, ValueOf(line));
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

qint64 NanosecondsOf(const timespec& time)
{
    return qint64(time.tv_sec) * 1000000000 + time.tv_nsec;
}

Stamp StampOf(const struct stat& info)
{
    return { info.st_dev, info.st_ino, qint64(info.st_size), NanosecondsOf(info.st_mtim),
        NanosecondsOf(info.st_ctim) };
}

qint64 CurrentTime()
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
    std::shared_ptr<const IniParsedFile> parsed;
    // The content the parse came from, kept only as long as the stamp cannot vouch for it.
    QByteArray bytes;
    qint64 verifiedAt = 0;
    quint64 lastUse = 0;
    // Too large to be read: the entry only remembers that the user was told about this version.
    bool refused = false;

    bool Racy() const { return std::max(stamp.modified, stamp.changed) >= verifiedAt - racyMargin; }
};

// In pieces, so that the usual answer, no change, needs no copy of a large file.
bool SameContent(QFile& file, const QByteArray& bytes)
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

// Keyed by the name as given, and a relative name is looked up where the system resolves it at
// that moment: asking for the working folder first would cost a call at every read, for a folder
// that never changes while the window runs. Should it change, the same name stands for another
// file, whose device and inode differ from the stamp kept, so it is read anew. Two spellings of
// one file get two entries, each checked against the file on its own, which costs memory but
// never a stale read.
const QString& CacheKey(const QString& fileName) { return fileName; }

class ParseCache
{
public:
    std::shared_ptr<const IniParsedFile> Get(const QString& fileName);
    void Forget(const QString& fileName);
    void SetTooLargeHandler(std::function<void(const QString&)> handler);

private:
    void Evict(const QString& keep);
    // Called with the lock held; tells the user outside it.
    std::shared_ptr<const IniParsedFile> Refuse(QMutexLocker<QMutex>& lock, const QString& fileName,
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

ParseCache& TheParseCache()
{
    static ParseCache cache;
    return cache;
}

std::shared_ptr<const IniParsedFile> ParseCache::Get(const QString& fileName)
{
    const QString& key = CacheKey(fileName);
    QMutexLocker lock(&m_mutex);
    auto found = m_entries.find(key);
    const bool cached = found != m_entries.end();
    const QByteArray nativeName = cached ? found->nativeName : QFile::encodeName(key);

    struct stat info;
    if (::stat(nativeName.constData(), &info) != 0) {
        if (cached)
            m_entries.erase(found);
        return EmptyParsed();
    }
    if (!S_ISREG(info.st_mode)) {
        // The stamp of a folder or a device says nothing about what reading it gives.
        if (cached)
            m_entries.erase(found);
        lock.unlock();
        return Index(LoadForReading(fileName));
    }
    if (qint64(info.st_size) > kMaxIniFileSize)
        return Refuse(lock, fileName, key, nativeName, info);
    if (cached && !found->refused && found->stamp == StampOf(info) && !found->Racy()) {
        found->lastUse = ++m_uses;
        return found->parsed;
    }

    // Taken before reading, so that a change made while we read falls within the margin.
    const qint64 now = CurrentTime();
    QFile file(key);
    struct stat opened;
    // The open file's own stamp, as the name may have been pointed at another file meanwhile.
    if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered)
        || ::fstat(file.handle(), &opened) != 0) {
        if (cached)
            m_entries.erase(found);
        return EmptyParsed();
    }
    if (qint64(opened.st_size) > kMaxIniFileSize)
        return Refuse(lock, fileName, key, nativeName, opened);
    if (cached && !found->refused && found->Racy()
        && qint64(opened.st_size) == found->bytes.size()) {
        if (SameContent(file, found->bytes)) {
            found->stamp = StampOf(opened);
            found->verifiedAt = now;
            if (!found->Racy())
                found->bytes = QByteArray();
            found->lastUse = ++m_uses;
            return found->parsed;
        }
        file.seek(0);
    }

    const QByteArray bytes = file.readAll();
    CacheEntry entry;
    entry.nativeName = nativeName;
    entry.stamp = StampOf(opened);
    entry.verifiedAt = now;
    entry.parsed = Index(Parse(bytes));
    if (entry.Racy())
        entry.bytes = bytes;
    entry.lastUse = ++m_uses;
    const std::shared_ptr<const IniParsedFile> parsed = entry.parsed;
    m_entries.insert(key, std::move(entry));
    Evict(key);
    return parsed;
}

std::shared_ptr<const IniParsedFile> ParseCache::Refuse(QMutexLocker<QMutex>& lock,
    const QString& fileName, const QString& key, const QByteArray& nativeName,
    const struct stat& info)
{
    auto found = m_entries.find(key);
    const bool told = found != m_entries.end() && found->refused && found->stamp == StampOf(info);
    if (told) {
        found->lastUse = ++m_uses;
    } else {
        CacheEntry entry;
        entry.nativeName = nativeName;
        entry.stamp = StampOf(info);
        entry.parsed = EmptyParsed();
        entry.refused = true;
        entry.lastUse = ++m_uses;
        m_entries.insert(key, std::move(entry));
        Evict(key);
    }
    const std::function<void(const QString&)> tell = told ? nullptr : m_tooLarge;
    lock.unlock();
    if (tell)
        tell(IniFileTooLargeText(fileName));
    return EmptyParsed();
}

void ParseCache::SetTooLargeHandler(std::function<void(const QString&)> handler)
{
    QMutexLocker lock(&m_mutex);
    m_tooLarge = std::move(handler);
}

void ParseCache::Forget(const QString& fileName)
{
    QMutexLocker lock(&m_mutex);
    m_entries.remove(CacheKey(fileName));
}

void ParseCache::Evict(const QString& keep)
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

}

namespace Ini {

QString FoldedName(const QString& name)
{
    const QStringView trimmed = TrimBlanks(name);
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

std::shared_ptr<const IniParsedFile> IndexDocument(const Document& doc) { return Index(doc); }

std::shared_ptr<const IniParsedFile> CachedParse(const QString& fileName)
{
    return TheParseCache().Get(fileName);
}

void ForgetParse(const QString& fileName) { TheParseCache().Forget(fileName); }

void SetTooLargeHandler(std::function<void(const QString&)> handler)
{
    TheParseCache().SetTooLargeHandler(std::move(handler));
}

}
