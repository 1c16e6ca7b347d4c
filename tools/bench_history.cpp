// SPDX-License-Identifier: GPL-3.0-or-later
// Benchmark of the history kept on the PC: what recording a frame costs the poll (beside the poll
// itself against board-sim on a pseudo-terminal, in the same run), the writer's disk cost per
// frame, and a day of six gauges at a poll a second: its size, its read, its CSV, and the live
// plot's redraw per poll.
// Usage: bench_history [ROUNDS] [BOARD_SIM]   (default 1000; run under Xvfb for the redraw)
#include "charts/live_plot_view.h"
#include "charts/tfrliveplot.h"
#include "device/device_exchange.h"
#include "history/csv_export.h"
#include "history/history_reader.h"
#include "history/history_recorder.h"
#include "history/history_writer.h"
#include "layout/stored_layout.h"
#include "platform/com_port.h"
#include "platform/ini_file.h"
#include "tools/bench_support.h"
#include "tools/serial_only_link.h"

#include <QApplication>
#include <QBuffer>
#include <QChart>
#include <QChartView>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QLineSeries>
#include <QProcess>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <chrono>
#include <cstdio>

namespace {

using Clock = std::chrono::steady_clock;

constexpr qint64 kDayMs = 24LL * 3600 * 1000;
constexpr int kDayFrames = 86400;

// The demo's frame for the six gauges of page 1 (board-sim's layout: words at bytes 2 to 13),
// the values moving as a lively board's do.
QByteArray DayFrame(int second)
{
    QByteArray data(14, '\0');
    for (int g = 0; g < 6; ++g) {
        const int value = 200 + (second / (g + 1)) % 300;
        const uint16_t word = g == 5 ? 0xFFFF : uint16_t((3 << 14) | value);
        data[2 + 2 * g] = char(word & 0xFF);
        data[3 + 2 * g] = char(word >> 8);
    }
    return data;
}

qint64 FileBytes(const QString& name)
{
    {
        QSqlDatabase db
            = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("size"));
        db.setDatabaseName(name);
        if (db.open())
            QSqlQuery(db).exec(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
    }
    QSqlDatabase::removeDatabase(QStringLiteral("size"));
    return QFileInfo(name).size();
}

// A day recorded into name; the layout in the folder decides the gauges.
void RecordDay(const QString& name, const QString& set, qint64 start)
{
    HistoryOptions options;
    options.fileName = name;
    options.batchMs = 3600 * 1000;
    options.keepDays = 0;
    HistoryRecorder recorder(options);
    for (int s = 0; s < kDayFrames; ++s) {
        const QByteArray data = DayFrame(s);
        recorder.Record(set, reinterpret_cast<const uint8_t*>(data.constData()), int(data.size()),
            start + s * 1000LL);
        if (s % 3600 == 3599)
            recorder.Flush();
    }
    recorder.Flush();
}

template <typename F> double MedianMs(int runs, F&& f)
{
    std::vector<double> v;
    for (int i = 0; i < runs; ++i) {
        const auto t = Clock::now();
        f();
        v.push_back(bench::Ms(Clock::now() - t));
    }
    return bench::Median(v);
}

}

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    const int rounds = argc > 1 ? std::max(20, std::atoi(argv[1])) : 1000;
    const QString program = argc > 2
        ? QString::fromLocal8Bit(argv[2])
        : QCoreApplication::applicationDirPath() + QStringLiteral("/board-sim/board-sim");
    QTemporaryDir dir;
    if (!dir.isValid() || !QDir::setCurrent(dir.path()))
        return bench::Fail("bench_history", "no temporary folder");

    bench::Sim sim;
    if (!sim.Start(program, { QStringLiteral("--frozen") }))
        return bench::Fail("bench_history", "cannot start board-sim");
    if (QProcess::execute(QStringLiteral(KIVOTEC_SOURCE_DIR "/scripts/make-demo-folder.sh"),
            { dir.path(), sim.path })
        != 0)
        return bench::Fail("bench_history", "make-demo-folder.sh failed");
    const QString set = sim.path + QStringLiteral("/C000");
    // A file changed in the last two seconds is compared byte for byte at every read (a change
    // within the file system's time stamp could hide otherwise); a user's files are older.
    bench::Wait([] { return false; }, 2500);

    // 1. The poll path: the poll, then the recording of its frame, alternating. The window
    // hands the recorder the readings of Cards.ini and Panels.ini its dashboard took to show the
    // frame; kivotec-serve, with no dashboard, has them read for each frame.
    std::vector<double> polls, records, served;
    {
        HistoryRecorder recorder;
        ComPort port;
        port.SetPort(sim.path);
        port.Open();
        SerialOnly link;
        for (int i = 0; i < rounds + 20; ++i) {
            FrameBuffer data;
            auto t = Clock::now();
            const int n = DeviceExchange(port, link, QStringLiteral("at+state?"), data);
            const double poll = bench::Micros(Clock::now() - t);
            if (n <= 0)
                return bench::Fail("bench_history", "a poll failed");
            const IniReading cards = IniFile(CardsIniPath()).Read();
            const IniReading panels = IniFile(PanelsIniPath()).Read();
            t = Clock::now();
            recorder.Record(set, data.data(), n, cards, panels);
            const double record = bench::Micros(Clock::now() - t);
            t = Clock::now();
            recorder.Record(set, data.data(), n);
            const double serve = bench::Micros(Clock::now() - t);
            if (i >= 20) {
                polls.push_back(poll);
                records.push_back(record);
                served.push_back(serve);
            }
        }
        port.Close();
    }
    const double poll = bench::Median(polls);
    const double record = bench::Median(records);
    std::printf("poll path, %d rounds: poll median %.1f us, recording its frame median %.2f us "
                "(%.3f x the poll; goal under 20 us); reading the two files for it as "
                "kivotec-serve does %.2f us\n",
        rounds, poll, record, record / poll, bench::Median(served));

    // 2. The writer's batch, on this thread: frames of the demo at a poll a second, a batch every
    // 5 s (and every 20 s).
    for (const int batch : { 5, 20 }) {
        auto queue = std::make_shared<HistoryQueue>();
        HistoryWriter writer(
            queue, dir.filePath(QStringLiteral("batches.sqlite")), 3600 * 1000, 0, 5000);
        writer.Begin();
        FrameDecoder decoder;
        std::vector<double> wall, cpu;
        const qint64 start = QDateTime::currentMSecsSinceEpoch();
        for (int b = 0; b < 200; ++b) {
            {
                const std::lock_guard lock(queue->mutex);
                for (int f = 0; f < batch; ++f) {
                    const QByteArray data = DayFrame(b * batch + f);
                    ShownFrame shown { decoder.Layout(set), start + (b * batch + f) * 1000LL,
                        uint8_t(data.size()), {} };
                    std::copy(data.begin(), data.end(), shown.data.begin());
                    queue->pending.push_back(shown);
                }
            }
            const double c = bench::ThreadCpuMs();
            const auto t = Clock::now();
            writer.WriteBatch();
            wall.push_back(bench::Ms(Clock::now() - t) / batch);
            cpu.push_back((bench::ThreadCpuMs() - c) / batch);
        }
        writer.End();
        std::printf("writer, batches of %d frames (6 gauges): median %.3f ms wall, %.3f ms CPU a "
                    "frame\n",
            batch, bench::Median(wall), bench::Median(cpu));
    }

    // The writer's minute round of pruning on that file when nothing is old enough to go, as
    // nearly always: beside the batch of 5 frames it rides with.
    {
        auto queue = std::make_shared<HistoryQueue>();
        HistoryWriter writer(
            queue, dir.filePath(QStringLiteral("batches.sqlite")), 3600 * 1000, 90, 5000);
        const qint64 cutoff = QDateTime::currentMSecsSinceEpoch() - 90 * kDayMs;
        writer.PruneStep(cutoff, 2000);
        std::vector<double> cpu;
        for (int i = 0; i < 50; ++i) {
            const double c = bench::ThreadCpuMs();
            writer.PruneStep(cutoff, 2000);
            cpu.push_back(bench::ThreadCpuMs() - c);
        }
        writer.End();
        std::printf("writer, a round of pruning with nothing to prune: median %.3f ms CPU\n",
            bench::Median(cpu));
    }

    // 3. A day of six gauges (one without a value), and the same frames with no gauges.
    const qint64 start = QDateTime::currentMSecsSinceEpoch() - kDayMs;
    const auto made = Clock::now();
    RecordDay(dir.filePath(QStringLiteral("day.sqlite")), set, start);
    const double makeS = bench::Ms(Clock::now() - made) / 1000;
    RecordDay(dir.filePath(QStringLiteral("frames.sqlite")), QStringLiteral("ttyNONE/C000"), start);
    const qint64 day = FileBytes(dir.filePath(QStringLiteral("day.sqlite")));
    const qint64 frames = FileBytes(dir.filePath(QStringLiteral("frames.sqlite")));
    std::printf("a day at a poll a second (recorded in %.1f s): %.1f MB; the frames alone %.1f MB; "
                "%.0f bytes a gauge a day (%.1f a sample), %.0f bytes a frame\n",
        makeS, day / 1e6, frames / 1e6, (day - frames) / 6.0, (day - frames) / 6.0 / kDayFrames,
        double(frames) / kDayFrames);

    HistoryReader reader(dir.filePath(QStringLiteral("day.sqlite")));
    QStringList bodies;
    for (int g = 0; g < 6; ++g)
        bodies.append(QStringLiteral("page1_Gbx0_GAUGE%1").arg(g));
    const qint64 end = start + kDayMs;
    size_t points = 0;
    // As the plot reads them: each gauge on a thread of its own.
    const double read = MedianMs(5, [&] {
        points = 0;
        for (const auto& series : ReadSeriesOfGauges(reader.FileName(), set, bodies, start, end))
            points += series.size();
    });
    const double oneThread = MedianMs(5, [&] {
        for (const QString& b : bodies)
            reader.Series(set, b, start, end);
    });
    // SQLite alone along the same index, without a row handed to Qt.
    const double scan = MedianMs(5, [&] {
        QSqlQuery q(QSqlDatabase::database(reader.Connection(), false));
        for (const QString& b : bodies) {
            q.prepare(
                QStringLiteral("SELECT sum(value), count(*) FROM samples WHERE gauge_id = ? AND "
                               "t_ms >= ? AND t_ms < ?"));
            q.addBindValue(*reader.GaugeId(set, b));
            q.addBindValue(start);
            q.addBindValue(end);
            q.exec();
            q.next();
        }
    });
    const double buckets = MedianMs(
        5, [&] { ReadBucketsOfGauges(reader.FileName(), set, bodies, start, end, 60000); });
    std::printf("24 h of 6 gauges: read %zu samples median %.1f ms on %d threads (%.2f x SQLite "
                "summing them alone on one, %.1f ms; one thread reading: %.1f ms; goal under "
                "100 ms); the plot's minutes %.1f ms\n",
        points, read, int(bodies.size()), read / scan, scan, oneThread, buckets);
    qint64 rows = 0;
    qint64 bytes = 0;
    const double csv = MedianMs(3, [&] {
        QBuffer out;
        out.open(QIODevice::WriteOnly);
        rows = ExportCsv(reader, set, CsvColumns(set, bodies, reader.Gauges(set)), start, end, out)
                   .rows;
        bytes = out.size();
    });
    std::printf("24 h of 6 gauges as CSV: %lld rows, %.1f MB, median %.0f ms (%.1f x the read; "
                "goal under 1 s)\n",
        static_cast<long long>(rows), bytes / 1e6, csv, csv / read);

    // 4. The live plot of the box, a day on show, redrawn as each poll's frame comes.
    {
        HistoryOptions options;
        options.fileName = dir.filePath(QStringLiteral("day.sqlite"));
        HistoryRecorder live(options);
        std::vector<LivePlotGauge> gauges;
        for (const QString& b : bodies)
            gauges.push_back({ b, b, QStringLiteral("°C"), {}, {} });
        for (const TFrLivePlot::Span span : { TFrLivePlot::Span10Min, TFrLivePlot::Span24H }) {
            TFrLivePlot plot(&live, set, gauges, QStringLiteral("bench"));
            plot.setAttribute(Qt::WA_DeleteOnClose, false);
            plot.show();
            plot.ShowSpan(span);
            bench::Wait([] { return false; }, 300);
            // The view owns its chart.
            QChartView empty(new QChart);
            empty.resize(plot.ChartView->size());
            empty.show();
            bench::Wait([] { return false; }, 300);
            std::vector<double> redraw, baseline, update;
            for (int i = 0; i < 60; ++i) {
                const QByteArray data = DayFrame(i);
                const auto t = Clock::now();
                live.Record(set, reinterpret_cast<const uint8_t*>(data.constData()),
                    int(data.size()), QDateTime::currentMSecsSinceEpoch() + i * 1000LL);
                update.push_back(bench::Ms(Clock::now() - t));
                plot.ChartView->viewport()->repaint();
                redraw.push_back(bench::Ms(Clock::now() - t));
                const auto b = Clock::now();
                empty.viewport()->repaint();
                baseline.push_back(bench::Ms(Clock::now() - b));
            }
            size_t shown = 0;
            for (auto* s : plot.Series)
                shown += size_t(s->count());
            std::printf(
                "live plot of 6 gauges, %s span (%zu points), on %s: redraw per poll median "
                "%.2f ms, the update in it %.2f ms (%.1f x an empty chart's %.2f ms; goal under "
                "2 ms)\n",
                span == TFrLivePlot::Span10Min ? "10 min" : "24 h", shown,
                qPrintable(QGuiApplication::platformName()), bench::Median(redraw),
                bench::Median(update), bench::Median(redraw) / bench::Median(baseline),
                bench::Median(baseline));
        }
    }
    return 0;
}
