// SPDX-License-Identifier: GPL-3.0-or-later
// Putting a state frame into words along the dashboard's layout.
#include "server/state_words.h"

#include "layout/frame_values.h"
#include "server/chat_replies.h"

#include <QStringList>
#include <optional>

namespace {

QString PortWords(const LayoutPanel& panel, int type, int k, std::optional<uint8_t> bits)
{
    QString name = panel.props.portName.trimmed();
    // The dashboard shows an unnamed port blank; in words it needs something to go by.
    if (name.isEmpty())
        name = (type == GbxOutputs ? QStringLiteral("wyjście %1") : QStringLiteral("wejście %1"))
                   .arg(k);
    // The number an output's command takes: "Pompa (wyjście 2)" is switched by at+port2=1.
    else if (type == GbxOutputs)
        name += QStringLiteral(" (wyjście %1)").arg(k);
    if (!bits)
        return name + QStringLiteral(": brak odczytu");
    const bool on = PortActive(*bits, k, panel.props.invert);
    return name + QStringLiteral(": ") + (on ? QStringLiteral("wł.") : QStringLiteral("wył."));
}

QString GaugeWords(const LayoutPanel& panel, std::optional<uint16_t> word)
{
    const TPanelProp& p = panel.props;
    QString text = p.gaugeName;
    if (!p.subname.isEmpty())
        text += QStringLiteral(" / ") + p.subname;
    text += QStringLiteral(": ");
    // Beyond the frame, or the word the board gives for no value.
    const GaugeReading r = word ? ReadGauge(*word, p) : GaugeReading {};
    if (!r.hasValue)
        return text + QStringLiteral("brak odczytu");
    text += r.text.trimmed();
    if (!p.unit.isEmpty())
        text += QLatin1Char(' ') + p.unit;
    if (r.alarm)
        text += QStringLiteral(" (alarm)");
    else if (r.warning)
        text += QStringLiteral(" (ostrzeżenie)");
    return text;
}

QStringList BoxWords(const LayoutBox& box, const uint8_t* data, int count)
{
    QStringList words;
    const int type = box.box.type;
    const int a = box.box.address;
    std::optional<uint8_t> bits;
    if (HasPortByte(count, a))
        bits = PortByteAt(data, count, a);
    const std::array<uint16_t, 6> gauges = GaugeWordsAt(data, count, a);
    const int gaugesIn = GaugeWordsIn(count, a);
    for (int k = 0; k < int(box.panels.size()); ++k) {
        const LayoutPanel& panel = box.panels[size_t(k)];
        if (type != GbxGauges)
            words << PortWords(panel, type, k, bits);
        else if (k < gaugesIn)
            words << GaugeWords(panel, gauges[size_t(k)]);
        else
            words << GaugeWords(panel, std::nullopt);
    }
    return words;
}

}

QString StateWords(
    const std::vector<LayoutPage>& pages, const QString& setName, const uint8_t* data, int count)
{
    if (pages.empty())
        return ChatReplyMark()
            + QStringLiteral("płytka odpowiada, ale jej pulpit (%1) nie ma stron.").arg(setName);
    QStringList lines { ChatReplyMark() + QStringLiteral("stan płytki") };
    for (int j = 0; j < int(pages.size()); ++j) {
        const LayoutPage& page = pages[size_t(j)];
        const QString name = page.name.trimmed().isEmpty() ? QStringLiteral("Strona %1").arg(j + 1)
                                                           : page.name.trimmed();
        QStringList boxes;
        for (const LayoutBox& box : page.boxes) {
            const QStringList panels = BoxWords(box, data, count);
            if (panels.isEmpty())
                continue;
            const QString caption = box.box.caption.trimmed();
            boxes << QStringLiteral("- ")
                    + (caption.isEmpty() ? QString() : caption + QStringLiteral(": "))
                    + panels.join(QStringLiteral("; "));
        }
        if (boxes.isEmpty()) {
            lines << name + QStringLiteral(": brak kontrolek");
            continue;
        }
        lines << name + QLatin1Char(':');
        lines << boxes;
    }
    return lines.join(QLatin1Char('\n'));
}

QString NoStateText()
{
    return ChatReplyMark()
        + QStringLiteral("płytka nie odpowiada albo jej port jest niedostępny; stan nieznany.");
}
