// SPDX-License-Identifier: GPL-3.0-or-later
// The history file: history.sqlite in the working folder, its schema and the versions it went
// through, and what a failure to open or write it means.
#pragma once

#include <QSqlDatabase>
#include <QString>

// The schema this program writes; a file of a later version is left alone.
constexpr int kHistorySchemaVersion = 2;

QString HistoryFileName();

enum class HistoryFault {
    None,
    // The folder or the file may not be written (or the file not even be opened).
    CannotOpen,
    NotADatabase,
    // Another program holds the file longer than we wait for it.
    Locked,
    DiskFull,
    // Written by a newer Kivotec: its layout is not ours to change.
    NewerSchema,
    Other,
};

struct HistoryError
{
    HistoryFault fault = HistoryFault::None;
    // SQLite's own words, for the log.
    QString detail;
};

// The one Polish sentence a fault is told with; fileName as the user knows it.
QString HistoryFaultText(const HistoryError& error, const QString& fileName);
// The fault behind a failed statement or open.
HistoryError HistoryErrorOf(const QSqlError& error);
// The fault behind one of SQLite's result codes (extended or primary; -1 for none known).
HistoryError HistoryErrorOfCode(int code, const QString& detail);

// A connection of the calling thread to fileName, named name, in WAL mode with the schema brought
// up to kHistorySchemaVersion (each older version migrated in order, in its own transaction).
// Nothing is ever deleted or overwritten: a file that is not a database, or is newer, is only
// reported. waitMs is how long a statement waits for another program's lock.
bool OpenHistory(const QString& fileName, const QString& name, int waitMs, HistoryError& error);
// The same for reading: no schema change, and an absent file is simply no history.
bool OpenHistoryForReading(
    const QString& fileName, const QString& name, int waitMs, HistoryError& error);
void CloseHistory(const QString& name);

// The steps from each version to the next; step k takes version k to k + 1.
int HistorySchemaSteps();
bool MigrateHistoryStep(QSqlDatabase& db, int fromVersion, HistoryError& error);
int HistorySchemaVersion(QSqlDatabase& db, HistoryError& error);
// A write transaction that holds the file's write lock from its start.
bool BeginWriting(QSqlDatabase& db, HistoryError& error);
