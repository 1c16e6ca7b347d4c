// SPDX-License-Identifier: GPL-3.0-or-later
// Ranges of one gauge, and what the file holds.
#include "history/history_reader.h"

#include <QSqlQuery>
#include <QVariant>
#include <atomic>
#include <cmath>
#include <thread>

namespace {

QString NewConnectionName()
{
    static std::atomic<int> next { 0 };
    return QStringLiteral("kivotec-history-reader-%1").arg(next++);
}

// A reader waits a little for a writer's checkpoint; WAL readers never wait for a batch.
constexpr int kReaderWaitMs = 1000;

}

namespace {

template <typename T, typename Read>
std::vector<T> EachGaugeOnItsThread(const QString& fileName, const QStringList& bodies, Read read)
{
    std::vector<T> results(size_t(bodies.size()));
    std::vector<std::thread> threads;
    for (qsizetype i = 0; i < bodies.size(); ++i) {
        threads.emplace_back([&, i] {
            HistoryReader reader(fileName);
            results[size_t(i)] = read(reader, bodies[i]);
        });
    }
    for (std::thread& t : threads)
        t.join();
    return results;
}

}

std::vector<std::vector<HistoryPoint>> ReadSeriesOfGauges(const QString& fileName,
    const QString& setName, const QStringList& bodies, qint64 fromMs, qint64 toMs)
{
    return EachGaugeOnItsThread<std::vector<HistoryPoint>>(
        fileName, bodies, [&](HistoryReader& reader, const QString& body) {
            return reader.Series(setName, body, fromMs, toMs);
        });
}

std::vector<std::vector<HistoryBucket>> ReadBucketsOfGauges(const QString& fileName,
    const QString& setName, const QStringList& bodies, qint64 fromMs, qint64 toMs, qint64 bucketMs)
{
    return EachGaugeOnItsThread<std::vector<HistoryBucket>>(
        fileName, bodies, [&](HistoryReader& reader, const QString& body) {
            return reader.Buckets(setName, body, fromMs, toMs, bucketMs);
        });
}

HistoryReader::HistoryReader(const QString& fileName)
    : m_fileName(fileName)
    , m_connection(NewConnectionName())
{
    m_open = OpenHistoryForReading(fileName, m_connection, kReaderWaitMs, m_error);
}

HistoryReader::~HistoryReader() { CloseHistory(m_connection); }

QStringList HistoryReader::Boards()
{
    QStringList boards;
    if (!m_open)
        return boards;
    QSqlQuery q(QSqlDatabase::database(m_connection, false));
    if (q.exec(QStringLiteral("SELECT set_name FROM boards ORDER BY set_name"))) {
        while (q.next())
            boards.append(q.value(0).toString());
    }
    return boards;
}

std::optional<qint64> HistoryReader::BoardId(const QString& setName)
{
    if (!m_open)
        return std::nullopt;
    QSqlQuery q(QSqlDatabase::database(m_connection, false));
    q.prepare(QStringLiteral("SELECT id FROM boards WHERE set_name = ?"));
    q.addBindValue(setName);
    if (!q.exec() || !q.next())
        return std::nullopt;
    return q.value(0).toLongLong();
}

std::optional<qint64> HistoryReader::GaugeId(const QString& setName, const QString& body)
{
    const std::optional<qint64> board = BoardId(setName);
    if (!board)
        return std::nullopt;
    QSqlQuery q(QSqlDatabase::database(m_connection, false));
    q.prepare(QStringLiteral("SELECT id FROM gauges WHERE board_id = ? AND body = ?"));
    q.addBindValue(*board);
    q.addBindValue(body);
    if (!q.exec() || !q.next())
        return std::nullopt;
    return q.value(0).toLongLong();
}

