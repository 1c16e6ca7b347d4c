// The dashboard's plain records: a page, its properties, a group box as the page editor sees
// it, and one panel's controls and settings.
#pragma once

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

// Group box kinds, as Cards.ini stores them in "GbxType".
enum GbxKind { GbxInputs = 0, GbxOutputs = 1, GbxGauges = 2 };

struct TCardProp
{
    QString name;
};

struct TGbx
{
    int type = 0;
    int address = 0;
    QString name;
    QString caption;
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

struct TCard
{
    // Destroyed last: the panels let go of their bodies while the sheet still holds the boxes.
    OwnedWidget<QWidget> sheet;
    std::vector<QGroupBox*> groupBoxes;
    std::vector<std::unique_ptr<Panel>> panels;
    // The boxes' "GbxAddr" values as of one reading of the page's section, so an update reads
    // them again only after the file has changed.
    std::optional<IniSectionValues> addressesFrom;
    std::vector<int> addresses;

    TCard();
    ~TCard();
};
