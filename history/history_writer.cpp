// SPDX-License-Identifier: GPL-3.0-or-later
// Writing the queued frames in batches, and pruning old ones in small steps.
#include "history/history_writer.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QSqlError>
#include <QSqlQuery>
#include <QThread>
#include <QTimer>
#include <QVariant>
#include <atomic>

namespace {

constexpr qint64 kDayMs = 24LL * 3600 * 1000;
// A prune step deletes this many rows a gauge at most: a few milliseconds of the writer's
// thread, and readers meanwhile never wait (WAL).
constexpr int kPruneStepRows = 2000;
constexpr int kPruneEveryMs = 60000;
// One round of pruning after a batch stops after this much, so a long backlog (a retention
// just shortened) is worked off across batches.
constexpr int kPruneRoundMs = 200;

QString NewConnectionName()
{
    static std::atomic<int> next { 0 };
    return QStringLiteral("kivotec-history-writer-%1").arg(next++);
}

}

HistoryWriter::HistoryWriter(std::shared_ptr<HistoryQueue> queue, QString fileName, int batchMs,
    int keepDays, int lockWaitMs, bool directStatements)
    : m_queue(std::move(queue))
    , m_fileName(std::move(fileName))
    , m_connection(NewConnectionName())
    , m_batchMs(batchMs)
    , m_keepDays(keepDays)
    , m_lockWaitMs(lockWaitMs)
    , m_direct(directStatements)
{
}

HistoryWriter::~HistoryWriter() = default;

// The timer runs only while frames come: a window that does not poll wakes no thread for history.
void HistoryWriter::Begin()
{
    m_timer = new QTimer(this);
    m_timer->setInterval(m_batchMs);
    connect(m_timer, &QTimer::timeout, this, &HistoryWriter::WriteBatch);
    bool queued = false;
    {
        const std::lock_guard lock(m_queue->mutex);
        queued = !m_queue->pending.empty();
        m_queue->awake = queued;
    }
    if (queued)
        m_timer->start();
}

void HistoryWriter::Wake()
{
    if (m_timer && !m_failed && !m_timer->isActive())
        m_timer->start();
}

bool HistoryWriter::Fail(const HistoryError& error)
{
    if (m_timer)
        m_timer->stop();
    {
        const std::lock_guard lock(m_queue->mutex);
        m_queue->failed = true;
        m_queue->pending.clear();
        m_queue->writing.clear();
    }
    m_statements.Release();
    // Closed by End: a statement of the failed batch may still hold the connection here.
    m_open = false;
    if (!m_failed) {
        m_failed = true;
        emit Failed(error);
    }
    return false;
}

qint64 HistoryWriter::BoardId(const QString& setName)
{
    const auto found = m_boards.constFind(setName);
    if (found != m_boards.constEnd())
        return *found;
    QSqlDatabase db = QSqlDatabase::database(m_connection, false);
    QSqlQuery q(db);
    q.prepare(QStringLiteral("INSERT OR IGNORE INTO boards (set_name) VALUES (?)"));
    q.addBindValue(setName);
    if (!q.exec())
        return -1;
    q.prepare(QStringLiteral("SELECT id FROM boards WHERE set_name = ?"));
    q.addBindValue(setName);
    if (!q.exec() || !q.next())
        return -1;
    const qint64 id = q.value(0).toLongLong();
    m_boards.insert(setName, id);
    return id;
}

qint64 HistoryWriter::GaugeId(qint64 board, const QString& body)
{
    const QString key = QString::number(board) + QLatin1Char('/') + body;
    const auto found = m_gauges.constFind(key);
    if (found != m_gauges.constEnd())
        return *found;
    QSqlDatabase db = QSqlDatabase::database(m_connection, false);
    QSqlQuery q(db);
    q.prepare(QStringLiteral("INSERT OR IGNORE INTO gauges (board_id, body) VALUES (?, ?)"));
    q.addBindValue(board);
    q.addBindValue(body);
    if (!q.exec())
        return -1;
    q.prepare(QStringLiteral("SELECT id FROM gauges WHERE board_id = ? AND body = ?"));
    q.addBindValue(board);
    q.addBindValue(body);
    if (!q.exec() || !q.next())
        return -1;
    const qint64 id = q.value(0).toLongLong();
    m_gauges.insert(key, id);
    return id;
}

