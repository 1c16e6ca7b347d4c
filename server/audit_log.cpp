// The audit log's lines and its rotation.
#include "server/audit_log.h"

#include <QFile>
#include <QFileInfo>

AuditLog::AuditLog(QString fileName, qint64 limit, int kept)
    : m_fileName(std::move(fileName))
    , m_limit(limit)
    , m_kept(kept)
{
}

bool AuditLog::Write(
    const QString& jid, const QString& command, const QString& outcome, const QDateTime& when)
{
    QString text = command;
    text.replace(QLatin1Char('\\'), QStringLiteral("\\\\"))
        .replace(QLatin1Char('\r'), QStringLiteral("\\r"))
        .replace(QLatin1Char('\n'), QStringLiteral("\\n"));
    QString who = jid;
    who.replace(QLatin1Char(' '), QStringLiteral("\\x20"))
        .replace(QLatin1Char('\n'), QStringLiteral("\\n"));
    const QByteArray line = (when.toString(Qt::ISODate) + QLatin1Char(' ') + who + QLatin1Char(' ')
        + outcome + QLatin1Char(' ') + text + QLatin1Char('\n'))
                                .toUtf8();
    if (QFileInfo(m_fileName).size() + line.size() > m_limit)
        Rotate();
    QFile file(m_fileName);
    // One write of the whole line to a file opened for appending: a reader never sees half of
    // it, and closing flushes it before the next command is taken.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append))
        return false;
    const bool written = file.write(line) == line.size();
    file.close();
    return written && file.error() == QFileDevice::NoError;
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
