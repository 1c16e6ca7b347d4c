// SPDX-License-Identifier: GPL-3.0-or-later
// The poll path's side of the recording, and the writer's thread.
#include "history/history_recorder.h"

#include "history/history_writer.h"
#include "platform/ini_file.h"

#include <QDateTime>
#include <QFileInfo>
#include <QMetaMethod>
#include <QThread>
#include <algorithm>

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
    , m_writer(new HistoryWriter(m_queue, m_options.fileName, m_options.batchMs, m_options.keepDays,
          m_options.lockWaitMs, m_options.directStatements))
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
    Queue(m_decoder.Layout(setName), utcMs, data, n);
}

void HistoryRecorder::Record(const QString& setName, const uint8_t* data, int n,
    const IniReading& cards, const IniReading& panels)
{
    if (setName.isEmpty() || n <= 0)
        return;
    Queue(m_decoder.Layout(setName, cards, panels), QDateTime::currentMSecsSinceEpoch(), data, n);
}

void HistoryRecorder::Queue(
    const std::shared_ptr<const RecordedLayout>& layout, qint64 utcMs, const uint8_t* data, int n)
{
    ShownFrame shown { layout, utcMs, uint8_t(std::min(n, int(shown.data.size()))), {} };
    std::copy(data, data + shown.size, shown.data.begin());
    const bool relabel = m_decoder.TakeLayoutChanged();
    // Decoded here only for a live plot that follows the frames.
    static const QMetaMethod recorded = QMetaMethod::fromSignal(&HistoryRecorder::Recorded);
    if (isSignalConnected(recorded))
        emit Recorded(DecodeFrame(shown));
    bool wake = false;
    {
        const std::lock_guard lock(m_queue->mutex);
        if (m_queue->failed)
            return;
        if (relabel)
            m_queue->labels.push_back(layout);
        m_queue->pending.push_back(std::move(shown));
        wake = !std::exchange(m_queue->awake, true);
    }
    if (wake)
        QMetaObject::invokeMethod(m_writer, &HistoryWriter::Wake, Qt::QueuedConnection);
}

std::vector<RecordedFrame> HistoryRecorder::Unwritten(const QString& setName, qint64 fromMs) const
{
    std::vector<ShownFrame> shown;
    {
        const std::lock_guard lock(m_queue->mutex);
        for (const auto* list : { &m_queue->writing, &m_queue->pending }) {
            for (const ShownFrame& f : *list) {
                if (f.utcMs >= fromMs && f.layout->setName == setName)
                    shown.push_back(f);
            }
        }
    }
    std::vector<RecordedFrame> frames;
    frames.reserve(shown.size());
    for (const ShownFrame& f : shown)
        frames.push_back(DecodeFrame(f));
    return frames;
}

void HistoryRecorder::connectNotify(const QMetaMethod& signal)
{
    if (signal == QMetaMethod::fromSignal(&HistoryRecorder::Written))
        m_queue->tellWritten = true;
}

void HistoryRecorder::disconnectNotify(const QMetaMethod& signal)
{
    // Also called for a disconnection that named no signal.
    if (!signal.isValid() || signal == QMetaMethod::fromSignal(&HistoryRecorder::Written))
        m_queue->tellWritten
            = isSignalConnected(QMetaMethod::fromSignal(&HistoryRecorder::Written));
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
