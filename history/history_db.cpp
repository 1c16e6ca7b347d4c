// SPDX-License-Identifier: GPL-3.0-or-later
// Opening history.sqlite, bringing its schema up to date, and naming what went wrong.
#include "history/history_db.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>
#include <QThread>
#include <QVariant>

namespace {

// SQLite's primary result codes, as QSQLITE hands them on.
enum : int {
    kBusy = 5,
    kLocked = 6,
    kReadOnly = 8,
    kIoError = 10,
    kFull = 13,
    kCantOpen = 14,
    kNotADatabase = 26,
    kPermission = 3,
};

// Version 1 kept the frames and the samples; version 2 remembers each gauge's name and unit, so
// that an export still names a gauge whose panel has since left Panels.ini.
const char* const kSteps[][6] = {
    {
        "CREATE TABLE boards (id INTEGER PRIMARY KEY, set_name TEXT NOT NULL UNIQUE)",
        "CREATE TABLE gauges (id INTEGER PRIMARY KEY, board_id INTEGER NOT NULL REFERENCES "
        "boards (id), body TEXT NOT NULL, UNIQUE (board_id, body))",
        "CREATE TABLE frames (board_id INTEGER NOT NULL, t_ms INTEGER NOT NULL, data BLOB NOT "
        "NULL, PRIMARY KEY (board_id, t_ms)) WITHOUT ROWID",
        // The primary key is the index for one gauge over a time range.
        "CREATE TABLE samples (gauge_id INTEGER NOT NULL, t_ms INTEGER NOT NULL, raw INTEGER NOT "
        "NULL, value REAL, PRIMARY KEY (gauge_id, t_ms)) WITHOUT ROWID",
        nullptr,
        nullptr,
    },
    {
        "ALTER TABLE gauges ADD COLUMN name TEXT NOT NULL DEFAULT ''",
        "ALTER TABLE gauges ADD COLUMN unit TEXT NOT NULL DEFAULT ''",
        nullptr,
        nullptr,
        nullptr,
        nullptr,
    },
};

bool Exec(QSqlDatabase& db, const QString& statement, HistoryError& error)
{
    QSqlQuery q(db);
    if (q.exec(statement))
        return true;
    error = HistoryErrorOf(q.lastError());
    return false;
}

bool Open(const QString& fileName, const QString& name, int waitMs, HistoryError& error)
{
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
    db.setDatabaseName(fileName);
    db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(waitMs));
    if (!db.open()) {
        error = HistoryErrorOf(db.lastError());
        if (error.fault == HistoryFault::Other)
            error.fault = HistoryFault::CannotOpen;
        return false;
    }
    return true;
}

}

QString HistoryFileName() { return QStringLiteral("history.sqlite"); }

QString HistoryFaultText(const HistoryError& error, const QString& fileName)
{
    const QString file = QFileInfo(fileName).absoluteFilePath();
    QString why;
    switch (error.fault) {
    case HistoryFault::None:
        return QString();
    case HistoryFault::CannotOpen:
        why = QStringLiteral("nie można go otworzyć do zapisu (folder lub plik tylko do odczytu?)");
        break;
    case HistoryFault::NotADatabase:
        why = QStringLiteral("to nie jest baza danych SQLite");
        break;
    case HistoryFault::Locked:
        why = QStringLiteral("jest zablokowany przez inny program");
        break;
    case HistoryFault::DiskFull:
        why = QStringLiteral("na dysku zabrakło miejsca");
        break;
    case HistoryFault::NewerSchema:
        why = QStringLiteral("zapisała go nowsza wersja programu");
        break;
    case HistoryFault::Other:
        why = QStringLiteral("błąd bazy danych");
        break;
    }
    QString text
        = QStringLiteral("Historia pomiarów nie będzie zapisywana: plik %1 - %2.").arg(file, why);
    if (!error.detail.isEmpty())
        text += QStringLiteral(" (") + error.detail + QLatin1Char(')');
    return text + QStringLiteral(" Odczyt płytki trwa dalej; plik pozostaje nietknięty.");
}

HistoryError HistoryErrorOf(const QSqlError& e)
{
    const QString detail = e.databaseText().isEmpty() ? e.text() : e.databaseText();
    bool ok = false;
    const int code = e.nativeErrorCode().toInt(&ok);
    if (ok)
        return HistoryErrorOfCode(code, detail);
    // A failed commit or begin comes without SQLite's code, only with its words (sqlite3_errstr).
    const QString text = e.databaseText();
    const struct
    {
        const char* words;
        int code;
    } known[] = {
        { "database or disk is full", kFull },
        { "file is not a database", kNotADatabase },
        { "database is locked", kBusy },
        { "readonly database", kReadOnly },
        { "unable to open database file", kCantOpen },
    };
    int found = -1;
    for (const auto& k : known) {
        if (text.contains(QLatin1String(k.words)))
            found = k.code;
    }
    return HistoryErrorOfCode(found, detail);
}

HistoryError HistoryErrorOfCode(int code, const QString& detail)
{
    HistoryError error;
    error.detail = detail;
    switch (code < 0 ? code : code & 0xFF) {
    case kBusy:
    case kLocked:
        error.fault = HistoryFault::Locked;
        break;
    case kReadOnly:
    case kCantOpen:
    case kPermission:
        error.fault = HistoryFault::CannotOpen;
        break;
    case kFull:
        error.fault = HistoryFault::DiskFull;
        break;
    case kNotADatabase:
        error.fault = HistoryFault::NotADatabase;
        break;
    case kIoError:
    default:
        error.fault = HistoryFault::Other;
        break;
    }
    return error;
}

