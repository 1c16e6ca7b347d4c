// SPDX-License-Identifier: GPL-3.0-or-later
// The panels of one group box: controls, layout, their count and settings in Panels.ini and how
// a frame looks on them.
#include "dashboard/panel.h"

#include "layout/panel_props.h"
#include "platform/ini_file.h"
#include "platform/widgets/popup_menu.h"
#include "platform/widgets/tag.h"
#include "platform/widgets/text_style.h"
#include "platform/widgets/tpanel.h"
#include "resources/resources.h"

#include <QFontInfo>
#include <QGroupBox>
#include <QHash>
#include <QLabel>
#include <QPushButton>
#include <algorithm>
#include <vector>

namespace {

void SetGaugeLabelsColor(TPanelObj& o, TColor color)
{
    if (o.labelsColor == color)
        return;
    o.labelsColor = color;
    for (QLabel* label : { o.nameLabel, o.subnameLabel, o.valueLabel, o.unitLabel })
        SetLabelColor(label, color);
}

// Hints show only on an enabled button.
void SetChartButton(TPanelObj& o, int which, bool enabled)
{
    if (o.chartButtonsEnabled[which] == enabled)
        return;
    o.chartButtonsEnabled[which] = enabled;
    QPushButton* button = which == 0 ? o.chart1hButton : o.chart12hButton;
    button->setEnabled(enabled);
    button->setToolTip(enabled ? (which == 0 ? QStringLiteral("Wykres z 1 godz.")
                                             : QStringLiteral("Wykres z 12 godz."))
                               : QString());
}

// Laying out a text to measure it costs more than the rest of an update, while a gauge shows
// few distinct texts; its value is in a fixed-pitch font, where the width follows the length.
int TextWidth(const QLabel* label, const QString& text)
{
    struct Measured
    {
        QFont font;
        bool fixedPitch = false;
        QHash<QString, int> widths;
    };
    static std::vector<Measured> fonts;
    const QFont& font = label->font();
    auto found = std::find_if(
        fonts.begin(), fonts.end(), [&](const Measured& m) { return m.font == font; });
    if (found == fonts.end()) {
        fonts.push_back({ font, QFontInfo(font).fixedPitch(), {} });
        found = fonts.end() - 1;
    }
    const bool byLength = found->fixedPitch
        && std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 0x80; });
    const QString key = byLength ? QString(text.size(), u'0') : text;
    const auto width = found->widths.constFind(key);
    if (width != found->widths.constEnd())
        return *width;
    if (found->widths.size() >= 4096)
        found->widths.clear();
    QLabel probe;
    probe.setFont(font);
    probe.setText(key);
    return *found->widths.insert(key, probe.sizeHint().width());
}

// The original's labels size themselves to their text; only the width follows it here, the
// height stays the font's. A label is created sized to its empty text.
void SetAutoSizedText(QLabel* label, const QString& text)
{
    if (label->text() == text)
        return;
    label->setText(text);
    label->resize(TextWidth(label, text), label->height());
}

QLabel* GaugeLabel(QWidget* body, const QString& name, const QFont& font, int top, int left)
{
    auto* label = new QLabel(body);
    label->setObjectName(name);
    label->setFont(font);
    const int height = font.pointSize() + 8;
    label->setGeometry(left, top, label->sizeHint().width(), height);
    SetLabelColor(label, clDarkGrey);
    return label;
}

QPushButton* ChartButton(QWidget* bar, const QString& name, const char* glyph, int k, int left)
{
    auto* button = new QPushButton(bar);
    button->setObjectName(name);
    button->setGeometry(left, 2, 26, 22);
    setTag(button, k);
    button->setEnabled(false);
    button->setCursor(Qt::PointingHandCursor);
    button->setIcon(ResourceBitmap(QLatin1String(glyph)));
    button->setIconSize(QSize(16, 16));
    button->setFlat(true);
    button->setFocusPolicy(Qt::NoFocus);
    return button;
}

}

TPanelObj::TPanelObj() = default;
TPanelObj::~TPanelObj() = default;
TPanelObj::TPanelObj(TPanelObj&&) noexcept = default;
TPanelObj& TPanelObj::operator=(TPanelObj&&) noexcept = default;

