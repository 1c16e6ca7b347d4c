// SPDX-License-Identifier: GPL-3.0-or-later
// The list of what a contact can ask, along the board's stored dashboard.
#include "server/help_text.h"

#include "server/chat_replies.h"
#include "server/chat_request.h"

#include <QMap>
#include <QStringList>

namespace {

QString GaugeTitle(const TPanelProp& p)
{
    QString title = p.gaugeName.trimmed();
    if (!p.subname.trimmed().isEmpty())
        title += (title.isEmpty() ? QString() : QStringLiteral(" / ")) + p.subname.trimmed();
    return title;
}

// A chart command a contact can send as it is stored: one log command of the grammar.
bool Relayable(const QString& command)
{
    return ParseChatBody(command).kind == ChatRequestKind::Log;
}

QStringList LogLines(const std::vector<LayoutPage>& pages)
{
    QStringList lines;
    QStringList listed;
    for (const LayoutPage& page : pages) {
        for (const LayoutBox& box : page.boxes) {
            if (box.box.type != GbxGauges)
                continue;
            for (const LayoutPanel& panel : box.panels) {
                QStringList commands;
                for (const QString& c : { panel.props.cmd1hChart, panel.props.cmd12hChart }) {
                    const QString command = c.trimmed();
                    if (Relayable(command) && !listed.contains(command)) {
                        commands << command;
                        listed << command;
                    }
                }
                if (commands.isEmpty())
                    continue;
                const QString title = GaugeTitle(panel.props);
                lines << commands.join(QStringLiteral(", ")) + QStringLiteral(" – dziennik")
                        + (title.isEmpty() ? QString() : QStringLiteral(": ") + title);
            }
        }
    }
    return lines;
}

// Each output by the number its command takes, with the name its panel shows.
QMap<int, QString> Outputs(const std::vector<LayoutPage>& pages)
{
    QMap<int, QString> outputs;
    for (const LayoutPage& page : pages) {
        for (const LayoutBox& box : page.boxes) {
            if (box.box.type != GbxOutputs)
                continue;
            for (int k = 0; k < int(box.panels.size()) && k < kMaxPorts; ++k) {
                const QString name = box.panels[size_t(k)].props.portName.trimmed();
                if (!outputs.contains(k) || outputs.value(k).isEmpty())
                    outputs.insert(k, name);
            }
        }
    }
    return outputs;
}

}

QString HelpText(const std::vector<LayoutPage>& pages)
{
    QStringList lines { ChatReplyMark() + QStringLiteral("można zapytać o:"),
        QStringLiteral("stan – stan płytki słowami"),
        QStringLiteral("at+state? – stan płytki (ramka w base64)") };
    const QStringList logs = LogLines(pages);
    if (logs.isEmpty())
        lines << QStringLiteral("at+log1h=NAZWA, at+log12h=NAZWA – dziennik pomiaru o tej nazwie "
                                "z ostatniej godziny i 12 godzin (nazwy zna płytka)");
    else
        lines << logs;
    lines << QStringLiteral("z prawem control także:");
    const QMap<int, QString> outputs = Outputs(pages);
    if (outputs.isEmpty())
        lines << QStringLiteral("at+portN=1, at+portN=0 – włącza i wyłącza wyjście N (0-7)");
    for (auto it = outputs.cbegin(); it != outputs.cend(); ++it) {
        const QString k = QString::number(it.key());
        lines << QStringLiteral("at+port%1=1, at+port%1=0 – włącza i wyłącza wyjście %1").arg(k)
                + (it.value().isEmpty() ? QString() : QStringLiteral(": ") + it.value());
    }
    lines << QStringLiteral("pomoc – ta lista");
    return lines.join(QLatin1Char('\n'));
}
