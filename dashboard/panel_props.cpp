// A panel's settings in Panels.ini: one key per property, named after the panel's body.
#include "dashboard/panel.h"
#include "platform/ini_file.h"
#include "platform/widgets/colors.h"
#include "platform/widgets/tpanel.h"

namespace {

bool IsGaugeBody(const QWidget* body)
{
    return body->objectName().contains(QLatin1String("GAUGE"));
}

}

TPanelProp& Panel::LoadProps(int k, TPanelProp& p) const
{
    return LoadProps(k, p, ::IniFile(IniFile).ReadSectionValues(Section()));
}

TPanelProp& Panel::LoadProps(int k, TPanelProp& p, const IniSectionValues& values) const
{
    p = TPanelProp();
    if (k < 0 || k >= int(Objs.size()))
        return p;
    const TPanel* body = Objs[size_t(k)]->body.get();
    const QString key = body->objectName();
    if (IsGaugeBody(body)) {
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
        p.portName = values.String(key + QStringLiteral("_name"), body->Caption());
        p.bgColor = values.Integer(key + QStringLiteral("_bg_color"), 65280);
        p.fgColor = values.Integer(key + QStringLiteral("_fg_color"), int(clDarkGrey));
        p.invert = values.Bool(key + QStringLiteral("_invert"), false);
    }
    return p;
}

void Panel::SaveProps(int k, const TPanelProp& p)
{
    if (k < 0 || k >= int(Objs.size()))
        return;
    const TPanel* body = Objs[size_t(k)]->body.get();
    const QString key = body->objectName();
    const QString section = Section();
    ::IniFile ini(IniFile);
    if (IsGaugeBody(body)) {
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
