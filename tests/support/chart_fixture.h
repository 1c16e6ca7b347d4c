// SPDX-License-Identifier: GPL-3.0-or-later
// The chart window as the tests see it: shown modally by the chart command, noted and closed.
#pragma once

#include <QSize>
#include <QString>
#include <QTimer>

class TFrChart;

// Closes the chart window once it shows, keeping what it showed.
class ChartWindowWatch
{
public:
    explicit ChartWindowWatch(TFrChart& window);

    int shown = 0;
    QString title;
    bool imageVisible = false;
    QSize imageSize;
    QString label;
    // The note at the window's foot that the chart shows only part of the log; empty when none.
    QString thinned;

private:
    QTimer m_timer;
};
