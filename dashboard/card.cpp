// SPDX-License-Identifier: GPL-3.0-or-later
// The dashboard: pages, group boxes and panels of one set, kept in Cards.ini.
#include "dashboard/card.h"

#include "dashboard/panel.h"
#include "layout/frame_values.h"
#include "layout/stored_layout.h"
#include "platform/ini_file.h"
#include "platform/widgets/message_box.h"
#include "platform/widgets/popup_menu.h"
#include "platform/widgets/tag.h"
#include "platform/widgets/text_style.h"
#include "platform/widgets/tgroupbox.h"
#include "platform/widgets/tpanel.h"

#include <QGraphicsColorizeEffect>
#include <QGroupBox>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>

namespace {

const QString kCount = QStringLiteral("CNT");
const QString kGbxCount = QStringLiteral("GbxCnt");

QString Numbered(const char* key, int k) { return QLatin1String(key) + QString::number(k); }

}

TCard::TCard() = default;
TCard::~TCard() = default;

Card::Card() = default;

Card::~Card()
{
    // The pages go with the members: the tab widget's page changes then are not ours.
    QObject::disconnect(m_pageChanges);
}

TCard* Card::FindPage(const QWidget* sheet) const
{
    if (!sheet)
        return nullptr;
    for (const auto& page : Pages) {
        if (page->sheet->objectName() == sheet->objectName())
            return page.get();
    }
    return nullptr;
}

QString Card::PageSection(const QWidget* sheet) const
{
    return SetSection(SetName, sheet->objectName());
}

namespace {

// Grey, whatever colours the panels have: an alarm's red must not look like a current alarm.
void ShowSheetStale(QWidget* sheet, bool stale)
{
    if (stale == (sheet->graphicsEffect() != nullptr))
        return;
    if (!stale) {
        sheet->setGraphicsEffect(nullptr);
    } else {
        auto* grey = new QGraphicsColorizeEffect;
        grey->setColor(QColor(160, 160, 160));
        grey->setStrength(1.0);
        sheet->setGraphicsEffect(grey);
    }
    TPanel::EffectChanged(sheet);
}

}

void Card::SetStale(bool stale)
{
    // Every page has the look m_stale says (Build gives it to new ones).
    if (stale == m_stale)
        return;
    m_stale = stale;
    for (const auto& page : Pages)
        ShowSheetStale(page->sheet.get(), stale);
}

void Card::SetButtonsEnabled(bool enabled)
{
    if (!Form)
        return;
    // Only the main window's own controls: the dialogs it parents have buttons named "Btn..." too.
    for (QWidget* w : Form->findChildren<QWidget*>()) {
        if (w->window() == Form && w->objectName().contains(QLatin1String("Btn")))
            w->setEnabled(enabled);
    }
}

void Card::Build(QTabWidget* pageControl, QMenu* pageMenu, const QString& setName)
{
    PageControl = pageControl;
    PageMenu = pageMenu;
    // Another set's pages would show its layout with this set's data, so only the same set (its
    // sections named alike, letter case aside) keeps what is shown.
    const bool sameSet = SetName.compare(setName, Qt::CaseInsensitive) == 0;
    SetName = setName;
    QObject::disconnect(m_pageChanges);
    m_pageChanges = QObject::connect(PageControl, &QTabWidget::currentChanged, PageControl,
        [this](int index) { ReportExceptions([this, index] { PageCameIntoView(index); }); });

    const int n = std::clamp(ReadPageCount(), 0, MaxPages);
    if (sameSet && int(Pages.size()) == n && n != 0)
        return;

    m_rebuilding = true;
    Clear();
    PageControl->setEnabled(true);
    Form = PageControl->window();
    SetButtonsEnabled(true);

    for (int j = 0; j < n; ++j) {
        auto page = std::make_unique<TCard>();
        page->sheet.reset(new QWidget);
        QWidget* sheet = page->sheet.get();
        sheet->setObjectName(PageSheetName(j));
        TCardProp props;
        ReadPageName(sheet, props);
        PageControl->addTab(sheet, props.name);
        SetPopupMenu(sheet, PageMenu);
        Pages.push_back(std::move(page));
    }
    // The tab widget lays its pages out only once it is shown; the boxes need the sheet's size
    // now, so it is given here as the area below the tabs.
    const QSize sheetSize(
        PageControl->width(), PageControl->height() - PageControl->tabBar()->sizeHint().height());
    for (const auto& page : Pages) {
        page->sheet->resize(sheetSize);
        ShowSheetStale(page->sheet.get(), m_stale);
    }
    LoadGroupBoxes();
    m_rebuilding = false;
}

