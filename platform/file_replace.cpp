// SPDX-License-Identifier: GPL-3.0-or-later
// Writing a file whole through a temporary one, and clearing up after writes that were killed.
#include "platform/file_replace.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <fcntl.h>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// "<name>.kivotec-<pid>-<n>.tmp": the writer's process number tells a file still being written
// from one left by a write that was killed. No user names a file so, while a name of QSaveFile's
// shape, "<name>.XXXXXX", could as well be a user's "Cards.ini.backup".
QByteArray TemporaryName(const QByteArray& target)
{
    static std::atomic<unsigned> written { 0 };
    return target + ".kivotec-" + QByteArray::number(qint64(::getpid())) + '-'
        + QByteArray::number(++written) + ".tmp";
}

const QRegularExpression& TemporaryPattern()
{
    static const QRegularExpression pattern(
        QStringLiteral("^.+\\.kivotec-([1-9][0-9]{0,9})-[0-9]{1,10}\\.tmp$"));
    return pattern;
}

// The file a write replaces, its symbolic links followed, and what it is now.
struct Target
{
    QByteArray path;
    QByteArray folder;
    bool existed = false;
    mode_t mode = 0;
};

std::optional<Target> TargetOf(const QString& fileName)
{
    QFileInfo info(fileName);
    for (int depth = 0; info.isSymLink() && depth < 40; ++depth)
        info.setFile(info.symLinkTarget());
    if (info.isSymLink() || info.isDir() || (info.exists() && !info.isWritable()))
        return std::nullopt;
    Target target;
    target.path = QFile::encodeName(info.filePath());
    target.folder = QFile::encodeName(info.absolutePath());
    struct stat old = {};
    target.existed = ::stat(target.path.constData(), &old) == 0;
    target.mode = old.st_mode & 07777;
    return target;
}

bool WriteAll(int fd, const QByteArray& bytes)
{
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += n;
    }
    return true;
}

// The content, the old file's permissions and the disk's word that it holds them. A file system
// that cannot sync says so; one that could not write what it held back (a full disk under
// delayed allocation) says something else.
bool Fill(int fd, const Target& target, const QByteArray& bytes)
{
    if (!WriteAll(fd, bytes))
        return false;
    // Some file systems keep no permissions; the file is written all the same.
    if (target.existed)
        (void)::fchmod(fd, target.mode);
    return ::fsync(fd) == 0 || errno == EINVAL || errno == ENOTSUP || errno == EROFS;
}

// Until the file has the old one's permissions nobody else may read it.
mode_t CreationMode(const Target& target) { return target.existed ? 0600 : 0666; }

bool Swap(const QByteArray& temporary, const Target& target)
{
    if (::rename(temporary.constData(), target.path.constData()) == 0)
        return true;
    ::unlink(temporary.constData());
    return false;
}

bool ThroughNamedFile(const Target& target, const QByteArray& bytes)
{
    QByteArray temporary;
    int fd = -1;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        temporary = TemporaryName(target.path);
        fd = ::open(
            temporary.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, CreationMode(target));
        if (fd < 0 && errno != EEXIST)
            return false;
    }
    if (fd < 0)
        return false;
    const bool filled = Fill(fd, target, bytes);
    if (::close(fd) == 0 && filled)
        return Swap(temporary, target);
    ::unlink(temporary.constData());
    return false;
}

enum class Unnamed { Replaced, Failed, NotHere };

Unnamed ThroughUnnamedFile(const Target& target, const QByteArray& bytes)
{
#ifdef O_TMPFILE
    const int fd
        = ::open(target.folder.constData(), O_TMPFILE | O_WRONLY | O_CLOEXEC, CreationMode(target));
    if (fd < 0)
        return errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL ? Unnamed::NotHere
                                                                         : Unnamed::Failed;
    if (!Fill(fd, target, bytes)) {
        ::close(fd);
        return Unnamed::Failed;
    }
    // Linking an unnamed file by its descriptor needs no privilege through /proc.
    const QByteArray self = "/proc/self/fd/" + QByteArray::number(fd);
    QByteArray temporary;
    int linked = -1;
    for (int attempt = 0; attempt < 100 && linked != 0; ++attempt) {
        temporary = TemporaryName(target.path);
        linked = ::linkat(
            AT_FDCWD, self.constData(), AT_FDCWD, temporary.constData(), AT_SYMLINK_FOLLOW);
        if (linked != 0 && errno != EEXIST)
            break;
    }
    const bool closed = ::close(fd) == 0;
    if (linked != 0)
        return Unnamed::NotHere;
    if (!closed) {
        ::unlink(temporary.constData());
        return Unnamed::Failed;
    }
    return Swap(temporary, target) ? Unnamed::Replaced : Unnamed::Failed;
#else
    Q_UNUSED(target);
    Q_UNUSED(bytes);
    return Unnamed::NotHere;
#endif
}

bool Running(pid_t pid) { return ::kill(pid, 0) == 0 || errno == EPERM; }

}

bool ReplaceFileWhole(const QString& fileName, const QByteArray& bytes)
{
    const std::optional<Target> target = TargetOf(fileName);
    if (!target)
        return false;
    switch (ThroughUnnamedFile(*target, bytes)) {
    case Unnamed::Replaced:
        return true;
    case Unnamed::Failed:
        return false;
    case Unnamed::NotHere:
        break;
    }
    return ThroughNamedFile(*target, bytes);
}

bool ReplaceThroughNamedFile(const QString& fileName, const QByteArray& bytes)
{
    const std::optional<Target> target = TargetOf(fileName);
    return target && ThroughNamedFile(*target, bytes);
}

QStringList RemoveStaleTemporaryFiles(const QString& folder)
{
    QStringList removed;
    const QDir dir(folder);
    const QStringList names
        = dir.entryList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QString& name : names) {
        const QRegularExpressionMatch match = TemporaryPattern().match(name);
        if (!match.hasMatch())
            continue;
        bool ok = false;
        const qlonglong pid = match.captured(1).toLongLong(&ok);
        if (!ok || pid > INT_MAX || Running(pid_t(pid)))
            continue;
        const QByteArray path = QFile::encodeName(dir.filePath(name));
        struct stat entry;
        // A link is never ours: ours are plain files.
        if (::lstat(path.constData(), &entry) != 0 || !S_ISREG(entry.st_mode))
            continue;
        if (::unlink(path.constData()) == 0)
            removed << name;
    }
    return removed;
}
