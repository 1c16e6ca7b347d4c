// A panel's settings in Panels.ini, for the panel's body shown in this box.
#include "layout/panel_props.h"

#include "dashboard/panel.h"
#include "platform/ini_file.h"
#include "platform/widgets/tpanel.h"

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
    p = ReadPanelProps(body->objectName(), body->Caption(), values);
    return p;
}

void Panel::SaveProps(int k, const TPanelProp& p)
{
    if (k < 0 || k >= int(Objs.size()))
        return;
    ::IniFile ini(IniFile);
    WritePanelProps(ini, Section(), Objs[size_t(k)]->body->objectName(), p);
}