// The file is made with the first frame: a program that never shows one leaves none behind.
bool HistoryWriter::OpenOnce()
{
    if (m_open || m_failed)
        return m_open;
    HistoryError error;
    if (!OpenHistory(m_fileName, m_connection, m_lockWaitMs, error))
        return Fail(error);
    QSqlDatabase db = QSqlDatabase::database(m_connection, false);
    if (!m_statements.Prepare(db, m_direct, error))
        return Fail(error);
    m_open = true;
    return true;
}

bool HistoryWriter::LayoutIds(
    const std::shared_ptr<const RecordedLayout>& layout, HistoryError& error)
{
    if (m_ids.layout == layout)
        return true;
    m_ids = {};
    const qint64 board = BoardId(layout->setName);
    std::vector<qint64> gauges;
    for (const RecordedGauge& g : layout->gauges) {
        gauges.push_back(board < 0 ? -1 : GaugeId(board, g.body));
        if (gauges.back() < 0) {
            error = HistoryErrorOf(QSqlDatabase::database(m_connection, false).lastError());
            return false;
        }
    }
    if (board < 0) {
        error = HistoryErrorOf(QSqlDatabase::database(m_connection, false).lastError());
        return false;
    }
    m_ids = { layout, board, std::move(gauges) };
    return true;
}

bool HistoryWriter::WriteFrames(const std::vector<ShownFrame>& batch, HistoryError& error)
{
    for (const ShownFrame& shown : batch) {
        if (!LayoutIds(shown.layout, error))
            return false;
        if (!m_statements.InsertFrame(
                m_ids.board, shown.utcMs, shown.data.data(), shown.size, error))
            return false;
        const std::vector<RecordedGauge>& gauges = shown.layout->gauges;
        for (size_t k = 0; k < gauges.size(); ++k) {
            const RecordedGauge& g = gauges[k];
            // One past the frame's end: the board gave no word.
            if (shown.size < g.offset + 2)
                continue;
            const uint16_t raw
                = uint16_t(shown.data[size_t(g.offset)] + 256 * shown.data[size_t(g.offset) + 1]);
            if (!m_statements.InsertSample(m_ids.gauges[k], shown.utcMs, raw,
                    GaugeShownValue(raw, g.factor, g.divider), error))
                return false;
        }
    }
    return true;
}

bool HistoryWriter::WriteLabels(
    const std::vector<std::shared_ptr<const RecordedLayout>>& labels, HistoryError& error)
{
    QSqlDatabase db = QSqlDatabase::database(m_connection, false);
    QSqlQuery label(db);
    // An empty text reaches SQLite as NULL.
    label.prepare(QStringLiteral(
        "UPDATE gauges SET name = coalesce(?, ''), unit = coalesce(?, '') WHERE id = ?"));
    for (const auto& layout : labels) {
        const qint64 board = BoardId(layout->setName);
        for (const RecordedGauge& g : layout->gauges) {
            const qint64 gauge = board < 0 ? -1 : GaugeId(board, g.body);
            if (gauge < 0) {
                error = HistoryErrorOf(db.lastError());
                return false;
            }
            label.bindValue(0, g.name);
            label.bindValue(1, g.unit);
            label.bindValue(2, gauge);
            if (!label.exec()) {
                error = HistoryErrorOf(label.lastError());
                return false;
            }
        }
    }
    return true;
}

