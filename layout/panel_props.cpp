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

void WritePanelProps(IniFile& ini, const QString& section, const QString& key, const TPanelProp& p)
{
    if (IsGaugeBodyName(key)) {
        ini.WriteString(section, key + QStringLiteral("_name"), p.gaugeName);
        ini.WriteString(section, key + QStringLiteral("_subname"), p.subname);
        ini.WriteString(section, key + QStringLiteral("_unit"), p.unit);
        ini.WriteInteger(section, key + QStringLiteral("_div"), int(p.divider));
        ini.WriteInteger(section, key + QStringLiteral("_factor"), p.factor);
        ini.WriteInteger(section, key + QStringLiteral("_warn_val"), p.warnValue);
        ini.WriteInteger(section, key + QStringLiteral("_alarm_val"), p.alarmValue);
        ini.WriteBool(section, key + QStringLiteral("_warn_enb"), p.warnEnabled);
        ini.WriteBool(section, key + QStringLiteral("_alarm_enb"), p.alarmEnabled);
        ini.WriteString(section, key + QStringLiteral("_cmd1hchart"), p.cmd1hChart);
        ini.WriteString(section, key + QStringLiteral("_cmd12hchart"), p.cmd12hChart);
    } else {
        ini.WriteString(section, key + QStringLiteral("_name"), p.portName);
        ini.WriteInteger(section, key + QStringLiteral("_bg_color"), p.bgColor);
        ini.WriteInteger(section, key + QStringLiteral("_fg_color"), p.fgColor);
        ini.WriteBool(section, key + QStringLiteral("_invert"), p.invert);
    }
}
