// The poll path's side of the recording, and the writer's thread.
#include "history/history_recorder.h"

#include "history/history_writer.h"
#include "platform/ini_file.h"

#include <QDateTime>
#include <QFileInfo>
#include <QThread>

int ReadHistoryKeepDays(const QString& configFile)
{
    const int days = IniFile(configFile)
                         .ReadInteger(QStringLiteral("History"), QStringLiteral("keep_days"), 90);
    return days < 0 ? 90 : days;
}

HistoryRecorder::HistoryRecorder(HistoryOptions options, QObject* parent)
    : QObject(parent)
    , m_options(std::move(options))
    , m_queue(std::make_shared<HistoryQueue>())
    , m_thread(new QThread(this))
    , m_writer(new HistoryWriter(
          m_queue, m_options.fileName, m_options.batchMs, m_options.keepDays, m_options.lockWaitMs))
{
    // The working folder as it is now: a later change of it does not move the history.
    m_options.fileName = QFileInfo(m_options.fileName).absoluteFilePath();
    m_writer->SetFileName(m_options.fileName);
    qRegisterMetaType<HistoryError>("HistoryError");
    qRegisterMetaType<RecordedFrame>("RecordedFrame");
    m_thread->setObjectName(QStringLiteral("history"));
    m_writer->moveToThread(m_thread);
    connect(m_thread, &QThread::finished, m_writer, &QObject::deleteLater);
    connect(m_writer, &HistoryWriter::Failed, this, &HistoryRecorder::WriterFailed);
    connect(m_writer, &HistoryWriter::Written, this, &HistoryRecorder::Written);
    m_thread->start();
    // Opened on the writer's thread: a slow disk or another program's lock delays nothing here.
    QMetaObject::invokeMethod(m_writer, &HistoryWriter::Begin, Qt::QueuedConnection);
}

HistoryRecorder::~HistoryRecorder()
{
    QMetaObject::invokeMethod(m_writer, &HistoryWriter::End, Qt::BlockingQueuedConnection);
    m_thread->quit();
    m_thread->wait();
}

void HistoryRecorder::Record(const QString& setName, const uint8_t* data, int n)
{
    Record(setName, data, n, QDateTime::currentMSecsSinceEpoch());
}

void HistoryRecorder::Record(const QString& setName, const uint8_t* data, int n, qint64 utcMs)
{
    if (setName.isEmpty() || n <= 0)
        return;
    RecordedFrame frame = m_decoder.Decode(setName, utcMs, data, n);
    const bool relabel = m_decoder.TakeLayoutChanged();
    emit Recorded(frame);
    const std::lock_guard lock(m_queue->mutex);
    if (m_queue->failed)
        return;
    if (relabel)
        m_queue->labels.emplace_back(setName, m_decoder.LastGauges());
    m_queue->pending.push_back(std::move(frame));
}

std::vector<RecordedFrame> HistoryRecorder::Unwritten(const QString& setName, qint64 fromMs) const
{
    std::vector<RecordedFrame> frames;
    const std::lock_guard lock(m_queue->mutex);
    for (const auto* list : { &m_queue->writing, &m_queue->pending }) {
        for (const RecordedFrame& f : *list) {
            if (f.utcMs >= fromMs && f.setName == setName)
                frames.push_back(f);
        }
    }
    return frames;
}

qint64 HistoryRecorder::WrittenFrames() const { return m_queue->written.load(); }

bool HistoryRecorder::IsRecording() const { return !m_queue->failed.load(); }

bool HistoryRecorder::Flush()
{
    if (!IsRecording())
        return false;
    QMetaObject::invokeMethod(m_writer, &HistoryWriter::WriteBatch, Qt::BlockingQueuedConnection);
    return IsRecording();
}

void HistoryRecorder::WriterFailed(const HistoryError& error)
{
    if (m_told)
        return;
    m_told = true;
    emit Failed(HistoryFaultText(error, m_options.fileName));
}
