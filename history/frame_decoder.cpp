// A frame's gauge samples along the stored dashboard.
#include "history/frame_decoder.h"

#include "layout/frame_values.h"
#include "layout/stored_layout.h"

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

const std::vector<RecordedGauge>& FrameDecoder::Gauges(const QString& setName)
{
    const IniReading cards = IniFile(CardsIniPath()).Read();
    const IniReading panels = IniFile(PanelsIniPath()).Read();
    if (m_cards && m_panels && m_set == setName && m_cards->SameReading(cards)
        && m_panels->SameReading(panels))
        return m_gauges;
    m_gauges = RecordedGauges(cards, panels, setName);
    m_set = setName;
    m_cards = cards;
    m_panels = panels;
    m_changed = true;
    return m_gauges;
}

RecordedFrame FrameDecoder::Decode(const QString& setName, qint64 utcMs, const uint8_t* data, int n)
{
    RecordedFrame frame;
    frame.setName = setName;
    frame.utcMs = utcMs;
    frame.data = QByteArray(reinterpret_cast<const char*>(data), n);
    const std::vector<RecordedGauge>& gauges = Gauges(setName);
    frame.gauges.reserve(gauges.size());
    for (const RecordedGauge& g : gauges) {
        if (n < g.offset + 2)
            continue;
        const uint16_t raw = uint16_t(data[g.offset] + 256 * data[g.offset + 1]);
        frame.gauges.push_back({ g.body, raw, GaugeShownValue(raw, g.factor, g.divider) });
    }
    return frame;
}

bool FrameDecoder::TakeLayoutChanged() { return std::exchange(m_changed, false); }