Panel::Panel(ClickFn onClick, QMenu* bodyMenu)
    : OnClick(std::move(onClick))
    , BodyMenu(bodyMenu)
{
}

Panel::~Panel() = default;

QString Panel::Section() const
{
    return SetSection(SetName, GroupBox ? GroupBox->objectName() : QString());
}

int Panel::ReadCount(const QGroupBox* box) const
{
    return ::IniFile(IniFile).ReadInteger(
        SetSection(SetName, box->objectName()), QStringLiteral("CNT"), 0);
}

void Panel::SetCount(int n)
{
    if (!GroupBox)
        return;
    ::IniFile(IniFile).WriteInteger(Section(), QStringLiteral("CNT"), n);
    Build(GroupBox, n, IsGauge, CellHeight, CellWidth, Columns);
}

void Panel::Build(QGroupBox* box, int n, bool gauges, int height, int width, int perRow)
{
    GroupBox = box;
    Columns = perRow;
    CellWidth = width;
    CellHeight = height;
    IsGauge = gauges;

    n = ClampPanelCount(n, gauges);
    if (n == int(Objs.size()) && n != 0)
        return;

    DestroyControls();
    box->setEnabled(true);
    for (QWidget* child : box->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        child->setEnabled(true);

    const int s = Spacing;
    const int c = std::max(perRow, 1);
    int totalWidth, totalHeight;
    if (c < n) {
        totalWidth = s * (c - 1) + c * width;
        totalHeight = 2 * height + s;
    } else {
        totalWidth = s * (n - 1) + n * width;
        totalHeight = height;
    }
    const int x0 = (box->width() - totalWidth) / 2;
    const int y0 = (box->height() - totalHeight) / 2;

    uint8_t invertMask = 0;
    const QString boxName = box->objectName();
    const int kind = OnClick ? GbxOutputs : gauges ? GbxGauges : GbxInputs;
    for (int k = 0; k < n; ++k) {
        const int column = k < c ? k : k - c;
        const int row = k < c ? 0 : 1;

        auto obj = std::make_unique<TPanelObj>();
        obj->body.reset(new TPanel(box));
        TPanel* body = obj->body.get();
        // A lamp or gauge comes back to a few looks, each then copied whole: Qt paints nothing
        // beneath a panel whose value changed.
        if (gauges)
            body->SetKeepsLooks(true);
        else
            body->SetKeepsLooksOnX(true);
        body->SetParentColor(true);
        setTag(body, k);
        body->setGeometry(
            (width + s) * column + x0, row == 0 ? y0 : height + y0 + s, width, height);
        body->setFont(ArialPoints(10, true));
        body->SetFontColor(clDarkGrey);
        SetPopupMenu(body, BodyMenu);

        body->setObjectName(PanelBodyName(boxName, kind, k));
        if (OnClick) {
            body->setCursor(Qt::PointingHandCursor);
            // Queued: the command blocks on the board and shows boxes whose loops may rebuild the
            // dashboard; by then the mouse event is over, and a panel deleted meanwhile drops
            // its click.
            QObject::connect(
                body, &TPanel::Click, body, [this, body] { BodyClick(body); },
                Qt::QueuedConnection);
        } else if (gauges) {
            body->SetBevels(Bevel::Lowered, Bevel::Space);
            CreateGaugeControls(*obj, k);
        } else {
            body->SetBevels(Bevel::Lowered, Bevel::Space);
        }
        body->SetCaption(QString());
        body->show();
        Objs.push_back(std::move(obj));

        TPanelProp props;
        if (LoadProps(k, props).invert)
            invertMask |= uint8_t(1u << k);
    }

    // Every port panel starts in its inactive look, every gauge without a value.
    ShowPorts(invertMask);
    if (gauges)
        ShowGauges({ 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF });
}

void Panel::CreateGaugeControls(TPanelObj& obj, int k)
{
    TPanel* body = obj.body.get();
    const QString name = body->objectName();
    const int bh = body->height();
    const int bw = body->width();
    const int s = Spacing;

    obj.nameLabel = GaugeLabel(
        body, name + QStringLiteral("_NAME"), ArialPoints(10, true), (bh - 18) / 18, s);
    obj.subnameLabel = GaugeLabel(
        body, name + QStringLiteral("_SUBNAME"), ArialPoints(8, false), int((bh - 16) / 4.4), s);
    QFont courier(QStringLiteral("Courier New"));
    courier.setPointSize(32);
    courier.setBold(true);
    obj.valueLabel = GaugeLabel(body, name + QStringLiteral("_VALUE"), courier, (bh - 40) / 2, s);
    obj.valueLabel->hide();
    obj.unitLabel = GaugeLabel(
        body, name + QStringLiteral("_UNIT"), ArialPoints(10, true), int((bh - 18) / 2.1), bw - 45);
    obj.unitLabel->hide();

    obj.trendImage = new QLabel(body);
    obj.trendImage->setObjectName(name + QStringLiteral("_IMTREND"));
    obj.trendImage->setGeometry(bw - s - 14, int((bh - 16) / 1.5), 16, 16);
    obj.trendImage->hide();

    obj.chartBar = new TPanel(body);
    obj.chartBar->setObjectName(name + QStringLiteral("_CHARTBAR"));
    obj.chartBar->SetBevels(Bevel::None, Bevel::None);
    obj.chartBar->SetParentColor(true);
    obj.chartBar->setGeometry(1, bh - 25 - 2, bw - 3, 25);

    const QString number = QString::number(k);
    obj.chart1hButton
        = ChartButton(obj.chartBar, QStringLiteral("btn1hchart") + number, "CHART1H", k, 2);
    obj.chart12hButton = ChartButton(obj.chartBar, QStringLiteral("btn12hchart") + number,
        "CHART12H", k, obj.chartBar->width() - 26 - 2);
    // Queued, as the output click is: the press blocks and opens boxes and the chart window, whose
    // loops may rebuild the dashboard under the button.
    for (QPushButton* button : { obj.chart1hButton, obj.chart12hButton }) {
        QObject::connect(
            button, &QPushButton::clicked, button, [this, button] { ChartButtonClick(button); },
            Qt::QueuedConnection);
    }
}

void Panel::DestroyControls()
{
    if (!GroupBox)
        return;
    Objs.clear();
    m_propsReading = IniReading();
    m_propsFrom.reset();
    m_props.clear();
    m_shownProps = -1;
    for (QWidget* child : GroupBox->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        child->setEnabled(false);
    GroupBox->setEnabled(false);
}

void Panel::BodyClick(QWidget* body)
{
    if (OnClick)
        OnClick(body);
}

void Panel::ChartButtonClick(QWidget* button)
{
    // Read afresh: a command changed in the gauge dialog counts at the next press.
    TPanelProp props;
    LoadProps(tagOf(button), props);
    const int k = tagOf(button);
    const ChartPress press { ChartTitle(props, button->toolTip()),
        ChartCommandFor(button->objectName(), props), SetName,
        k >= 0 && k < int(Objs.size()) ? Objs[size_t(k)]->body->objectName() : QString(),
        ChartSpanFor(button->objectName()) };
    // A copy: the press may end with this panel gone.
    if (const auto run = OnChartClick)
        run(press);
}

// A panel's settings in Panels.ini, for the panel's body shown in this box.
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

const std::vector<TPanelProp>& Panel::CurrentProps(const IniReading& panels)
{
    if (m_propsReading.SameReading(panels) && m_props.size() == Objs.size())
        return m_props;
    m_propsReading = panels;
    const IniSectionValues values = panels.Section(Section());
    if (m_propsFrom && m_propsFrom->SameReading(values) && m_props.size() == Objs.size())
        return m_props;
    m_props.resize(Objs.size());
    for (int k = 0; k < int(Objs.size()); ++k)
        LoadProps(k, m_props[size_t(k)], values);
    m_propsFrom = values;
    ++m_propsRead;
    return m_props;
}

void Panel::ShowPorts(uint8_t bits) { ShowPorts(bits, ::IniFile(IniFile).Read()); }

void Panel::ShowGauges(const std::array<uint16_t, 6>& words)
{
    ShowGauges(words, ::IniFile(IniFile).Read());
}

void Panel::ShowPorts(uint8_t bits, const IniReading& panels)
{
    // One look at the file for the whole box: an edit by hand still shows at the next update.
    const std::vector<TPanelProp>& props = CurrentProps(panels);
    // With the settings as they were, only a panel whose bit changed looks different.
    const uint8_t changed = m_shownProps == m_propsRead ? uint8_t(bits ^ m_shownBits) : 0xFF;
    m_shownProps = m_propsRead;
    m_shownBits = bits;
    for (int k = 0; k < int(Objs.size()); ++k) {
        if (k < 8 && !(changed & (1u << k)))
            continue;
        TPanel* body = Objs[size_t(k)]->body.get();
        const TPanelProp& p = props[size_t(k)];
        const TPanel::Changes together(*body);
        body->SetCaption(p.portName);
        const bool active = PortActive(bits, k, p.invert);
        if (active) {
            body->SetColor(p.bgColor);
            body->SetFontColor(p.fgColor);
        } else {
            body->SetParentColor(true);
            body->SetFontColor(clDarkGrey);
        }
        // Output switches look pressed while on; input lamps keep their frame.
        if (OnClick) {
            if (active)
                body->SetBevels(Bevel::None, Bevel::Lowered);
            else
                body->SetBevels(Bevel::Raised, Bevel::None);
        }
    }
}

void Panel::ShowGauges(const std::array<uint16_t, 6>& words, const IniReading& panels)
{
    const std::vector<TPanelProp>& props = CurrentProps(panels);
    // With the settings as they were, only a gauge whose word changed looks different.
    const bool sameProps = m_shownProps == m_propsRead;
    const std::array<uint16_t, 6> shown = m_shownWords;
    m_shownProps = m_propsRead;
    m_shownWords = words;
    const int count = std::min(int(Objs.size()), int(words.size()));
    for (int k = 0; k < count; ++k) {
        TPanelObj& o = *Objs[size_t(k)];
        if (!o.valueLabel || (sameProps && shown[size_t(k)] == words[size_t(k)]))
            continue;
        TPanel* body = o.body.get();
        const TPanelProp& p = props[size_t(k)];
        SetAutoSizedText(o.nameLabel, p.gaugeName);
        SetAutoSizedText(o.subnameLabel, p.subname);
        SetAutoSizedText(o.unitLabel, p.unit);
        o.unitLabel->move(body->width() - o.unitLabel->width() - Spacing, o.unitLabel->y());
        const GaugeReading r = ReadGauge(words[size_t(k)], p);
        SetChartButton(o, 0, r.hasValue && (LocalCharts || !p.cmd1hChart.isEmpty()));
        SetChartButton(o, 1, r.hasValue && (LocalCharts || !p.cmd12hChart.isEmpty()));
        if (!r.hasValue) {
            SetGaugeLabelsColor(o, clDarkGrey);
            o.valueLabel->hide();
            o.unitLabel->hide();
            o.trendImage->hide();
            body->SetParentColor(true);
            continue;
        }

        const int trend = r.trend;
        o.valueLabel->show();
        o.unitLabel->show();
        o.trendImage->show();
        if (trend != 0 && trend != o.trend) {
            // Decoded once: a picture changes on nearly every update of a lively gauge.
            static const QPixmap pictures[] = { ResourceBitmap(QStringLiteral("TREND_0")),
                ResourceBitmap(QStringLiteral("TREND_1")),
                ResourceBitmap(QStringLiteral("TREND_2")) };
            o.trendImage->setPixmap(pictures[trend - 1]);
            o.trend = trend;
        }

        body->SetColor(r.alarm ? clRed : r.warning ? clYellow : clWhite);
        SetGaugeLabelsColor(o, r.alarm ? clWhite : clDarkGrey);
        SetAutoSizedText(o.valueLabel, r.text);
    }
}
