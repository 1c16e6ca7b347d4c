// SPDX-License-Identifier: GPL-3.0-or-later
// The generator's data from local history.
#include "charts/local_history_chart.h"

#include "history/history_reader.h"

#include <QDateTime>
#include <QMap>
#include <cmath>

QString LocalHistoryMark() { return QStringLiteral("historia lokalna"); }

qint64 LocalHistoryStepMs(qint64 spanMs)
{
    constexpr qint64 minute = 60 * 1000;
    return spanMs > 3600 * 1000 ? 5 * minute : minute;
}

QString LocalHistoryChartData(const QString& historyFile, const QString& setName,
    const QString& body, qint64 spanMs, qint64 nowMs, const std::vector<RecordedFrame>& unwritten)
{
    const qint64 step = LocalHistoryStepMs(spanMs);
    // Whole steps of the clock, the newest one still filling.
    const qint64 to = (nowMs / step + 1) * step;
    const qint64 from = to - spanMs;
    struct Sum
    {
        double total = 0;
        qint64 count = 0;
    };
    QMap<qint64, Sum> steps;
    auto add = [&steps, from, step](qint64 t, double value) {
        if (std::isnan(value))
            return;
        Sum& sum = steps[from + (t - from) / step * step];
        sum.total += value;
        ++sum.count;
    };
    // Twelve hours of seconds are some 43,000 rows: read whole, so the frames not yet written
    // join the same means.
    qint64 last = from - 1;
    {
        HistoryReader reader(historyFile);
        for (const HistoryPoint& p : reader.Series(setName, body, from, to)) {
            add(p.utcMs, p.value);
            last = p.utcMs;
        }
    }
    for (const RecordedFrame& f : unwritten) {
        if (f.setName != setName || f.utcMs <= last || f.utcMs >= to)
            continue;
        for (const GaugeSample& s : f.gauges) {
            if (s.body == body)
                add(f.utcMs, s.value);
        }
    }
    QStringList entries;
    for (auto it = steps.cbegin(); it != steps.cend(); ++it) {
        const double mean = it.value().total / double(it.value().count);
        entries.append(QDateTime::fromMSecsSinceEpoch(it.key()).toString(QStringLiteral("HH:mm"))
            + QLatin1Char(',') + QString::asprintf("%g", double(float(mean))));
    }
    return entries.join(QLatin1Char(';'));
}
