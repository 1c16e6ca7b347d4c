// SPDX-License-Identifier: GPL-3.0-or-later
// The title and the command of a chart button's press.
#include "dashboard/chart_press.h"

#include "dashboard/records.h"

QString ChartTitle(const TPanelProp& props, const QString& hint)
{
    QString title = props.gaugeName;
    if (!props.subname.isEmpty())
        title += QStringLiteral(" / ") + props.subname;
    return title + QStringLiteral(" - ") + hint;
}

qint64 ChartSpanFor(const QString& buttonName)
{
    constexpr qint64 hour = 3600 * 1000;
    if (buttonName.contains(QLatin1String("12hchart")))
        return 12 * hour;
    return buttonName.contains(QLatin1String("1hchart")) ? hour : 0;
}

QString ChartCommandFor(const QString& buttonName, const TPanelProp& props)
{
    if (buttonName.contains(QLatin1String("1hchart")))
        return props.cmd1hChart;
    if (buttonName.contains(QLatin1String("12hchart")))
        return props.cmd12hChart;
    return QString();
}
