// SPDX-License-Identifier: GPL-3.0-or-later
// The log answer's lines and entries.
#include "charts/chart_data.h"

namespace {

// Exactly the C white space: QString::trimmed would also eat no-break spaces out of a value.
bool IsBlankish(QChar c)
{
    return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n' || c == u'\v' || c == u'\f';
}

QStringView TrimmedC(QStringView s)
{
    qsizetype b = 0, e = s.size();
    while (b < e && IsBlankish(s.at(b)))
        ++b;
    while (e > b && IsBlankish(s.at(e - 1)))
        --e;
    return s.mid(b, e - b);
}

}

QStringList CountedLines(const QString& reply)
{
    QStringList lines;
    for (const QStringView line : QStringView(reply).split(u'\n')) {
        if (line.isEmpty())
            break;
        lines.append(line.toString());
    }
    return lines;
}

QString ChartData(const QStringList& lines)
{
    QStringList entries;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QList<QStringView> pieces = TrimmedC(lines.at(i)).split(u' ');
        entries.append(pieces.value(0).toString() + QLatin1Char(',') + pieces.value(1).toString());
    }
    return entries.join(QLatin1Char(';'));
}

QString CommandArgument(const QString& command)
{
    const qsizetype eq = command.indexOf(QLatin1Char('='));
    return eq < 0 ? command : command.mid(eq + 1);
}

bool NoChartAnswer(const QString& reply)
{
    const QStringView text = TrimmedC(reply);
    return text.isEmpty() || text == u"n/a";
}