int HistorySchemaSteps() { return int(std::size(kSteps)); }

int HistorySchemaVersion(QSqlDatabase& db, HistoryError& error)
{
    QSqlQuery q(db);
    if (!q.exec(QStringLiteral("PRAGMA user_version")) || !q.next()) {
        error = HistoryErrorOf(q.lastError());
        return -1;
    }
    return q.value(0).toInt();
}

bool BeginWriting(QSqlDatabase& db, HistoryError& error)
{
    // IMMEDIATE takes the write lock at once, waiting for another program's as long as the
    // connection waits; a plain BEGIN that turns into a write later fails at once instead when
    // the other program wrote meanwhile.
    return Exec(db, QStringLiteral("BEGIN IMMEDIATE"), error);
}

bool MigrateHistoryStep(QSqlDatabase& db, int fromVersion, HistoryError& error)
{
    if (fromVersion < 0 || fromVersion >= HistorySchemaSteps())
        return false;
    if (!BeginWriting(db, error))
        return false;
    // Another program on the same folder may have taken this step while we waited for the lock.
    const int now = HistorySchemaVersion(db, error);
    if (now != fromVersion) {
        Exec(db, QStringLiteral("COMMIT"), error);
        return now > fromVersion;
    }
    for (const char* statement : kSteps[fromVersion]) {
        if (!statement)
            break;
        if (!Exec(db, QLatin1String(statement), error)) {
            db.rollback();
            return false;
        }
    }
    if (!Exec(db, QStringLiteral("PRAGMA user_version = %1").arg(fromVersion + 1), error)
        || !Exec(db, QStringLiteral("COMMIT"), error)) {
        db.rollback();
        return false;
    }
    return true;
}

bool OpenHistory(const QString& fileName, const QString& name, int waitMs, HistoryError& error)
{
    error = {};
    if (!Open(fileName, name, waitMs, error))
        return false;
    QSqlDatabase db = QSqlDatabase::database(name, false);
    // The version is read before anything is written: it is the first look at the file, and
    // tells a file that is no database, or one of a newer program, before we touch it.
    const int version = HistorySchemaVersion(db, error);
    if (version < 0)
        return false;
    if (version > kHistorySchemaVersion) {
        error = {
            HistoryFault::NewerSchema,
            QStringLiteral("wersja %1, ten program zna %2").arg(version).arg(kHistorySchemaVersion)
        };
        return false;
    }
    // WAL: readers (the plot, an export, the other program) never wait for the writer, and a
    // kill loses no committed batch. NORMAL is safe with WAL; only a power cut may lose the
    // last batches, never the file.
    // Another program turning the same new file to WAL at this moment is not waited for by
    // SQLite's own wait (a change of journal mode takes no busy handler): asked again, as long
    // as a statement would wait.
    QSqlQuery mode(db);
    QElapsedTimer waited;
    waited.start();
    while (!mode.exec(QStringLiteral("PRAGMA journal_mode = WAL")) || !mode.next()) {
        error = HistoryErrorOf(mode.lastError());
        if (error.fault != HistoryFault::Locked || waited.elapsed() > waitMs)
            return false;
        QThread::msleep(20);
    }
    error = {};
    const QString journal = mode.value(0).toString();
    // A statement still open would keep the migrations below from committing.
    mode.finish();
    if (journal.compare(QLatin1String("wal"), Qt::CaseInsensitive) != 0) {
        error = { HistoryFault::CannotOpen, QStringLiteral("journal_mode ") + journal };
        return false;
    }
    if (!Exec(db, QStringLiteral("PRAGMA synchronous = NORMAL"), error))
        return false;
    for (int v = version; v < kHistorySchemaVersion;) {
        if (!MigrateHistoryStep(db, v, error))
            return false;
        v = HistorySchemaVersion(db, error);
        if (v < 0)
            return false;
    }
    // A file we may read but not write says so now rather than at the first batch.
    if (!Exec(db, QStringLiteral("BEGIN IMMEDIATE"), error))
        return false;
    return Exec(db, QStringLiteral("COMMIT"), error);
}

bool OpenHistoryForReading(
    const QString& fileName, const QString& name, int waitMs, HistoryError& error)
{
    error = {};
    if (!QFileInfo::exists(fileName)) {
        error = { HistoryFault::CannotOpen, QStringLiteral("brak pliku") };
        return false;
    }
    if (!Open(fileName, name, waitMs, error))
        return false;
    QSqlDatabase db = QSqlDatabase::database(name, false);
    const int version = HistorySchemaVersion(db, error);
    if (version < 0)
        return false;
    if (version != kHistorySchemaVersion) {
        error = { version > kHistorySchemaVersion ? HistoryFault::NewerSchema : HistoryFault::Other,
            QStringLiteral("wersja %1").arg(version) };
        return false;
    }
    return true;
}

void CloseHistory(const QString& name)
{
    {
        QSqlDatabase db = QSqlDatabase::database(name, false);
        if (db.isValid())
            db.close();
    }
    QSqlDatabase::removeDatabase(name);
}
