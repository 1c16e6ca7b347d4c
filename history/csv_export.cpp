// SPDX-License-Identifier: GPL-3.0-or-later
// Writing a range of history as CSV.
#include "history/csv_export.h"

#include "layout/stored_layout.h"

#include <QDateTime>
#include <QIODevice>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>
#include <cmath>
#include <limits>

namespace {

constexpr qsizetype kFlushBytes = 256 * 1024;

QString Header(const QString& name, const QString& unit)
{
    return unit.isEmpty() ? name : name + QStringLiteral(" [") + unit + QLatin1Char(']');
}

// One gauge's samples along its key, read as the rows go by.
struct Cursor
{
    QSqlQuery query;
    bool valid = false;
    qint64 t = 0;
    QVariant value;

    void Next()
    {
        valid = query.next();
        if (valid) {
            t = query.value(0).toLongLong();
            value = query.value(1);
        }
    }
};

}

std::vector<CsvColumn> CsvColumns(
    const QString& setName, const QStringList& bodies, const std::vector<HistoryGauge>& recorded)
{
    std::vector<CsvColumn> columns;
    const std::vector<LayoutPage> layout = ReadStoredLayout(setName);
    for (const QString& body : bodies) {
        QString header;
        for (const LayoutPage& page : layout) {
            for (const LayoutBox& box : page.boxes) {
                for (const LayoutPanel& panel : box.panels) {
                    if (box.box.type != GbxGauges || panel.bodyName != body)
                        continue;
                    QString name = panel.props.gaugeName;
                    if (!panel.props.subname.isEmpty())
                        name += QStringLiteral(" / ") + panel.props.subname;
                    header = Header(name, panel.props.unit);
                }
            }
        }
        if (header.isEmpty()) {
            for (const HistoryGauge& g : recorded) {
                if (g.body == body && !g.name.isEmpty())
                    header = Header(g.name, g.unit);
            }
        }
        columns.push_back({ body, header.isEmpty() ? body : header });
    }
    return columns;
}

QString CsvField(const QString& text)
{
    const bool quote = text.contains(QLatin1Char(',')) || text.contains(QLatin1Char('"'))
        || text.contains(QLatin1Char('\n')) || text.contains(QLatin1Char('\r'))
        || text.startsWith(QLatin1Char(' ')) || text.endsWith(QLatin1Char(' '));
    if (!quote)
        return text;
    QString quoted = text;
    quoted.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

QString CsvTime(qint64 utcMs)
{
    // The zone is asked once a quarter of an hour (its changes of offset fall on those), the
    // rest is arithmetic: a day of rows asks it 96 times instead of 86,400.
    constexpr qint64 quarterMs = 15 * 60 * 1000;
    thread_local qint64 quarter = std::numeric_limits<qint64>::min();
    thread_local int offset = 0;
    const qint64 q = utcMs >= 0 ? utcMs / quarterMs : (utcMs - quarterMs + 1) / quarterMs;
    if (q != quarter) {
        quarter = q;
        offset = QDateTime::fromMSecsSinceEpoch(utcMs, Qt::LocalTime).offsetFromUtc();
    }
    constexpr qint64 dayMs = 24LL * 3600 * 1000;
    const qint64 local = utcMs + qint64(offset) * 1000;
    const qint64 days = local >= 0 ? local / dayMs : (local - dayMs + 1) / dayMs;
    const qint64 inDay = local - days * dayMs;
    const QDate date = QDate(1970, 1, 1).addDays(days);
    const int minutes = std::abs(offset) / 60;
    return QString::asprintf("%04d-%02d-%02dT%02d:%02d:%02d.%03d%c%02d:%02d", date.year(),
        date.month(), date.day(), int(inDay / 3600000), int(inDay / 60000 % 60),
        int(inDay / 1000 % 60), int(inDay % 1000), offset < 0 ? '-' : '+', minutes / 60,
        minutes % 60);
}

QString CsvValue(double value)
{
    if (std::isnan(value))
        return QString();
    // The gauge's own notation (GaugeValueText), which is the C locale's whatever the user's:
    // a decimal point.
    return QString::asprintf("%g", double(float(value)));
}

CsvExportResult ExportCsv(HistoryReader& reader, const QString& setName,
    const std::vector<CsvColumn>& columns, qint64 fromMs, qint64 toMs, QIODevice& out,
    const std::function<bool(int percent)>& progress)
{
    CsvExportResult result;
    QByteArray buffer;
    auto flush = [&out, &buffer, &result]() {
        if (!buffer.isEmpty() && out.write(buffer) != buffer.size()) {
            result.outcome = CsvExportResult::Failed;
            result.error = out.errorString();
            return false;
        }
        buffer.clear();
        return true;
    };

    QString line = CsvField(QStringLiteral("Czas"));
    for (const CsvColumn& c : columns)
        line += QLatin1Char(',') + CsvField(c.header);
    buffer += line.toUtf8() + "\r\n";

    const std::optional<qint64> board = reader.BoardId(setName);
    if (!reader.IsOpen() || !board) {
        flush();
        return result;
    }
    const qint64 total = reader.FrameCount(setName, fromMs, toMs);
    QSqlDatabase db = QSqlDatabase::database(reader.Connection(), false);
    QSqlQuery frames(db);
    frames.setForwardOnly(true);
    frames.prepare(QStringLiteral(
        "SELECT t_ms FROM frames WHERE board_id = ? AND t_ms >= ? AND t_ms < ? ORDER BY t_ms"));
    frames.addBindValue(*board);
    frames.addBindValue(fromMs);
    frames.addBindValue(toMs);
    if (!frames.exec()) {
        result.outcome = CsvExportResult::Failed;
        result.error = frames.lastError().text();
        return result;
    }
    std::vector<Cursor> cursors(columns.size());
    for (size_t i = 0; i < columns.size(); ++i) {
        Cursor& c = cursors[i];
        const std::optional<qint64> gauge = reader.GaugeId(setName, columns[i].body);
        if (!gauge)
            continue;
        c.query = QSqlQuery(db);
        c.query.setForwardOnly(true);
        c.query.prepare(QStringLiteral("SELECT t_ms, value FROM samples WHERE gauge_id = ? AND "
                                       "t_ms >= ? AND t_ms < ? ORDER BY t_ms"));
        c.query.addBindValue(*gauge);
        c.query.addBindValue(fromMs);
        c.query.addBindValue(toMs);
        if (c.query.exec())
            c.Next();
    }

    while (frames.next()) {
        const qint64 t = frames.value(0).toLongLong();
        line = CsvTime(t);
        for (Cursor& c : cursors) {
            line += QLatin1Char(',');
            while (c.valid && c.t < t)
                c.Next();
            if (c.valid && c.t == t && !c.value.isNull())
                line += CsvValue(c.value.toDouble());
        }
        buffer += line.toUtf8() + "\r\n";
        ++result.rows;
        if (buffer.size() >= kFlushBytes && !flush())
            return result;
        // Asked often enough for a cancel to be felt at once, seldom enough to cost nothing.
        if (progress && (result.rows & 1023) == 0) {
            const int percent = total > 0 ? int(result.rows * 100 / total) : 0;
            if (!progress(std::min(percent, 99))) {
                result.outcome = CsvExportResult::Cancelled;
                return result;
            }
        }
    }
    if (!flush())
        return result;
    if (progress)
        progress(100);
    return result;
}
