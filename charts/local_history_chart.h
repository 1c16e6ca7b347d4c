// SPDX-License-Identifier: GPL-3.0-or-later
// A chart button's span from the history kept on this PC, for a board that keeps no log: the
// generator's data text, as the board's log would give it.
#pragma once

#include "history/recorded_frame.h"

#include <QString>
#include <vector>

// What the caption adds to say where the values come from.
QString LocalHistoryMark();
// The minutes a point stands for: 1 for the hour, 5 for twelve hours.
qint64 LocalHistoryStepMs(qint64 spanMs);
// "HH:MM,value;..." for the span ending at nowMs: each step's mean, in local time, oldest first;
// steps without a value are left out. unwritten: frames not in the file yet.
QString LocalHistoryChartData(const QString& historyFile, const QString& setName,
    const QString& body, qint64 spanMs, qint64 nowMs, const std::vector<RecordedFrame>& unwritten);