void HistoryWriter::WriteBatch()
{
    {
        const std::lock_guard lock(m_queue->mutex);
        if (m_queue->pending.empty() && m_queue->labels.empty()) {
            // Until the next frame starts it again.
            m_queue->awake = false;
            if (m_timer)
                m_timer->stop();
            return;
        }
    }
    if (!OpenOnce())
        return;
    std::vector<std::shared_ptr<const RecordedLayout>> labels;
    {
        const std::lock_guard lock(m_queue->mutex);
        m_queue->writing.swap(m_queue->pending);
        labels.swap(m_queue->labels);
    }
    QSqlDatabase db = QSqlDatabase::database(m_connection, false);
    // The ids cached from a transaction that failed may not exist.
    auto fail = [this, &db](const HistoryError& error) {
        db.rollback();
        m_boards.clear();
        m_gauges.clear();
        m_ids = {};
        return Fail(error);
    };
    HistoryError error;
    if (!m_statements.Begin(error)) {
        Fail(error);
        return;
    }
    const std::vector<ShownFrame>& batch = m_queue->writing;
    if (!WriteFrames(batch, error)) {
        fail(error);
        return;
    }
    if (!labels.empty() && !WriteLabels(labels, error)) {
        fail(error);
        return;
    }
    if (!m_statements.Commit(error)) {
        fail(error);
        return;
    }
    m_written += qint64(batch.size());
    {
        const std::lock_guard lock(m_queue->mutex);
        // Cleared, not freed: the next batch of the same size needs no allocation.
        m_queue->writing.clear();
    }
    m_queue->written = m_written;
    if (m_queue->tellWritten)
        emit Written(m_written);
    Prune();
}

bool HistoryWriter::PruneStep(qint64 cutoffMs, int stepRows)
{
    if (!OpenOnce())
        return false;
    QSqlDatabase db = QSqlDatabase::database(m_connection, false);
    HistoryError begun;
    if (!BeginWriting(db, begun))
        return Fail(begun);
    bool more = false;
    // Per gauge and per board along their keys: the (stepRows + 1)th oldest row older than the
    // cutoff bounds what one step deletes.
    const struct
    {
        const char* ids;
        const char* remove;
    } tables[] = {
        { "SELECT id FROM gauges",
            "DELETE FROM samples WHERE gauge_id = ? AND t_ms < coalesce((SELECT t_ms FROM samples "
            "WHERE gauge_id = ? AND t_ms < ? ORDER BY t_ms LIMIT 1 OFFSET ?), ?)" },
        { "SELECT id FROM boards",
            "DELETE FROM frames WHERE board_id = ? AND t_ms < coalesce((SELECT t_ms FROM frames "
            "WHERE board_id = ? AND t_ms < ? ORDER BY t_ms LIMIT 1 OFFSET ?), ?)" },
    };
    for (const auto& table : tables) {
        QSqlQuery ids(db);
        if (!ids.exec(QLatin1String(table.ids))) {
            db.rollback();
            return Fail(HistoryErrorOf(ids.lastError()));
        }
        std::vector<qint64> all;
        while (ids.next())
            all.push_back(ids.value(0).toLongLong());
        QSqlQuery remove(db);
        remove.prepare(QLatin1String(table.remove));
        for (const qint64 id : all) {
            remove.bindValue(0, id);
            remove.bindValue(1, id);
            remove.bindValue(2, cutoffMs);
            remove.bindValue(3, stepRows);
            remove.bindValue(4, cutoffMs);
            if (!remove.exec()) {
                db.rollback();
                return Fail(HistoryErrorOf(remove.lastError()));
            }
            if (remove.numRowsAffected() >= stepRows)
                more = true;
        }
    }
    QSqlQuery commit(db);
    if (!commit.exec(QStringLiteral("COMMIT")))
        return Fail(HistoryErrorOf(commit.lastError()));
    return more;
}

void HistoryWriter::Prune()
{
    if (m_keepDays <= 0 || !m_open)
        return;
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    if (m_lastPruneMs != 0 && now - m_lastPruneMs < kPruneEveryMs)
        return;
    const qint64 cutoff = now - m_keepDays * kDayMs;
    QElapsedTimer round;
    round.start();
    bool more = true;
    while (more && m_open && round.elapsed() < kPruneRoundMs)
        more = PruneStep(cutoff, kPruneStepRows);
    // A backlog left over is taken up again after the next batch.
    if (!more)
        m_lastPruneMs = now;
}

void HistoryWriter::End()
{
    WriteBatch();
    if (m_timer)
        m_timer->stop();
    m_statements.Release();
    m_open = false;
    if (QSqlDatabase::contains(m_connection))
        CloseHistory(m_connection);
}
