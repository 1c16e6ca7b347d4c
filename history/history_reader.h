// SPDX-License-Identifier: GPL-3.0-or-later
// Reading history.sqlite: the boards and gauges it holds, one gauge over a time range, and
// minute-like buckets of it for spans longer than a plot has pixels.
#pragma once

#include "history/history_db.h"

#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>
#include <vector>

struct HistoryPoint
{
    qint64 utcMs = 0;
    // NaN: the gauge had no value then.
    double value = 0;
    uint16_t raw = 0;
};

struct HistoryBucket
{
    // The bucket's start.
    qint64 utcMs = 0;
    double min = 0;
    double max = 0;
    double mean = 0;
};

struct HistoryGauge
{
    QString body;
    // As last recorded, for a gauge Panels.ini no longer has.
    QString name;
    QString unit;
};

class HistoryReader;

// The series of several gauges at once, each read by a connection on a thread of its own: a
// row costs Qt more than SQLite, and the gauges do not wait for each other.
std::vector<std::vector<HistoryPoint>> ReadSeriesOfGauges(const QString& fileName,
    const QString& setName, const QStringList& bodies, qint64 fromMs, qint64 toMs);
std::vector<std::vector<HistoryBucket>> ReadBucketsOfGauges(const QString& fileName,
    const QString& setName, const QStringList& bodies, qint64 fromMs, qint64 toMs, qint64 bucketMs);

class HistoryReader
{
public:
    // A connection of the calling thread; use the reader on that thread only.
    explicit HistoryReader(const QString& fileName = HistoryFileName());
    ~HistoryReader();
    HistoryReader(const HistoryReader&) = delete;
    HistoryReader& operator=(const HistoryReader&) = delete;

    bool IsOpen() const { return m_open; }
    const HistoryError& Error() const { return m_error; }
    const QString& Connection() const { return m_connection; }
    const QString& FileName() const { return m_fileName; }

    QStringList Boards();
    std::vector<HistoryGauge> Gauges(const QString& setName);
    // Samples with from <= time < to, oldest first; raw words only when asked for (a column
    // less is a third less of the read).
    std::vector<HistoryPoint> Series(const QString& setName, const QString& body, qint64 fromMs,
        qint64 toMs, bool withRaw = false);
    // The same reduced to buckets of bucketMs (from fromMs on); a bucket without values is left
    // out.
    std::vector<HistoryBucket> Buckets(
        const QString& setName, const QString& body, qint64 fromMs, qint64 toMs, qint64 bucketMs);
    // The first and the last frame of the board.
    std::optional<std::pair<qint64, qint64>> Span(const QString& setName);
    // Frames of the board in the range.
    qint64 FrameCount(const QString& setName, qint64 fromMs, qint64 toMs);
    std::optional<qint64> BoardId(const QString& setName);
    std::optional<qint64> GaugeId(const QString& setName, const QString& body);

private:
    QString m_fileName;
    QString m_connection;
    bool m_open = false;
    HistoryError m_error;
};