void Card::Clear()
{
    const bool rebuilding = m_rebuilding;
    m_rebuilding = true;
    Pages.clear();
    m_rebuilding = rebuilding;
    m_stale = false;
    SetButtonsEnabled(false);
}

int Card::ReadPageCount() const { return ::IniFile(IniFile).ReadInteger(SetName, kCount, 0); }

void Card::SetPageCount(int n)
{
    ::IniFile(IniFile).WriteInteger(SetName, kCount, n);
    Build(PageControl, PageMenu, SetName);
}

void Card::ReadPageName(const QWidget* sheet, TCardProp& props) const
{
    props.name
        = ::IniFile(IniFile).ReadString(PageSection(sheet), QStringLiteral("name"), QString());
}

void Card::WritePageName(const QWidget* sheet, const TCardProp& props)
{
    ::IniFile(IniFile).WriteString(PageSection(sheet), QStringLiteral("name"), props.name);
    RefreshPageNames();
}

void Card::RefreshPageNames()
{
    for (const auto& page : Pages) {
        TCardProp props;
        ReadPageName(page->sheet.get(), props);
        PageControl->setTabText(PageControl->indexOf(page->sheet.get()), props.name);
    }
}

void Card::LoadGroupBoxes()
{
    for (const auto& page : Pages) {
        QWidget* sheet = page->sheet.get();
        const std::vector<TGbx> boxes = ReadGroupBoxes(
            ::IniFile(IniFile).ReadSectionValues(PageSection(sheet)), sheet->objectName());
        for (int k = 0; k < int(boxes.size()); ++k) {
            const TGbx& stored = boxes[size_t(k)];
            QGroupBox* box = CreateGroupBox(sheet, k, stored.type, stored.name, stored.caption);
            CreatePanel(*page, box);
            page->groupBoxes.push_back(box);
        }
    }
}

QGroupBox* Card::CreateGroupBox(
    QWidget* sheet, int position, int type, const QString& name, const QString& caption)
{
    const int w = sheet->width();
    const int h = sheet->height();
    auto* box = new TGroupBox(caption, sheet);
    box->setObjectName(name);
    setTag(box, type);
    const int width = w - 8;
    const int height = type == GbxGauges ? h - 31 : h / 2 - 15;
    const int top = position == 0 ? 0 : height + 5;
    box->setGeometry((w - width) / 2, top, width, height);
    box->setFont(ArialPoints(12));

    auto button = [this, box, height](const char* suffix, const QString& text, int left) {
        auto* b = new QPushButton(text, box);
        b->setObjectName(box->objectName() + QLatin1String(suffix));
        b->setGeometry(left, height - 14 - 4, 18, 14);
        b->setCursor(Qt::PointingHandCursor);
        b->setFocusPolicy(Qt::NoFocus);
        QFont f = b->font();
        f.setPointSize(14);
        b->setFont(f);
        QObject::connect(b, &QPushButton::clicked, b,
            [this, b] { ReportExceptions([this, b] { GroupBoxButtonClick(b); }); });
    };
    if (type == GbxGauges && BoxMenu)
        SetPopupMenu(box, BoxMenu);
    button("_btnsub", QStringLiteral("-"), 4);
    button("_btnadd", QStringLiteral("+"), 4 + 18 + 4);
    box->show();
    return box;
}

void Card::CreatePanel(TCard& page, QGroupBox* box)
{
    const int type = tagOf(box);
    // An output box's panels are switches even while no click routine has been given yet.
    Panel::ClickFn onClick;
    if (type == GbxOutputs) {
        onClick = [this](QWidget* body) {
            if (OnOutputClick)
                OnOutputClick(body);
        };
    }
    auto panel = std::make_unique<Panel>(std::move(onClick), PanelMenu);
    panel->SetName = SetName;
    panel->OnChartClick = OnChartClick;
    panel->LocalCharts = LocalCharts;
    if (type == GbxInputs || type == GbxOutputs)
        panel->Build(box, panel->ReadCount(box), false, 50, 145, 4);
    else if (type == GbxGauges)
        panel->Build(box, panel->ReadCount(box), true, 110, 200, 3);
    page.panels.push_back(std::move(panel));
}

void Card::CopyPageToGbxList(const QWidget* sheet)
{
    const TCard* page = FindPage(sheet);
    if (!page)
        return;
    const int count = std::min(int(page->groupBoxes.size()), MaxGroupBoxes);
    for (int k = 0; k < count; ++k) {
        const QGroupBox* box = page->groupBoxes[size_t(k)];
        GbxList[size_t(k)] = { tagOf(box), GroupBoxAddress(box), box->objectName(), box->title() };
    }
}

