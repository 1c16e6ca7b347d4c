// SPDX-License-Identifier: GPL-3.0-or-later
// A board's state in one short line along its stored dashboard, for a list of many boards: each
// gauge with its value and unit, the outputs that are on, and which gauges are past their
// warning and alarm levels.
#pragma once

#include "layout/stored_layout.h"

#include <QString>
#include <QStringList>
#include <cstdint>
#include <vector>

enum class SummaryLevel { Normal, Warning, Alarm };

struct SummaryPart
{
    // The panel's body name for a gauge (its name in the files), empty for the outputs' part:
    // what stays the same from one frame to the next while the text changes with the value.
    QString key;
    QString text;
    SummaryLevel level = SummaryLevel::Normal;
};

struct FrameSummary
{
    // The gauges of every page in order, then one part naming the outputs that are on (none
    // when all are off).
    std::vector<SummaryPart> parts;
};

// A gauge the frame holds no value for (the word 0xFFFF, or past the end of a short frame) shows
// a dash, never the 0 the dashboard draws for it.
FrameSummary SummarizeFrame(const std::vector<LayoutPage>& pages, const uint8_t* data, int count);
// The parts, "; " between them.
QString SummaryText(const FrameSummary& summary);
// The keys of the gauges past their alarm level, in order.
QStringList AlarmKeys(const FrameSummary& summary);
SummaryLevel WorstLevel(const FrameSummary& summary);
