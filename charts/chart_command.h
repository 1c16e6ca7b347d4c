// SPDX-License-Identifier: GPL-3.0-or-later
// The chart command: a gauge's logs fetched over the link that is up, drawn by the generator and
// shown in the chart window, with the board's polling paused meanwhile.
#pragma once

#include <QString>

class HistoryRecorder;
struct ChartPress;
class TFrChart;

// What the chart command needs of the main window.
class ChartHost
{
public:
    virtual ~ChartHost() = default;
    // Timer1.
    virtual void StopPolling() = 0;
    virtual void StartPolling() = 0;
    // TForm1::TextRequest over the link that is up: true with the answer, status line "OK"
    // included, in reply. False with cut set: the board went on past the log's byte limit.
    virtual bool LogRequest(const QString& command, QString& reply, bool& cut) = 0;
    // Where the frames shown are recorded; none: no chart from local history.
    virtual HistoryRecorder* ChartHistory() const { return nullptr; }
};

QString ChartErrorCaption();

// Everything after the press; polling runs again on every way out. The generator is found and
// run in the working folder, and its image shown in window.
void RunChartCommand(const ChartPress& press, ChartHost& host, TFrChart& window);
