// SPDX-License-Identifier: GPL-3.0-or-later
// A small dashboard and the frames recorded for it, worked out by hand, for the history's tests:
// the CSV fixture tests/fixtures/history_export.csv is what they make around Warsaw's spring
// change of the clock.
#pragma once

#include <QByteArray>
#include <QString>
#include <vector>

class HistoryRecorder;

namespace historytest {

extern const QString kSet;

// A page with one gauges box at address 1 (byte 0 is a port byte): three gauges, their names
// with a comma, a quote and Polish letters, in Cards.ini and Panels.ini of the current folder.
void WriteLayout();

qint64 Utc(const char* iso);

struct Frame
{
    qint64 utcMs;
    QByteArray data;
};

// 2024-03-31 from 00:59:57.999Z to 01:00:01Z; the fixture holds [00:59:58Z, 01:00:01Z).
std::vector<Frame> ExportFrames();
void RecordAll(HistoryRecorder& recorder, const std::vector<Frame>& frames);
// Until frames more frames have been handed to the recorder (a later frame shown is the barrier
// for whatever the earlier ones were to cause); false after timeoutMs without one.
bool FramesShown(HistoryRecorder& recorder, int frames, int timeoutMs);
// Where the export's fixture starts and ends.
qint64 ExportFrom();
qint64 ExportTo();

}
