// SPDX-License-Identifier: GPL-3.0-or-later
// A board's gauges over a time range as CSV: a header row with the gauges' names and units, one
// row a frame with its local time in ISO 8601 with the offset, values with a decimal point,
// fields quoted where needed (RFC 4180, CRLF line ends), UTF-8.
#pragma once

#include "history/history_reader.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

class QIODevice;

struct CsvColumn
{
    QString body;
    // "Name / subname [unit]".
    QString header;
};

// The header of each chosen gauge from the set's panels in Panels.ini as they are now; a gauge
// they no longer hold is named as it was recorded, and by its body name when never named.
std::vector<CsvColumn> CsvColumns(
    const QString& setName, const QStringList& bodies, const std::vector<HistoryGauge>& recorded);

QString CsvField(const QString& text);
// Local time with its offset from UTC: 2024-03-31T03:00:00.000+02:00.
QString CsvTime(qint64 utcMs);
// As the gauge shows it, without the padding; empty for no value.
QString CsvValue(double value);

struct CsvExportResult
{
    enum Outcome { Done, Cancelled, Failed } outcome = Done;
    qint64 rows = 0;
    QString error;
};

// progress is told the share done, 0 to 100, now and then; false from it cancels.
CsvExportResult ExportCsv(HistoryReader& reader, const QString& setName,
    const std::vector<CsvColumn>& columns, qint64 fromMs, qint64 toMs, QIODevice& out,
    const std::function<bool(int percent)>& progress = {});
