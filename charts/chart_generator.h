// The external chart generator: a PHP interpreter running our chart.php, which draws
// charts/chart.jpg in the working folder.
#pragma once

#include <QString>
#include <QStringList>

constexpr int kChartGeneratorLimitMs = 30000;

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

// Runs the program with the arguments, no shell in between, and waits for it; a run past
// limitMs is killed. Empty when it ended with status 0, else the Polish text of what failed,
// with the first line it wrote to its error output.
QString RunChartGenerator(
    const QString& program, const QStringList& arguments, int limitMs = kChartGeneratorLimitMs);
