// SPDX-License-Identifier: GPL-3.0-or-later
// audit.log in the working folder: every command that changes an output and every refused
// request, one whole line each, kept short by rotation.
#pragma once

#include <QDateTime>
#include <QString>

// A text from outside as the audit writes it, for a log line too: \\, \r, \n, \t, and \xHH or
// \uHHHH for other control characters and line separators.
QString Escaped(const QString& text);

// What became of one line.
struct AuditWrite
{
    bool written = false;
    // Not written: the file's full path and the reason the system gave.
    QString file;
    QString error;
    // The line, without its line feed, as it was to be written.
    QString record;
    // Written after lines had been lost: how many (a "lost" line saying so went before it).
    qint64 lostBefore = 0;
};

class AuditLog
{
public:
    // A full file is renamed to fileName.1 (and .1 to .2 and so on) before the next line.
    explicit AuditLog(
        QString fileName = QStringLiteral("./audit.log"), qint64 limit = kLimit, int kept = kKept);

    // "<ISO 8601 time> <full JID> <outcome> <command>": the command last, as it may hold
    // blanks; both Escaped, a blank in the JID as \x20. A line goes in whole or not at all:
    // after a failed write the file is cut back to where it ended. The first line written after
    // a failure is preceded by "<time> - lost <count>".
    AuditWrite Write(const QString& jid, const QString& command, const QString& outcome,
        const QDateTime& when = QDateTime::currentDateTimeUtc());

    static constexpr qint64 kLimit = 1024 * 1024;
    static constexpr int kKept = 3;

private:
    void Rotate();

    QString m_fileName;
    qint64 m_limit;
    int m_kept;
    // Lines not written since the last one that was.
    qint64 m_lost = 0;
};
