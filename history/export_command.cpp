// SPDX-License-Identifier: GPL-3.0-or-later
// The command-line export.
#include "history/export_command.h"

#include "history/csv_export.h"
#include "history/history_reader.h"
#include "layout/stored_layout.h"
#include "platform/working_folder.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <cstdio>
#include <memory>

namespace {

const QString kOption = QStringLiteral("--export-csv");

void Say(const QString& text) { std::fprintf(stderr, "%s\n", qPrintable(text)); }

std::optional<qint64> ParseTime(const QString& text)
{
    QDateTime t = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (!t.isValid())
        t = QDateTime::fromString(text, Qt::ISODate);
    if (!t.isValid())
        return std::nullopt;
    return t.toMSecsSinceEpoch();
}

// The set's gauges in the order of its pages, then any others history holds for it.
QStringList AllGauges(const QString& setName, const std::vector<HistoryGauge>& recorded)
{
    QStringList bodies;
    for (const LayoutPage& page : ReadStoredLayout(setName)) {
        for (const LayoutBox& box : page.boxes) {
            if (box.box.type != GbxGauges)
                continue;
            for (const LayoutPanel& panel : box.panels)
                bodies.append(panel.bodyName);
        }
    }
    for (const HistoryGauge& g : recorded) {
        if (!bodies.contains(g.body))
            bodies.append(g.body);
    }
    return bodies;
}

}

QString ExportCsvUsage()
{
    return QStringLiteral(
        "      --export-csv PLIK  zapisuje historię pomiarów z history.sqlite jako CSV (PLIK - to\n"
        "                         standardowe wyjście) i kończy; do tego:\n"
        "        --board ZESTAW   płytka (port/kanał albo JID agenta); potrzebna, gdy jest ich "
        "kilka\n"
        "        --gauge NAZWA    wskaźnik (np. page1_Gbx0_GAUGE0), można powtarzać; domyślnie "
        "wszystkie\n"
        "        --from CZAS      od (ISO 8601, np. 2024-03-31T08:00; czas lokalny, o ile nie "
        "podano\n"
        "                         strefy); domyślnie od początku\n"
        "        --to CZAS        do (bez tej chwili); domyślnie do teraz\n");
}

bool IsExportCsvCommand(const QStringList& args)
{
    for (const QString& a : args) {
        if (a == kOption || a.startsWith(kOption + QLatin1Char('=')))
            return true;
    }
    return false;
}

int RunExportCsvCommand(const QStringList& args)
{
    QString file;
    QString board;
    QStringList gauges;
    std::optional<qint64> from;
    std::optional<qint64> to;
    for (qsizetype i = 0; i < args.size(); ++i) {
        QString a = args[i];
        QString value;
        const qsizetype equals = a.indexOf(QLatin1Char('='));
        const bool inlineValue = a.startsWith(QStringLiteral("--")) && equals > 0;
        if (inlineValue) {
            value = a.mid(equals + 1);
            a = a.left(equals);
        }
        auto take = [&](QString& into) {
            if (inlineValue) {
                into = value;
                return true;
            }
            if (i + 1 >= args.size())
                return false;
            into = args[++i];
            return true;
        };
        QString text;
        if (a == kOption) {
            if (!take(file) || file.isEmpty()) {
                Say(QStringLiteral("opcja --export-csv wymaga nazwy pliku"));
                return 2;
            }
        } else if (a == QStringLiteral("--board")) {
            if (!take(board)) {
                Say(QStringLiteral("opcja --board wymaga zestawu"));
                return 2;
            }
        } else if (a == QStringLiteral("--gauge")) {
            if (!take(text) || text.isEmpty()) {
                Say(QStringLiteral("opcja --gauge wymaga nazwy wskaźnika"));
                return 2;
            }
            gauges.append(text);
        } else if (a == QStringLiteral("--from") || a == QStringLiteral("--to")) {
            const std::optional<qint64> t = take(text) ? ParseTime(text) : std::nullopt;
            if (!t) {
                Say(QStringLiteral("opcja %1 wymaga czasu ISO 8601, np. 2024-03-31T08:00").arg(a));
                return 2;
            }
            (a == QStringLiteral("--from") ? from : to) = t;
        } else {
            Say(QStringLiteral("nieznana opcja eksportu: ") + args[i]);
            return 2;
        }
    }

    HistoryReader reader(HistoryFileName());
    if (!reader.IsOpen()) {
        Say(QStringLiteral("brak historii do eksportu w %1 (%2)")
                .arg(HistoryFileName(), reader.Error().detail));
        return 1;
    }
    const QStringList boards = reader.Boards();
    if (board.isEmpty()) {
        if (boards.size() != 1) {
            Say(QStringLiteral("podaj --board, jedną z płytek: ")
                + boards.join(QStringLiteral(", ")));
            return 2;
        }
        board = boards.first();
    } else if (!boards.contains(board)) {
        Say(QStringLiteral("historia nie zna płytki %1; zna: %2")
                .arg(board, boards.join(QStringLiteral(", "))));
        return 2;
    }
    const std::vector<HistoryGauge> recorded = reader.Gauges(board);
    if (gauges.isEmpty())
        gauges = AllGauges(board, recorded);
    const qint64 fromMs = from.value_or(0);
    const qint64 toMs = to.value_or(QDateTime::currentMSecsSinceEpoch() + 1);

    // The file appears whole or not at all.
    std::unique_ptr<QIODevice> out;
    QSaveFile* saved = nullptr;
    if (file == QStringLiteral("-")) {
        auto* stdoutFile = new QFile;
        stdoutFile->open(stdout, QIODevice::WriteOnly);
        out.reset(stdoutFile);
    } else {
        saved = new QSaveFile(file);
        out.reset(saved);
        if (!saved->open(QIODevice::WriteOnly)) {
            Say(QStringLiteral("nie można zapisać %1: %2").arg(file, saved->errorString()));
            return 1;
        }
    }
    const CsvExportResult result
        = ExportCsv(reader, board, CsvColumns(board, gauges, recorded), fromMs, toMs, *out);
    if (result.outcome != CsvExportResult::Done || (saved && !saved->commit())) {
        Say(QStringLiteral("eksport do %1 nie powiódł się: %2")
                .arg(file, result.error.isEmpty() ? out->errorString() : result.error));
        return 1;
    }
    Say(QStringLiteral("info: %1 wierszy płytki %2 zapisano do %3")
            .arg(result.rows)
            .arg(board, file));
    return 0;
}

std::optional<int> RunExportCsvCommand(int argc, char* argv[])
{
    QStringList args;
    for (int i = 1; i < argc; ++i)
        args.append(QString::fromLocal8Bit(argv[i]));
    if (!IsExportCsvCommand(args) || args.contains(QStringLiteral("--help"))
        || args.contains(QStringLiteral("--version")))
        return std::nullopt;
    std::unique_ptr<QCoreApplication> app;
    if (!QCoreApplication::instance())
        app = std::make_unique<QCoreApplication>(argc, argv);
    QString home;
    QStringList exportArgs;
    for (qsizetype i = 0; i < args.size(); ++i) {
        if (args[i] == QStringLiteral("--home") && i + 1 < args.size())
            home = args[++i];
        else if (args[i].startsWith(QStringLiteral("--home=")))
            home = args[i].mid(7);
        else
            exportArgs.append(args[i]);
    }
    const QString folder = ChooseWorkingFolder(home);
    if (!QDir::setCurrent(folder)) {
        Say(QStringLiteral("folder roboczy %1 nie istnieje lub jest niedostępny").arg(folder));
        return 2;
    }
    return RunExportCsvCommand(exportArgs);
}
