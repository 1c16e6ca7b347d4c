// SPDX-License-Identifier: GPL-3.0-or-later
// The audit log's lines and its rotation.
#include "server/audit_log.h"

#include <QFile>
#include <QFileInfo>

// Nothing from a body can break the line or hide in it: the escapes are those of a C string.
QString Escaped(const QString& text)
{
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        const QChar::Category category = c.category();
        if (c == u'\\')
            out += QStringLiteral("\\\\");
        else if (c == u'\r')
            out += QStringLiteral("\\r");
        else if (c == u'\n')
            out += QStringLiteral("\\n");
        else if (c == u'\t')
            out += QStringLiteral("\\t");
        else if (category == QChar::Other_Control || category == QChar::Separator_Line
            || category == QChar::Separator_Paragraph)
            out += (c.unicode() < 0x100 ? QStringLiteral("\\x") : QStringLiteral("\\u"))
                + QString::number(c.unicode(), 16)
                      .toUpper()
                      .rightJustified(c.unicode() < 0x100 ? 2 : 4, QLatin1Char('0'));
        else
            out += c;
    }
    return out;
}

namespace {

QString Line(
    const QString& jid, const QString& command, const QString& outcome, const QDateTime& when)
{
    // The JID is one field: a blank in it would shift the outcome.
    const QString who = Escaped(jid).replace(QLatin1Char(' '), QStringLiteral("\\x20"));
    return when.toString(Qt::ISODate) + QLatin1Char(' ') + who + QLatin1Char(' ') + outcome
        + QLatin1Char(' ') + Escaped(command);
}

// A file that ends inside a line (a crash, or a full disk before lines were cut back) would glue
// the next record to it: it is cut back to its last whole line first.
bool EndsWithWholeLine(QFile& file, qint64& size)
{
    if (size == 0)
        return true;
    char last = 0;
    if (!file.seek(size - 1) || !file.getChar(&last))
        return false;
    if (last == '\n')
        return true;
    // A record is a few hundred bytes; a tail longer than this is no record of ours either.
    constexpr qint64 kLookBack = 64 * 1024;
    const qint64 from = std::max<qint64>(0, size - kLookBack);
    if (!file.seek(from))
        return false;
    const QByteArray tail = file.read(size - from);
    if (tail.size() != size - from)
        return false;
    const qsizetype lf = tail.lastIndexOf('\n');
    size = lf < 0 ? from : from + lf + 1;
    return file.resize(size);
}

}

AuditLog::AuditLog(QString fileName, qint64 limit, int kept)
    : m_fileName(std::move(fileName))
    , m_limit(limit)
    , m_kept(kept)
{
}

AuditWrite AuditLog::Write(
    const QString& jid, const QString& command, const QString& outcome, const QDateTime& when)
{
    AuditWrite result;
    result.record = Line(jid, command, outcome, when);
    QByteArray bytes = (result.record + QLatin1Char('\n')).toUtf8();
    // In the same write as the line itself: the gap is said exactly where it is.
    if (m_lost > 0)
        bytes.prepend(
            (Line(QStringLiteral("-"), QString::number(m_lost), QStringLiteral("lost"), when)
                + QLatin1Char('\n'))
                .toUtf8());
    if (QFileInfo(m_fileName).size() + bytes.size() > m_limit)
        Rotate();
    QFile file(m_fileName);
    const auto failed = [&](const QString& error) {
        result.file = QFileInfo(m_fileName).absoluteFilePath();
        result.error = error;
        ++m_lost;
        return result;
    };
    // Unbuffered: the line goes to the system in the write below, so its failure is seen there
    // and not at a close that comes too late to cut it back.
    if (!file.open(QIODevice::ReadWrite | QIODevice::Append | QIODevice::Unbuffered))
        return failed(file.errorString());
    qint64 size = file.size();
    if (!EndsWithWholeLine(file, size))
        return failed(file.errorString());
    // A short write is tried on: the system says why only when nothing more goes in.
    for (qint64 done = 0; done < bytes.size();) {
        const qint64 n = file.write(bytes.constData() + done, bytes.size() - done);
        if (n <= 0) {
            const QString error = file.errorString();
            // Whatever part of it reached the disk goes again; a reader sees whole lines only.
            file.resize(size);
            return failed(error);
        }
        done += n;
    }
    file.close();
    if (file.error() != QFileDevice::NoError)
        return failed(file.errorString());
    result.written = true;
    result.lostBefore = m_lost;
    m_lost = 0;
    return result;
}

void AuditLog::Rotate()
{
    if (m_kept <= 0) {
        QFile::remove(m_fileName);
        return;
    }
    const auto name = [this](int i) { return m_fileName + QLatin1Char('.') + QString::number(i); };
    QFile::remove(name(m_kept));
    for (int i = m_kept - 1; i >= 1; --i)
        QFile::rename(name(i), name(i + 1));
    QFile::rename(m_fileName, name(1));
}
