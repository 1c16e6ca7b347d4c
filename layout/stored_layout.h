// SPDX-License-Identifier: GPL-3.0-or-later
// The dashboard of one set as Cards.ini and Panels.ini store it: its pages, their group boxes
// and the boxes' panels, with the names the window gives their controls (the names are keys
// into both files).
#pragma once

#include "layout/panel_props.h"

#include <QString>
#include <vector>

class IniReading;
class IniSectionValues;

// Group box kinds, as Cards.ini stores them in "GbxType".
enum GbxKind { GbxInputs = 0, GbxOutputs = 1, GbxGauges = 2 };

struct TGbx
{
    int type = 0;
    int address = 0;
    QString name;
    QString caption;
};

// The two files, in the working folder.
QString CardsIniPath();
QString PanelsIniPath();

constexpr int kMaxPages = 7;
constexpr int kMaxGroupBoxes = 2;
// One byte of port bits and six words per frame are all a box can show.
constexpr int kMaxPorts = 8;
constexpr int kMaxGauges = 6;

QString PageSheetName(int page);
QString GroupBoxName(const QString& sheetName, int box);
// Output panels are switches, inputs lamps, gauges values: each kind has its own body name.
QString PanelBodyName(const QString& boxName, int boxType, int panel);
// A section of either file for a page or box of the set.
QString SetSection(const QString& setName, const QString& name);

// The boxes of a page from its section of Cards.ini; a page holds two at most, whatever a
// hand-edited count says.
std::vector<TGbx> ReadGroupBoxes(const IniSectionValues& page, const QString& sheetName);
// A hand-edited count never makes more panels than a frame can feed.
int ClampPanelCount(int count, bool gauges);

struct LayoutPanel
{
    QString bodyName;
    TPanelProp props;
};

struct LayoutBox
{
    TGbx box;
    // None for a box of another type than the three.
    std::vector<LayoutPanel> panels;
};

struct LayoutPage
{
    QString sheetName;
    QString name;
    std::vector<LayoutBox> boxes;
};

// The set's pages as the window builds them; none for a set the files do not hold.
std::vector<LayoutPage> ReadStoredLayout(
    const IniReading& cards, const IniReading& panels, const QString& setName);
// The same from the two files as they are now.
std::vector<LayoutPage> ReadStoredLayout(const QString& setName);
