// SPDX-License-Identifier: GPL-3.0-or-later
// How the board's log answer becomes the generator's data text.
#pragma once

#include <QString>
#include <QStringList>

// The lines before the first empty one, the reply cut at every line feed.
QStringList CountedLines(const QString& reply);
// The entries of the lines after the first (the header): each trimmed, cut at single blanks,
// first piece "," second piece, joined by ";".
QString ChartData(const QStringList& lines);
// The part of the command after its first "="; the whole command without one.
QString CommandArgument(const QString& command);
// The answers that carry no chart: nothing, or "n/a" (a server that has no log to give).
bool NoChartAnswer(const QString& reply);
