// SPDX-License-Identifier: GPL-3.0-or-later
// The dashboard's plain records: a page, its properties, a group box as the page editor sees
// it, and one panel's controls and settings.
#pragma once

#include "layout/stored_layout.h"
#include "platform/ini_file.h"
#include "platform/widgets/colors.h"
#include "platform/widgets/owned_widget.h"

#include <QString>
#include <memory>
#include <optional>
#include <vector>

class Panel;
class QGroupBox;
class QLabel;
class QPushButton;
class QWidget;
class TPanel;

struct TCardProp
{
    QString name;
};

struct TPanelObj
{
    // Deleting the body deletes every control on it.
    OwnedWidget<TPanel> body;
    QLabel* nameLabel = nullptr;
    QLabel* subnameLabel = nullptr;
    QLabel* valueLabel = nullptr;
    QLabel* unitLabel = nullptr;
    QLabel* trendImage = nullptr;
    TPanel* chartBar = nullptr;
    QPushButton* chart1hButton = nullptr;
    QPushButton* chart12hButton = nullptr;
    // What the gauge labels show now, so an update that changes nothing repaints nothing.
    TColor labelsColor = -1;
    bool chartButtonsEnabled[2] = { true, true };
    // The trend picture shown, 1 to 3; 0 before the first.
    int trend = 0;

    TPanelObj();
    ~TPanelObj();
    TPanelObj(TPanelObj&&) noexcept;
    TPanelObj& operator=(TPanelObj&&) noexcept;
};

struct TCard
{
    // Destroyed last: the panels let go of their bodies while the sheet still holds the boxes.
    OwnedWidget<QWidget> sheet;
    std::vector<QGroupBox*> groupBoxes;
    std::vector<std::unique_ptr<Panel>> panels;
    // The boxes' "GbxAddr" values as of one reading of the page's section, so an update reads
    // them again only after the file has changed.
    IniReading addressesReading;
    std::optional<IniSectionValues> addressesFrom;
    std::vector<int> addresses;
    // The page was hidden when frames came, so it still shows an older one; the frame last
    // shown is put on it as it comes into view.
    bool behind = false;

    TCard();
    ~TCard();
};