int Card::ReadGbxList(const QWidget* sheet)
{
    const std::vector<TGbx> boxes = ReadGroupBoxes(
        ::IniFile(IniFile).ReadSectionValues(PageSection(sheet)), sheet->objectName());
    for (size_t k = 0; k < boxes.size(); ++k) {
        // The slot keeps its name: the editor's boxes are named by the page's controls.
        TGbx& slot = GbxList[k];
        slot.address = boxes[k].address;
        slot.type = boxes[k].type;
        slot.caption = boxes[k].caption;
    }
    return int(boxes.size());
}

void Card::AddGroupBoxes(QWidget* sheet, const std::array<TGbx, 2>& list, int count)
{
    TCard* page = FindPage(sheet);
    if (!page)
        return;
    count = std::clamp(count, 0, MaxGroupBoxes);
    ::IniFile ini(IniFile);
    const QString section = PageSection(sheet);
    ini.WriteInteger(section, kGbxCount, count);
    for (int k = 0; k < count; ++k) {
        const QString name = GroupBoxName(page->sheet->objectName(), k);
        if (HasGroupBox(sheet, name))
            continue;
        const TGbx& slot = list[size_t(k)];
        QGroupBox* box = CreateGroupBox(page->sheet.get(), k, slot.type, name, slot.caption);
        ini.WriteInteger(section, Numbered("GbxAddr", k), slot.address);
        ini.WriteInteger(section, Numbered("GbxType", k), tagOf(box));
        ini.WriteString(section, Numbered("GbxCaption", k), box->title());
        page->groupBoxes.push_back(box);
        CreatePanel(*page, box);
    }
}

void Card::UpdateGroupBoxes(QWidget* sheet, const std::array<TGbx, 2>& list)
{
    TCard* page = FindPage(sheet);
    if (!page)
        return;
    ::IniFile ini(IniFile);
    const QString section = PageSection(sheet);
    const int count = std::min(int(page->groupBoxes.size()), MaxGroupBoxes);
    for (int k = 0; k < count; ++k) {
        QGroupBox* box = page->groupBoxes[size_t(k)];
        const TGbx& slot = list[size_t(k)];
        setTag(box, slot.type);
        box->setTitle(slot.caption);
        if (size_t(k) < page->panels.size())
            page->panels[size_t(k)]->DestroyControls();
        ini.WriteInteger(section, Numbered("GbxAddr", k), slot.address);
        ini.WriteInteger(section, Numbered("GbxType", k), tagOf(box));
        ini.WriteString(section, Numbered("GbxCaption", k), box->title());
    }
    page->panels.clear();
    for (QGroupBox* box : page->groupBoxes)
        CreatePanel(*page, box);
}

bool Card::HasGroupBox(const QWidget* sheet, const QString& name) const
{
    const TCard* page = FindPage(sheet);
    if (!page)
        return false;
    for (const QGroupBox* box : page->groupBoxes) {
        if (box->objectName() == name)
            return true;
    }
    return false;
}

int Card::BoxIndex(const TCard& page, const QGroupBox* box)
{
    const auto& boxes = page.groupBoxes;
    if (const auto same = std::find(boxes.begin(), boxes.end(), box); same != boxes.end())
        return int(same - boxes.begin());
    for (size_t k = 0; k < boxes.size(); ++k) {
        if (boxes[k]->objectName() == box->objectName())
            return int(k);
    }
    return -1;
}

int Card::GroupBoxAddress(const QGroupBox* box) const
{
    if (!box)
        return 0;
    for (const auto& page : Pages) {
        for (size_t k = 0; k < page->groupBoxes.size(); ++k) {
            if (page->groupBoxes[k]->objectName() == box->objectName()) {
                return ::IniFile(IniFile).ReadInteger(
                    PageSection(page->sheet.get()), Numbered("GbxAddr", int(k)), 0);
            }
        }
    }
    return 0;
}

const std::vector<int>& Card::CurrentAddresses(TCard& page, const IniReading& cards) const
{
    if (page.addressesReading.SameReading(cards) && page.addresses.size() == page.groupBoxes.size())
        return page.addresses;
    page.addressesReading = cards;
    const IniSectionValues values = cards.Section(PageSection(page.sheet.get()));
    if (page.addressesFrom && page.addressesFrom->SameReading(values)
        && page.addresses.size() == page.groupBoxes.size())
        return page.addresses;
    page.addresses.resize(page.groupBoxes.size());
    for (size_t k = 0; k < page.groupBoxes.size(); ++k)
        page.addresses[k] = values.Integer(Numbered("GbxAddr", int(k)), 0);
    page.addressesFrom = values;
    return page.addresses;
}

