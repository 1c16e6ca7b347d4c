// SPDX-License-Identifier: GPL-3.0-or-later
// The statements every batch runs, prepared once for the writer's connection and kept: the
// transaction, a frame and a sample. Where Qt's SQLite driver runs the SQLite library this
// program links (Debian's), they go to its connection directly: binding a value through Qt SQL
// builds a placeholder name each time, and costs several times the insert it serves.
#pragma once

#include "history/history_db.h"

#include <QByteArray>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <cstdint>
#include <memory>

struct sqlite3;
struct sqlite3_stmt;

class FrameStatements
{
public:
    FrameStatements() = default;
    ~FrameStatements();
    FrameStatements(const FrameStatements&) = delete;
    FrameStatements& operator=(const FrameStatements&) = delete;

    // direct false keeps every statement in Qt SQL, as with a driver that has a copy of SQLite
    // of its own.
    bool Prepare(QSqlDatabase& db, bool direct, HistoryError& error);
    // True when the statements go to the driver's connection directly.
    bool Direct() const { return m_handle != nullptr; }
    bool Begin(HistoryError& error);
    bool Commit(HistoryError& error);
    bool InsertFrame(qint64 board, qint64 utcMs, const uint8_t* data, int n, HistoryError& error);
    // value NaN: no value (stored as NULL).
    bool InsertSample(qint64 gauge, qint64 utcMs, int raw, double value, HistoryError& error);
    // Before the connection is closed.
    void Release();

private:
    bool Step(sqlite3_stmt* statement, HistoryError& error);
    bool Exec(QSqlQuery& query, HistoryError& error);

    QSqlDatabase m_db;
    sqlite3* m_handle = nullptr;
    sqlite3_stmt* m_begin = nullptr;
    sqlite3_stmt* m_commit = nullptr;
    sqlite3_stmt* m_frame = nullptr;
    sqlite3_stmt* m_sample = nullptr;
    std::unique_ptr<QSqlQuery> m_qtFrame;
    std::unique_ptr<QSqlQuery> m_qtSample;
};
