// SPDX-License-Identifier: GPL-3.0-or-later
// A batch's statements, on SQLite's own interface where the driver's connection allows it.
#include "history/frame_statements.h"

#include <QSqlDriver>
#include <QSqlError>
#include <QVariant>
#include <cmath>
#include <sqlite3.h>

namespace {

const char kBegin[] = "BEGIN IMMEDIATE";
const char kCommit[] = "COMMIT";
const char kFrame[] = "INSERT OR REPLACE INTO frames (board_id, t_ms, data) VALUES (?, ?, ?)";
const char kSample[]
    = "INSERT OR REPLACE INTO samples (gauge_id, t_ms, raw, value) VALUES (?, ?, ?, ?)";

// The driver's connection, when the library behind it is the one linked here: a driver built
// with a copy of SQLite of its own (Qt's builds for Windows) says another source id, and its
// connection is then left to Qt SQL.
sqlite3* DriverHandle(QSqlDatabase& db)
{
    const QVariant handle = db.driver()->handle();
    if (!handle.isValid() || qstrcmp(handle.typeName(), "sqlite3*") != 0)
        return nullptr;
    sqlite3* native = *static_cast<sqlite3* const*>(handle.constData());
    QSqlQuery source(db);
    if (!native || !source.exec(QStringLiteral("SELECT sqlite_source_id()")) || !source.next()
        || source.value(0).toString() != QLatin1String(sqlite3_sourceid()))
        return nullptr;
    return sqlite3_initialize() == SQLITE_OK ? native : nullptr;
}

}

FrameStatements::~FrameStatements() { Release(); }

bool FrameStatements::Prepare(QSqlDatabase& db, bool direct, HistoryError& error)
{
    Release();
    m_db = db;
    m_handle = direct ? DriverHandle(db) : nullptr;
    if (m_handle) {
        for (auto [text, statement] : { std::pair { kBegin, &m_begin }, { kCommit, &m_commit },
                 { kFrame, &m_frame }, { kSample, &m_sample } }) {
            const int code = sqlite3_prepare_v3(
                m_handle, text, -1, SQLITE_PREPARE_PERSISTENT, statement, nullptr);
            if (code != SQLITE_OK) {
                error = HistoryErrorOfCode(code, QString::fromUtf8(sqlite3_errmsg(m_handle)));
                Release();
                return false;
            }
        }
        return true;
    }
    m_qtFrame = std::make_unique<QSqlQuery>(db);
    m_qtSample = std::make_unique<QSqlQuery>(db);
    if (!m_qtFrame->prepare(QLatin1String(kFrame))) {
        error = HistoryErrorOf(m_qtFrame->lastError());
        return false;
    }
    if (!m_qtSample->prepare(QLatin1String(kSample))) {
        error = HistoryErrorOf(m_qtSample->lastError());
        return false;
    }
    return true;
}

void FrameStatements::Release()
{
    for (sqlite3_stmt** statement : { &m_begin, &m_commit, &m_frame, &m_sample }) {
        sqlite3_finalize(*statement);
        *statement = nullptr;
    }
    m_handle = nullptr;
    m_qtFrame.reset();
    m_qtSample.reset();
    m_db = QSqlDatabase();
}

bool FrameStatements::Step(sqlite3_stmt* statement, HistoryError& error)
{
    const int code = sqlite3_step(statement);
    // Reset at once: a statement left stepping would hold its read of the file.
    sqlite3_reset(statement);
    if (code == SQLITE_DONE || code == SQLITE_ROW)
        return true;
    error = HistoryErrorOfCode(code, QString::fromUtf8(sqlite3_errmsg(m_handle)));
    return false;
}

bool FrameStatements::Exec(QSqlQuery& query, HistoryError& error)
{
    if (query.exec())
        return true;
    error = HistoryErrorOf(query.lastError());
    return false;
}

bool FrameStatements::Begin(HistoryError& error)
{
    return m_handle ? Step(m_begin, error) : BeginWriting(m_db, error);
}

bool FrameStatements::Commit(HistoryError& error)
{
    if (m_handle)
        return Step(m_commit, error);
    QSqlQuery commit(m_db);
    if (commit.exec(QLatin1String(kCommit)))
        return true;
    error = HistoryErrorOf(commit.lastError());
    return false;
}

bool FrameStatements::InsertFrame(
    qint64 board, qint64 utcMs, const uint8_t* data, int n, HistoryError& error)
{
    if (m_handle) {
        sqlite3_bind_int64(m_frame, 1, board);
        sqlite3_bind_int64(m_frame, 2, utcMs);
        sqlite3_bind_blob(m_frame, 3, data, n, SQLITE_STATIC);
        return Step(m_frame, error);
    }
    m_qtFrame->bindValue(0, board);
    m_qtFrame->bindValue(1, utcMs);
    m_qtFrame->bindValue(2, QByteArray(reinterpret_cast<const char*>(data), n));
    return Exec(*m_qtFrame, error);
}

bool FrameStatements::InsertSample(
    qint64 gauge, qint64 utcMs, int raw, double value, HistoryError& error)
{
    if (m_handle) {
        sqlite3_bind_int64(m_sample, 1, gauge);
        sqlite3_bind_int64(m_sample, 2, utcMs);
        sqlite3_bind_int(m_sample, 3, raw);
        if (std::isnan(value))
            sqlite3_bind_null(m_sample, 4);
        else
            sqlite3_bind_double(m_sample, 4, value);
        return Step(m_sample, error);
    }
    m_qtSample->bindValue(0, gauge);
    m_qtSample->bindValue(1, utcMs);
    m_qtSample->bindValue(2, raw);
    m_qtSample->bindValue(3, std::isnan(value) ? QVariant() : QVariant(value));
    return Exec(*m_qtSample, error);
}
