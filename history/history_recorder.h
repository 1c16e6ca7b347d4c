// Recording every state frame the dashboard shows into history.sqlite. The poll path only
// decodes the frame and queues it; a thread of the recorder's own writes the queue in one
// transaction every batch interval and prunes what is older than the retention, a little at a
// time. Polling never waits for the disk.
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
    // One transaction this often; a kill loses at most what came since the last one.
    int batchMs = 2000;
    // 0 keeps everything.
    int keepDays = 90;
    // How long a batch waits for another program's lock before it counts as a fault.
    int lockWaitMs = 5000;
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

    // A good state frame the dashboard of setName shows now; n data bytes.
    void Record(const QString& setName, const uint8_t* data, int n);
    void Record(const QString& setName, const uint8_t* data, int n, qint64 utcMs);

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

private:
    void WriterFailed(const HistoryError& error);

    HistoryOptions m_options;
    FrameDecoder m_decoder;
    std::shared_ptr<HistoryQueue> m_queue;
    QThread* m_thread;
    HistoryWriter* m_writer;
    bool m_told = false;
};
