// SPDX-License-Identifier: GPL-3.0-or-later
// A state frame in one short line along the dashboard's layout.
#include "layout/frame_summary.h"

#include "layout/frame_values.h"

#include <algorithm>
#include <array>
#include <optional>

namespace {

QString GaugeLabel(const TPanelProp& p)
{
    const QString name = p.gaugeName.trimmed();
    const QString subname = p.subname.trimmed();
    if (name.isEmpty())
        return subname;
    return subname.isEmpty() ? name : name + QLatin1Char(' ') + subname;
}

SummaryPart GaugePart(const LayoutPanel& panel, std::optional<uint16_t> word)
{
    const TPanelProp& p = panel.props;
    const QString label = GaugeLabel(p);
    SummaryPart part;
    part.key = panel.bodyName;
    const GaugeReading r = word ? ReadGauge(*word, p) : GaugeReading {};
    if (!r.hasValue) {
        part.text = label + QStringLiteral(" —");
        return part;
    }
    part.text = label + QLatin1Char(' ') + r.text.trimmed();
    if (!p.unit.trimmed().isEmpty())
        part.text += QLatin1Char(' ') + p.unit.trimmed();
    if (r.alarm)
        part.level = SummaryLevel::Alarm;
    else if (r.warning)
        part.level = SummaryLevel::Warning;
    return part;
}

QString OutputName(const LayoutPanel& panel, int k)
{
    const QString name = panel.props.portName.trimmed();
    return name.isEmpty() ? QStringLiteral("wyjście %1").arg(k) : name;
}

}

FrameSummary SummarizeFrame(const std::vector<LayoutPage>& pages, const uint8_t* data, int count)
{
    FrameSummary summary;
    QStringList on;
    for (const LayoutPage& page : pages) {
        for (const LayoutBox& box : page.boxes) {
            const int a = box.box.address;
            if (box.box.type == GbxOutputs) {
                if (!HasPortByte(count, a))
                    continue;
                const uint8_t bits = PortByteAt(data, count, a);
                for (int k = 0; k < int(box.panels.size()); ++k) {
                    const LayoutPanel& panel = box.panels[size_t(k)];
                    if (PortActive(bits, k, panel.props.invert))
                        on << OutputName(panel, k);
                }
                continue;
            }
            if (box.box.type != GbxGauges)
                continue;
            const std::array<uint16_t, 6> words = GaugeWordsAt(data, count, a);
            const int held = GaugeWordsIn(count, a);
            for (int k = 0; k < int(box.panels.size()); ++k) {
                summary.parts.push_back(GaugePart(box.panels[size_t(k)],
                    k < held ? std::optional<uint16_t>(words[size_t(k)]) : std::nullopt));
            }
        }
    }
    if (!on.isEmpty())
        summary.parts.push_back(
            { QString(), QStringLiteral("wł.: ") + on.join(QStringLiteral(", ")) });
    return summary;
}

QString SummaryText(const FrameSummary& summary)
{
    QStringList texts;
    for (const SummaryPart& part : summary.parts)
        texts << part.text;
    return texts.join(QStringLiteral("; "));
}

QStringList AlarmKeys(const FrameSummary& summary)
{
    QStringList keys;
    for (const SummaryPart& part : summary.parts) {
        if (part.level == SummaryLevel::Alarm)
            keys << part.key;
    }
    return keys;
}

SummaryLevel WorstLevel(const FrameSummary& summary)
{
    SummaryLevel worst = SummaryLevel::Normal;
    for (const SummaryPart& part : summary.parts)
        worst = std::max(worst, part.level);
    return worst;
}