std::vector<HistoryGauge> HistoryReader::Gauges(const QString& setName)
{
    std::vector<HistoryGauge> gauges;
    const std::optional<qint64> board = BoardId(setName);
    if (!board)
        return gauges;
    QSqlQuery q(QSqlDatabase::database(m_connection, false));
    q.prepare(
        QStringLiteral("SELECT body, name, unit FROM gauges WHERE board_id = ? ORDER BY body"));
    q.addBindValue(*board);
    if (q.exec()) {
        while (q.next())
            gauges.push_back(
                { q.value(0).toString(), q.value(1).toString(), q.value(2).toString() });
    }
    return gauges;
}

std::vector<HistoryPoint> HistoryReader::Series(
    const QString& setName, const QString& body, qint64 fromMs, qint64 toMs, bool withRaw)
{
    std::vector<HistoryPoint> points;
    const std::optional<qint64> gauge = GaugeId(setName, body);
    if (!gauge)
        return points;
    QSqlQuery q(QSqlDatabase::database(m_connection, false));
    q.setForwardOnly(true);
    q.prepare(
        QStringLiteral("SELECT t_ms, value, raw FROM samples WHERE gauge_id = ? AND t_ms >= ? "
                       "AND t_ms < ? ORDER BY t_ms"));
    q.addBindValue(*gauge);
    q.addBindValue(fromMs);
    q.addBindValue(toMs);
    if (!q.exec())
        return points;
    while (q.next()) {
        const QVariant value = q.value(1);
        points.push_back(
            { q.value(0).toLongLong(), value.isNull() ? std::nan("") : value.toDouble(),
                withRaw ? uint16_t(q.value(2).toInt()) : uint16_t(0) });
    }
    return points;
}

std::vector<HistoryBucket> HistoryReader::Buckets(
    const QString& setName, const QString& body, qint64 fromMs, qint64 toMs, qint64 bucketMs)
{
    std::vector<HistoryBucket> buckets;
    const std::optional<qint64> gauge = GaugeId(setName, body);
    if (!gauge || bucketMs <= 0)
        return buckets;
    QSqlQuery q(QSqlDatabase::database(m_connection, false));
    q.setForwardOnly(true);
    // SQLite does the reduction in one pass along the key; a day of seconds gives a few hundred
    // rows to carry across.
    q.prepare(QStringLiteral("SELECT (t_ms - ?) / ?, min(value), max(value), avg(value) FROM "
                             "samples WHERE gauge_id = ? AND t_ms >= ? AND t_ms < ? AND value IS "
                             "NOT NULL GROUP BY 1 ORDER BY 1"));
    q.addBindValue(fromMs);
    q.addBindValue(bucketMs);
    q.addBindValue(*gauge);
    q.addBindValue(fromMs);
    q.addBindValue(toMs);
    if (!q.exec())
        return buckets;
    while (q.next()) {
        buckets.push_back({ fromMs + q.value(0).toLongLong() * bucketMs, q.value(1).toDouble(),
            q.value(2).toDouble(), q.value(3).toDouble() });
    }
    return buckets;
}

std::optional<std::pair<qint64, qint64>> HistoryReader::Span(const QString& setName)
{
    const std::optional<qint64> board = BoardId(setName);
    if (!board)
        return std::nullopt;
    QSqlQuery q(QSqlDatabase::database(m_connection, false));
    q.prepare(QStringLiteral("SELECT min(t_ms), max(t_ms) FROM frames WHERE board_id = ?"));
    q.addBindValue(*board);
    if (!q.exec() || !q.next() || q.value(0).isNull())
        return std::nullopt;
    return std::make_pair(q.value(0).toLongLong(), q.value(1).toLongLong());
}

qint64 HistoryReader::FrameCount(const QString& setName, qint64 fromMs, qint64 toMs)
{
    const std::optional<qint64> board = BoardId(setName);
    if (!board)
        return 0;
    QSqlQuery q(QSqlDatabase::database(m_connection, false));
    q.prepare(QStringLiteral(
        "SELECT count(*) FROM frames WHERE board_id = ? AND t_ms >= ? AND t_ms < ?"));
    q.addBindValue(*board);
    q.addBindValue(fromMs);
    q.addBindValue(toMs);
    if (!q.exec() || !q.next())
        return 0;
    return q.value(0).toLongLong();
}
