// SPDX-License-Identifier: GPL-3.0-or-later
// Decoding a state frame for the boxes of a layout.
#include "layout/frame_values.h"

#include "layout/panel_props.h"

#include <algorithm>

uint8_t PortByteAt(const uint8_t* data, int count, int address)
{
    const int a = uint8_t(address);
    return count >= a + 1 ? data[a] : 0;
}

std::array<uint16_t, 6> GaugeWordsAt(const uint8_t* data, int count, int address)
{
    std::array<uint16_t, 6> words {};
    int p = uint8_t(address);
    for (uint16_t& word : words) {
        if (count >= p + 2) {
            word = uint16_t(data[p] + 256 * data[p + 1]);
            p += 2;
        }
    }
    return words;
}

bool HasPortByte(int count, int address) { return count >= uint8_t(address) + 1; }

int GaugeWordsIn(int count, int address)
{
    return std::clamp((count - uint8_t(address)) / 2, 0, 6);
}

bool PortActive(uint8_t bits, int panel, bool invert)
{
    const bool bit = panel >= 0 && panel < 8 && (bits >> panel) & 1;
    return bit != invert;
}

GaugeReading ReadGauge(uint16_t word, const TPanelProp& p)
{
    GaugeReading r;
    r.hasValue = word != 0xFFFF;
    if (!r.hasValue)
        return r;
    r.trend = word >> 14;
    const int v = word & 0x3FFF;
    // A hand-edited divider of 0 would show "inf"; the dialog only offers 1 to 1000.
    const float divider = p.divider == 0 ? 1.0f : p.divider;
    // 64 bits: a hand-edited factor near the int limits must not overflow the sum.
    const qint64 e = qint64(v) + p.factor;
    r.warning = p.warnEnabled && double(e) > double(p.warnValue) * double(divider);
    r.alarm = p.alarmEnabled && double(e) > double(p.alarmValue) * double(divider);
    r.text = GaugeValueText(e, divider);
    return r;
}

QString GaugeValueText(qint64 value, float divider)
{
    const float shown = float(double(value) / double(divider));
    QString text = QString::asprintf("%g", double(shown));
    if (text.size() < 5)
        text.prepend(QString(5 - text.size(), QLatin1Char(' ')));
    return text;
}
