// SPDX-License-Identifier: GPL-3.0-or-later
// The dashboard: the pages of one set, their group boxes and panels, the layout in Cards.ini,
// and the frame last shown.
#pragma once

#include "dashboard/chart_press.h"
#include "dashboard/records.h"

#include <QMetaObject>
#include <QString>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class IniReading;
class Panel;
class QGroupBox;
class QMenu;
class QTabWidget;
class QWidget;

class Card
{
public:
    using ClickFn = std::function<void(QWidget*)>;

    Card();
    ~Card();
    Card(const Card&) = delete;
    Card& operator=(const Card&) = delete;

    const QString IniFile = CardsIniPath();
    QString SetName;
    std::array<uint8_t, 32> LastFrame {};
    uint8_t LastFrameLength = 0;
    QWidget* Form = nullptr;
    QTabWidget* PageControl = nullptr;
    QMenu* PageMenu = nullptr;
    std::vector<std::unique_ptr<TCard>> Pages;
    ClickFn OnOutputClick;

    // Our own additions: the panels' context menu and what their chart buttons call.
    QMenu* PanelMenu = nullptr;
    // The gauge boxes' context menu (the live plot of the whole box).
    QMenu* BoxMenu = nullptr;
    std::function<void(const ChartPress&)> OnChartClick;
    // Handed to every panel: charts from local history for gauges without a log command.
    bool LocalCharts = false;
    // Every frame shown, with the set it was shown for and the readings of Cards.ini and
    // Panels.ini it is shown with: what history records.
    std::function<void(const QString& setName, const uint8_t* data, int n, const IniReading& cards,
        const IniReading& panels)>
        OnStateShown;

    // The page editor's two slots, shared with the page-settings command.
    std::array<TGbx, 2> GbxList;

    static constexpr int MaxPages = kMaxPages;
    static constexpr int MaxGroupBoxes = kMaxGroupBoxes;

    void Build(QTabWidget* pageControl, QMenu* pageMenu, const QString& setName);
    void Clear();
    int ReadPageCount() const;
    void SetPageCount(int n);
    void ReadPageName(const QWidget* sheet, TCardProp& props) const;
    void WritePageName(const QWidget* sheet, const TCardProp& props);
    void RefreshPageNames();
    void CopyPageToGbxList(const QWidget* sheet);
    int ReadGbxList(const QWidget* sheet);
    void AddGroupBoxes(QWidget* sheet, const std::array<TGbx, 2>& list, int count);
    void UpdateGroupBoxes(QWidget* sheet, const std::array<TGbx, 2>& list);
    int GroupBoxAddress(const QGroupBox* box) const;
    Panel* FindPanel(const QGroupBox* box) const;
    bool HasGroupBox(const QWidget* sheet, const QString& name) const;
    // Pages out of view while the window shows are brought up to date when they come into view.
    void ShowState(const uint8_t* data, int count);
    uint8_t OutputPortByte(const QWidget* body) const;
    void GroupBoxButtonClick(QWidget* button);

    // While the board does not answer the values on the pages are drawn greyed, so they are not
    // taken for current ones; the next frame shown, or the link going down, ends it.
    void SetStale(bool stale);
    bool Stale() const { return m_stale; }

private:
    TCard* FindPage(const QWidget* sheet) const;
    static int BoxIndex(const TCard& page, const QGroupBox* box);
    const std::vector<int>& CurrentAddresses(TCard& page, const IniReading& cards) const;
    QString PageSection(const QWidget* sheet) const;
    void LoadGroupBoxes();
    QGroupBox* CreateGroupBox(
        QWidget* sheet, int position, int type, const QString& name, const QString& caption);
    void CreatePanel(TCard& page, QGroupBox* box);
    void SetButtonsEnabled(bool enabled);
    bool OutOfView(const TCard& page) const;
    void ShowFrameOn(
        TCard& page, const IniReading& cards, const IniReading& panels, const uint8_t* data, int n);
    void PageCameIntoView(int index);

    bool m_stale = false;
    // Pages are being added or removed: the tab widget's page changes are none of the user's.
    bool m_rebuilding = false;
    QMetaObject::Connection m_pageChanges;
};
