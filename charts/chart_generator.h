// SPDX-License-Identifier: GPL-3.0-or-later
// The external chart generator: a PHP interpreter running our chart.php, which draws
// charts/chart.jpg in the working folder.
#pragma once

#include <QString>
#include <QStringList>

constexpr int kChartGeneratorLimitMs = 30000;
// Linux takes no single argument longer than 32 pages (MAX_ARG_STRLEN), its closing NUL
// included: 128 KiB with 4 KiB pages, more with larger ones. A longer one makes the start fail
// with "Argument list too long".
constexpr qsizetype kMaxGeneratorArgumentBytes = 128 * 1024 - 1;
// Of each of the generator's two outputs only this much is kept; the rest is read and dropped
// as it comes, so a generator that writes without end costs neither memory nor a frozen window.
constexpr qsizetype kGeneratorOutputHeadBytes = 4096;
// The longest first line of its output that a warning box shows.
constexpr qsizetype kGeneratorShownLineChars = 400;

// The image the generator writes and the chart window shows, relative to the working folder.
QString ChartImageFile();
// charts/php/php (php.exe on Windows) under the working folder when it is there, else php found
// on PATH; empty when there is neither. Absolute.
QString ChartProgram(const QString& workDir);
// charts/chart.php under the working folder, absolute.
QString ChartScript(const QString& workDir);
// The script, the chart's width and height, the command argument and the data: each one
// argument, whatever it holds.
QStringList ChartArguments(
    const QString& script, int width, int height, const QString& argument, const QString& data);

// The data text as the generator gets it, and how many of its entries (the pieces between ";")
// it keeps of how many there were.
struct ChartDataFit
{
    QString data;
    qsizetype entries = 0;
    qsizetype kept = 0;

    bool Thinned() const { return kept < entries; }
};
// The data whole when it fits in one argument of maxBytes (as the system encodes it), else
// thinned evenly over the whole log, its first and last entry kept, to as many entries as fit:
// the chart still spans the hour or the twelve hours it was asked for, only less densely, and a
// chart a thousand pixels wide shows no more points than that anyway.
ChartDataFit FitChartData(const QString& data, qsizetype maxBytes = kMaxGeneratorArgumentBytes);

// Runs the program with the arguments, no shell in between, in a process group of its own, and
// waits for it with the event loop running (user input held back until it ends, so the windows
// keep painting); a run past limitMs is stopped. Whatever the program started is ended with it,
// however the run ends. Empty when it ended with status 0, else the Polish text of what failed,
// with the first line it wrote to its error output (its standard output when that has none).
QString RunChartGenerator(
    const QString& program, const QStringList& arguments, int limitMs = kChartGeneratorLimitMs);
