// SPDX-License-Identifier: GPL-3.0-or-later
// Recording every state frame the dashboard shows into history.sqlite. The poll path only copies
// the frame's bytes into the queue, with the layout they are to be read with; a thread of the
// recorder's own decodes and writes the queue in one transaction every batch interval and prunes
// what is older than the retention, a little at a time. Polling never waits for the disk.
#pragma once

#include "history/frame_decoder.h"
#include "history/history_db.h"
#include "history/recorded_frame.h"

#include <QObject>
#include <QString>
#include <atomic>
#include <memory>
#include <vector>

class QThread;
class HistoryWriter;
struct HistoryQueue;

struct HistoryOptions
{
    QString fileName = HistoryFileName();
    // One transaction this often; a kill loses at most what came since the last one. Every batch
    // wakes a thread and writes a page of each table, which cost far more than its frames.
    int batchMs = 5000;
    // 0 keeps everything.
    int keepDays = 90;
    // How long a batch waits for another program's lock before it counts as a fault.
    int lockWaitMs = 5000;
    // False writes every statement through Qt SQL, as with a driver that has a copy of SQLite of
    // its own.
    bool directStatements = true;
};

// [History] keep_days in Konfiguracja.ini: the days kept, 90 when absent or no number, 0 for
// keeping everything.
int ReadHistoryKeepDays(const QString& configFile);

class HistoryRecorder : public QObject
{
    Q_OBJECT
public:
    explicit HistoryRecorder(HistoryOptions options = {}, QObject* parent = nullptr);
    // What is still queued is written first.
    ~HistoryRecorder() override;

    // A good state frame the dashboard of setName shows now; n data bytes (at most 32 are kept).
    // The layout is read from Cards.ini and Panels.ini.
    void Record(const QString& setName, const uint8_t* data, int n);
    void Record(const QString& setName, const uint8_t* data, int n, qint64 utcMs);
    // The same with the readings of the two files the dashboard took to show it: the values are
    // recorded as it shows them, and the files are not looked at again.
    void Record(const QString& setName, const uint8_t* data, int n, const IniReading& cards,
        const IniReading& panels);

    // False once a fault has stopped the recording (the file is left as it is).
    bool IsRecording() const;
    const QString& FileName() const { return m_options.fileName; }
    // Frames recorded but not in the file yet, of setName from fromMs on, oldest first.
    std::vector<RecordedFrame> Unwritten(const QString& setName, qint64 fromMs) const;
    // Writes what is queued now and waits for it; false when the recording has stopped.
    bool Flush();
    // Frames written so far in this run.
    qint64 WrittenFrames() const;

signals:
    // Every frame handed in, on the caller's thread: live plots follow it, also once a fault has
    // stopped the recording.
    void Recorded(const RecordedFrame& frame);
    // Once, when a fault stops the recording: the Polish text for the user.
    void Failed(const QString& text);
    // After each batch is committed: the frames written so far.
    void Written(qint64 frames);

protected:
    void connectNotify(const QMetaMethod& signal) override;
    void disconnectNotify(const QMetaMethod& signal) override;

private:
    void Queue(const std::shared_ptr<const RecordedLayout>& layout, qint64 utcMs,
        const uint8_t* data, int n);
    void WriterFailed(const HistoryError& error);

    HistoryOptions m_options;
    FrameDecoder m_decoder;
    std::shared_ptr<HistoryQueue> m_queue;
    QThread* m_thread;
    HistoryWriter* m_writer;
    bool m_told = false;
};
