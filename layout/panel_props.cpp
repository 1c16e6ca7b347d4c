// SPDX-License-Identifier: GPL-3.0-or-later
// A panel's settings in Panels.ini, read and written with the same keys.
#include "layout/panel_props.h"

#include "platform/ini_file.h"

bool IsGaugeBodyName(const QString& bodyName) { return bodyName.contains(QLatin1String("GAUGE")); }

TPanelProp ReadPanelProps(
    const QString& key, const QString& caption, const IniSectionValues& values)
{
    TPanelProp p;
    if (IsGaugeBodyName(key)) {
        p.gaugeName = values.String(key + QStringLiteral("_name"), key);
        p.subname = values.String(key + QStringLiteral("_subname"), QString());
        p.unit = values.String(key + QStringLiteral("_unit"), QString());
        p.divider = float(values.Integer(key + QStringLiteral("_div"), 1));
        p.factor = values.Integer(key + QStringLiteral("_factor"), 0);
        p.warnValue = values.Integer(key + QStringLiteral("_warn_val"), 0);
        p.alarmValue = values.Integer(key + QStringLiteral("_alarm_val"), 0);
        p.warnEnabled = values.Bool(key + QStringLiteral("_warn_enb"), false);
        p.alarmEnabled = values.Bool(key + QStringLiteral("_alarm_enb"), false);
        p.cmd1hChart = values.String(key + QStringLiteral("_cmd1hchart"), QString());
        p.cmd12hChart = values.String(key + QStringLiteral("_cmd12hchart"), QString());
    } else {
        p.portName = values.String(key + QStringLiteral("_name"), caption);
        p.bgColor = values.Integer(key + QStringLiteral("_bg_color"), 65280);
        p.fgColor = values.Integer(key + QStringLiteral("_fg_color"), int(clDarkGrey));
        p.invert = values.Bool(key + QStringLiteral("_invert"), false);
    }
    return p;
}

void ForEachPanelValue(const QString& key, const TPanelProp& p,
    const std::function<void(const QString& key, const QString& value)>& put)
{
    const auto number = [](int value) { return QString::number(value); };
    const auto flag = [](bool on) { return on ? QStringLiteral("1") : QStringLiteral("0"); };
    if (IsGaugeBodyName(key)) {
        put(key + QStringLiteral("_name"), p.gaugeName);
        put(key + QStringLiteral("_subname"), p.subname);
        put(key + QStringLiteral("_unit"), p.unit);
        put(key + QStringLiteral("_div"), number(int(p.divider)));
        put(key + QStringLiteral("_factor"), number(p.factor));
        put(key + QStringLiteral("_warn_val"), number(p.warnValue));
        put(key + QStringLiteral("_alarm_val"), number(p.alarmValue));
        put(key + QStringLiteral("_warn_enb"), flag(p.warnEnabled));
        put(key + QStringLiteral("_alarm_enb"), flag(p.alarmEnabled));
        put(key + QStringLiteral("_cmd1hchart"), p.cmd1hChart);
        put(key + QStringLiteral("_cmd12hchart"), p.cmd12hChart);
    } else {
        put(key + QStringLiteral("_name"), p.portName);
        put(key + QStringLiteral("_bg_color"), number(int(p.bgColor)));
        put(key + QStringLiteral("_fg_color"), number(int(p.fgColor)));
        put(key + QStringLiteral("_invert"), flag(p.invert));
    }
}

void WritePanelProps(IniFile& ini, const QString& section, const QString& key, const TPanelProp& p)
{
    ForEachPanelValue(key, p, [&ini, &section](const QString& name, const QString& value) {
        ini.WriteString(section, name, value);
    });
}
