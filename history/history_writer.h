// SPDX-License-Identifier: GPL-3.0-or-later
// The recorder's thread: its own connection to the file, the batches and the pruning.
#pragma once

#include "history/frame_statements.h"
#include "history/history_db.h"
#include "history/recorded_frame.h"

#include <QHash>
#include <QObject>
#include <QString>
#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

class QTimer;

// What the poll path hands over, under the mutex only as long as a push takes.
struct HistoryQueue
{
    std::mutex mutex;
    std::vector<ShownFrame> pending;
    // Taken for the batch being written; still to be seen by readers until it is committed.
    std::vector<ShownFrame> writing;
    // Names and units of a set's gauges, stored with the next batch.
    std::vector<std::shared_ptr<const RecordedLayout>> labels;
    // False while the writer's timer is stopped for want of frames: the next frame starts it.
    bool awake = false;
    // Set by the writer on a fault: nothing is queued any more.
    std::atomic<bool> failed { false };
    // Frames committed so far.
    std::atomic<qint64> written { 0 };
    // Whether anyone listens to the batches being written: telling nobody would still wake the
    // recorder's thread after every batch.
    std::atomic<bool> tellWritten { false };
};

class HistoryWriter : public QObject
{
    Q_OBJECT
public:
    HistoryWriter(std::shared_ptr<HistoryQueue> queue, QString fileName, int batchMs, int keepDays,
        int lockWaitMs, bool directStatements = true);
    ~HistoryWriter() override;

    // Before Begin.
    void SetFileName(const QString& fileName) { m_fileName = fileName; }
    // On the writer's thread: ready for the batches; the file is opened with the first.
    void Begin();
    // Frames are queued again after a pause: the batches go on.
    void Wake();
    // One transaction for everything queued; then a bounded round of pruning when it is due.
    void WriteBatch();
    // Writes what is left and lets the file go.
    void End();
    // Deletes at most stepRows rows a gauge older than cutoffMs, in one transaction; true when
    // there may be more.
    bool PruneStep(qint64 cutoffMs, int stepRows);

signals:
    void Failed(const HistoryError& error);
    void Written(qint64 frames);

private:
    bool Fail(const HistoryError& error);
    bool OpenOnce();
    bool WriteFrames(const std::vector<ShownFrame>& batch, HistoryError& error);
    // Names and units of the gauges of layouts read anew; in the batch's transaction, and only
    // in a batch that has them: the statement prepared costs more than a few frames written.
    bool WriteLabels(
        const std::vector<std::shared_ptr<const RecordedLayout>>& labels, HistoryError& error);
    qint64 BoardId(const QString& setName);
    qint64 GaugeId(qint64 board, const QString& body);
    // The ids of a layout's board and gauges, worked out once for frames that share it.
    bool LayoutIds(const std::shared_ptr<const RecordedLayout>& layout, HistoryError& error);
    void Prune();

    std::shared_ptr<HistoryQueue> m_queue;
    QString m_fileName;
    QString m_connection;
    int m_batchMs;
    int m_keepDays;
    int m_lockWaitMs;
    bool m_direct;
    FrameStatements m_statements;
    bool m_open = false;
    bool m_failed = false;
    QTimer* m_timer = nullptr;
    QHash<QString, qint64> m_boards;
    QHash<QString, qint64> m_gauges;
    struct
    {
        std::shared_ptr<const RecordedLayout> layout;
        qint64 board = -1;
        std::vector<qint64> gauges;
    } m_ids;
    qint64 m_written = 0;
    qint64 m_lastPruneMs = 0;
};
