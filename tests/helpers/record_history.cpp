// SPDX-License-Identifier: GPL-3.0-or-later
// A program that records frames into history.sqlite as the window does, for the tests that must
// kill it, or run it where the disk is full or read-only. Each frame of the set "ttyS9/C000" is
// one millisecond after the one before (from 1700000000000), its first gauge word the frame's
// number. Prints "written N" after each batch, "failed: TEXT" for a fault, "recorded N" every
// 100 frames and "done recorded=N written=N recording=0|1" at the end.
// Usage: record_history FOLDER FRAMES BATCH_MS LOCK_WAIT_MS [SET]   (FRAMES 0: until killed)
#include "history/history_recorder.h"

#include <QCoreApplication>
#include <QDir>
#include <QTimer>
#include <cstdio>

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    if (argc < 5 || argc > 6 || !QDir::setCurrent(QString::fromLocal8Bit(argv[1]))) {
        std::fprintf(stderr, "usage: record_history FOLDER FRAMES BATCH_MS LOCK_WAIT_MS [SET]\n");
        return 2;
    }
    const qint64 frames = QByteArray(argv[2]).toLongLong();
    const QString set = argc == 6 ? QString::fromLocal8Bit(argv[5]) : QStringLiteral("ttyS9/C000");
    HistoryOptions options;
    options.batchMs = QByteArray(argv[3]).toInt();
    options.lockWaitMs = QByteArray(argv[4]).toInt();
    options.keepDays = 0;
    auto* recorder = new HistoryRecorder(options);
    QObject::connect(recorder, &HistoryRecorder::Written, [](qint64 n) {
        std::printf("written %lld\n", static_cast<long long>(n));
        std::fflush(stdout);
    });
    QObject::connect(recorder, &HistoryRecorder::Failed, [](const QString& text) {
        std::printf("failed: %s\n", qPrintable(text));
        std::fflush(stdout);
    });
    qint64 recorded = 0;
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, [&] {
        // Fifty at a time: batches of a few hundred frames, and a full disk reached soon.
        for (int k = 0; k < 50 && (frames == 0 || recorded < frames); ++k) {
            const uint16_t word = uint16_t(recorded & 0x3FFF);
            const uint8_t data[4] = { uint8_t(word & 0xFF), uint8_t(word >> 8), 0xFF, 0xFF };
            recorder->Record(set, data, 4, 1700000000000 + recorded);
            if (++recorded % 100 == 0) {
                std::printf("recorded %lld\n", static_cast<long long>(recorded));
                std::fflush(stdout);
            }
        }
        if (frames != 0 && recorded >= frames) {
            tick.stop();
            recorder->Flush();
            std::printf("done recorded=%lld written=%lld recording=%d\n",
                static_cast<long long>(recorded), static_cast<long long>(recorder->WrittenFrames()),
                recorder->IsRecording() ? 1 : 0);
            std::fflush(stdout);
            delete recorder;
            QCoreApplication::quit();
        }
    });
    tick.start(1);
    return app.exec();
}
