// SPDX-License-Identifier: GPL-3.0-or-later
// What a gauge's chart button asks for: the chart window's title and the command for the board.
#pragma once

#include <QString>

struct TPanelProp;

struct ChartPress
{
    QString title;
    QString command;
    // Where a chart from local history comes from when the board gives no log: the set, the
    // gauge's body name and the button's span.
    QString setName {};
    QString body {};
    qint64 spanMs = 0;
};

// The span of a button named "...1hchart..." or "...12hchart...", in milliseconds.
qint64 ChartSpanFor(const QString& buttonName);

// The gauge's name, " / " and its second name when it has one, then " - " and the button's hint.
QString ChartTitle(const TPanelProp& props, const QString& hint);
// The one-hour command for a button named "...1hchart...", the twelve-hour one for
// "...12hchart...", else none.
QString ChartCommandFor(const QString& buttonName, const TPanelProp& props);
