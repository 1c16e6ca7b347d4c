// SPDX-License-Identifier: GPL-3.0-or-later
// A frame's gauge samples along the stored dashboard.
#include "history/frame_decoder.h"

#include "layout/frame_values.h"
#include "layout/stored_layout.h"

#include <algorithm>

double GaugeShownValue(uint16_t raw, int factor, float divider)
{
    if (raw == 0xFFFF)
        return std::nan("");
    // The panel's own arithmetic (ReadGauge): a 64-bit sum, a float quotient.
    const float d = divider == 0 ? 1.0f : divider;
    const qint64 e = qint64(raw & 0x3FFF) + factor;
    return double(float(double(e) / double(d)));
}

std::vector<RecordedGauge> RecordedGauges(
    const IniReading& cards, const IniReading& panels, const QString& setName)
{
    std::vector<RecordedGauge> gauges;
    for (const LayoutPage& page : ReadStoredLayout(cards, panels, setName)) {
        for (const LayoutBox& box : page.boxes) {
            if (box.box.type != GbxGauges)
                continue;
            const int address = uint8_t(box.box.address);
            for (size_t k = 0; k < box.panels.size(); ++k) {
                const TPanelProp& p = box.panels[k].props;
                QString name = p.gaugeName;
                if (!p.subname.isEmpty())
                    name += QStringLiteral(" / ") + p.subname;
                gauges.push_back({ box.panels[k].bodyName, address + 2 * int(k), p.factor,
                    p.divider, name, p.unit });
            }
        }
    }
    return gauges;
}

const std::shared_ptr<const RecordedLayout>& FrameDecoder::Layout(const QString& setName)
{
    return Layout(setName, IniFile(CardsIniPath()).Read(), IniFile(PanelsIniPath()).Read());
}

const std::shared_ptr<const RecordedLayout>& FrameDecoder::Layout(
    const QString& setName, const IniReading& cards, const IniReading& panels)
{
    if (m_cards && m_panels && m_layout->setName == setName && m_cards->SameReading(cards)
        && m_panels->SameReading(panels))
        return m_layout;
    m_layout = std::make_shared<const RecordedLayout>(
        RecordedLayout { setName, RecordedGauges(cards, panels, setName) });
    m_cards = cards;
    m_panels = panels;
    m_changed = true;
    return m_layout;
}

RecordedFrame DecodeFrame(const ShownFrame& shown)
{
    RecordedFrame frame;
    frame.setName = shown.layout->setName;
    frame.utcMs = shown.utcMs;
    const uint8_t* data = shown.data.data();
    const int n = shown.size;
    frame.data = QByteArray(reinterpret_cast<const char*>(data), n);
    frame.gauges.reserve(shown.layout->gauges.size());
    for (const RecordedGauge& g : shown.layout->gauges) {
        if (n < g.offset + 2)
            continue;
        const uint16_t raw = uint16_t(data[g.offset] + 256 * data[g.offset + 1]);
        frame.gauges.push_back({ g.body, raw, GaugeShownValue(raw, g.factor, g.divider) });
    }
    return frame;
}

RecordedFrame FrameDecoder::Decode(const QString& setName, qint64 utcMs, const uint8_t* data, int n)
{
    ShownFrame shown { Layout(setName), utcMs, uint8_t(std::clamp(n, 0, int(shown.data.size()))),
        {} };
    std::copy(data, data + shown.size, shown.data.begin());
    return DecodeFrame(shown);
}

bool FrameDecoder::TakeLayoutChanged() { return std::exchange(m_changed, false); }
