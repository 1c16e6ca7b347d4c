// audit.log in the working folder: every command that changes an output and every refused
// request, one whole line each, kept short by rotation.
#pragma once

#include <QDateTime>
#include <QString>

class AuditLog
{
public:
    // A full file is renamed to fileName.1 (and .1 to .2 and so on) before the next line.
    explicit AuditLog(
        QString fileName = QStringLiteral("./audit.log"), qint64 limit = kLimit, int kept = kKept);

    // "<ISO 8601 time> <full JID> <outcome> <command>": the command last, as it may hold
    // blanks; line breaks in it are written as \r and \n. False when the line could not be
    // written.
    bool Write(const QString& jid, const QString& command, const QString& outcome,
        const QDateTime& when = QDateTime::currentDateTimeUtc());

    static constexpr qint64 kLimit = 1024 * 1024;
    static constexpr int kKept = 3;

private:
    void Rotate();

    QString m_fileName;
    qint64 m_limit;
    int m_kept;
};
