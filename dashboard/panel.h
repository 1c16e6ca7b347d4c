// SPDX-License-Identifier: GPL-3.0-or-later
// The panels of one group box: their controls, their layout in one or two rows, their settings
// in Panels.ini, and how a port byte or six gauge words look on them.
#pragma once

#include "dashboard/chart_press.h"
#include "dashboard/records.h"
#include "layout/frame_values.h"
#include "platform/ini_file.h"

#include <QString>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QGroupBox;
class QMenu;
class QWidget;

class Panel
{
public:
    using ClickFn = std::function<void(QWidget*)>;

    // onClick is given to output-port boxes only; bodyMenu is the panels' context menu.
    explicit Panel(ClickFn onClick, QMenu* bodyMenu = nullptr);
    ~Panel();
    Panel(const Panel&) = delete;
    Panel& operator=(const Panel&) = delete;

    std::vector<std::unique_ptr<TPanelObj>> Objs;
    ClickFn OnClick;
    QGroupBox* GroupBox = nullptr;
    int Columns = 0;
    int CellWidth = 0;
    int CellHeight = 0;
    const int Spacing = 10;
    bool IsGauge = false;
    const QString IniFile = PanelsIniPath();
    QString SetName;

    // Our own additions: the menu the bodies get, and what runs a chart button's press once its
    // title and command are known (the link, the generator and the chart window lie above us).
    QMenu* BodyMenu = nullptr;
    std::function<void(const ChartPress&)> OnChartClick;
    // History is kept on this PC: a gauge without a chart command still has a chart to show.
    bool LocalCharts = false;

    static constexpr int MaxPorts = kMaxPorts;
    static constexpr int MaxGauges = kMaxGauges;

    int ReadCount(const QGroupBox* box) const;
    void SetCount(int n);
    void Build(QGroupBox* box, int n, bool gauges, int height, int width, int perRow);
    void DestroyControls();
    TPanelProp& LoadProps(int k, TPanelProp& props) const;
    // The same from values already read, so that a whole box costs one look at the file.
    TPanelProp& LoadProps(int k, TPanelProp& props, const IniSectionValues& values) const;
    void SaveProps(int k, const TPanelProp& props);
    void BodyClick(QWidget* body);
    void ChartButtonClick(QWidget* button);
    void ShowPorts(uint8_t bits);
    void ShowGauges(const std::array<uint16_t, 6>& words);
    // The same from a reading of Panels.ini that the caller shares among its boxes.
    void ShowPorts(uint8_t bits, const IniReading& panels);
    void ShowGauges(const std::array<uint16_t, 6>& words, const IniReading& panels);

private:
    QString Section() const;
    // Every panel's settings as of this reading of Panels.ini: read afresh only when the file
    // has changed since the last update, so an unchanged file costs one look at it.
    const std::vector<TPanelProp>& CurrentProps(const IniReading& panels);
    void CreateGaugeControls(TPanelObj& obj, int k);

    IniReading m_propsReading;
    std::optional<IniSectionValues> m_propsFrom;
    std::vector<TPanelProp> m_props;
    // Counts the times the settings were read afresh.
    int m_propsRead = 0;
    // What the panels show: the settings read then, and the port byte or gauge words.
    int m_shownProps = -1;
    uint8_t m_shownBits = 0;
    std::array<uint16_t, 6> m_shownWords {};
};