Panel* Card::FindPanel(const QGroupBox* box) const
{
    if (!box)
        return nullptr;
    for (const auto& page : Pages) {
        for (const auto& panel : page->panels) {
            if (panel->GroupBox && panel->GroupBox->objectName() == box->objectName())
                return panel.get();
        }
    }
    return nullptr;
}

// A page out of view costs nothing per frame: while the window shows, only what can be seen
// follows the frames. With no window shown (yet) every page does.
bool Card::OutOfView(const TCard& page) const
{
    return PageControl && PageControl->isVisible() && !page.sheet->isVisible();
}

void Card::ShowState(const uint8_t* data, int count)
{
    const int n = std::clamp(count, 0, int(LastFrame.size()));
    std::copy(data, data + n, LastFrame.begin());
    LastFrameLength = uint8_t(n);
    SetStale(false);

    // One look at each file per update: a hand edit still shows at the next one, and what
    // depends only on an unchanged file is not worked out again. History reads the frame with
    // the same readings, so it records what the panels show.
    const IniReading cards = ::IniFile(IniFile).Read();
    const IniReading panels = ::IniFile(PanelsIniPath()).Read();
    if (OnStateShown)
        OnStateShown(SetName, data, n, cards, panels);
    for (const auto& page : Pages) {
        if (OutOfView(*page))
            page->behind = true;
        else
            ShowFrameOn(*page, cards, panels, data, n);
    }
}

// The page shows the frame last shown, with the files as they are now: to the user it is the
// same as if it had followed every frame.
void Card::PageCameIntoView(int index)
{
    if (m_rebuilding || !PageControl)
        return;
    const QWidget* sheet = PageControl->widget(index);
    for (const auto& page : Pages) {
        if (page->sheet.get() == sheet && page->behind)
            ShowFrameOn(*page, ::IniFile(IniFile).Read(), ::IniFile(PanelsIniPath()).Read(),
                LastFrame.data(), LastFrameLength);
    }
}

void Card::ShowFrameOn(
    TCard& page, const IniReading& cards, const IniReading& panelsRead, const uint8_t* data, int n)
{
    page.behind = false;
    const std::vector<int>& addresses = CurrentAddresses(page, cards);
    QString panelsFile = PanelsIniPath();
    IniReading panels = panelsRead;
    for (const auto& panel : page.panels) {
        QGroupBox* box = panel->GroupBox;
        if (!box)
            continue;
        if (panel->IniFile != panelsFile) {
            panelsFile = panel->IniFile;
            panels = ::IniFile(panelsFile).Read();
        }
        const int k = BoxIndex(page, box);
        const int a = k >= 0 ? addresses[size_t(k)] : GroupBoxAddress(box);
        // A panel is built only for a box of a known type, as ports or as gauges: the box's tag
        // is asked for once, when it is built, not at every frame.
        if (panel->IsGauge)
            panel->ShowGauges(GaugeWordsAt(data, n, a), panels);
        else
            panel->ShowPorts(PortByteAt(data, n, a), panels);
    }
}

uint8_t Card::OutputPortByte(const QWidget* body) const
{
    if (!body)
        return 0;
    return PortByteAt(LastFrame.data(), LastFrameLength,
        GroupBoxAddress(qobject_cast<const QGroupBox*>(body->parentWidget())));
}

void Card::GroupBoxButtonClick(QWidget* button)
{
    auto* box = qobject_cast<QGroupBox*>(button ? button->parentWidget() : nullptr);
    Panel* panel = FindPanel(box);
    if (!panel)
        return;
    const int limit = tagOf(box) == GbxGauges ? Panel::MaxGauges : Panel::MaxPorts;
    // A hand-edited count outside the limits shows as clamped, so "-" and "+" start from what is
    // seen.
    const int n = std::clamp(panel->ReadCount(box), 0, limit);
    const QString name = button->objectName();
    if (name.contains(QLatin1String("btnsub"))) {
        if (n > 0)
            panel->SetCount(n - 1);
    } else if (name.contains(QLatin1String("btnadd"))) {
        if (n < limit)
            panel->SetCount(n + 1);
    } else {
        panel->SetCount(n);
    }
}
