// SPDX-License-Identifier: GPL-3.0-or-later
// One panel's settings in Panels.ini: one key per property, named after the panel's body.
#pragma once

#include "platform/color_codes.h"

#include <QString>
#include <functional>

class IniFile;
class IniSectionValues;

struct TPanelProp
{
    float divider = 0;
    bool invert = false;
    bool warnEnabled = false;
    bool alarmEnabled = false;
    TColor fgColor = 0;
    TColor bgColor = 0;
    int factor = 0;
    int warnValue = 0;
    int alarmValue = 0;
    QString portName;
    QString gaugeName;
    QString subname;
    QString unit;
    QString cmd1hChart;
    QString cmd12hChart;
};

// A panel counts as a gauge when its body's name says so; every other one is a port.
bool IsGaugeBodyName(const QString& bodyName);

// The settings of the panel whose body is bodyName, from its box's section of Panels.ini; a port
// without a stored name keeps caption.
TPanelProp ReadPanelProps(
    const QString& bodyName, const QString& caption, const IniSectionValues& values);
void WritePanelProps(
    IniFile& ini, const QString& section, const QString& bodyName, const TPanelProp& p);
// The keys WritePanelProps writes, in its order, with their values as the file holds them.
void ForEachPanelValue(const QString& bodyName, const TPanelProp& p,
    const std::function<void(const QString& key, const QString& value)>& put);
