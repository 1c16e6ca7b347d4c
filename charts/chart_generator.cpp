// Finding and running the chart generator.
#include "charts/chart_generator.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

namespace {

QString FirstLine(const QByteArray& output)
{
    const QString text = QString::fromLocal8Bit(output);
    for (const QStringView line : QStringView(text).split(u'\n')) {
        const QString trimmed = line.trimmed().toString();
        if (!trimmed.isEmpty())
            return trimmed;
    }
    return QString();
}

QString WithDetail(const QString& what, const QString& detail)
{
    return detail.isEmpty() ? what + QLatin1Char('.') : what + QStringLiteral(": ") + detail;
}

}

QString ChartImageFile() { return QStringLiteral("charts/chart.jpg"); }

QString ChartProgram(const QString& workDir)
{
#ifdef Q_OS_WIN
    const QString bundled = QStringLiteral("/charts/php/php.exe");
    const QString onPath = QStringLiteral("php.exe");
#else
    const QString bundled = QStringLiteral("/charts/php/php");
    const QString onPath = QStringLiteral("php");
#endif
    const QFileInfo own(QDir(workDir).absolutePath() + bundled);
    if (own.isFile())
        return own.absoluteFilePath();
    return QStandardPaths::findExecutable(onPath);
}

QString ChartScript(const QString& workDir)
{
    return QDir(workDir).absolutePath() + QStringLiteral("/charts/chart.php");
}

QStringList ChartArguments(
    const QString& script, int width, int height, const QString& argument, const QString& data)
{
    return { script, QString::number(width), QString::number(height), argument, data };
}

QString RunChartGenerator(const QString& program, const QStringList& arguments, int limitMs)
{
    if (program.isEmpty())
        return QStringLiteral("Nie znaleziono interpretera PHP (charts/php/php ani php w PATH).");
    if (!arguments.isEmpty() && !QFileInfo(arguments.first()).isFile())
        return QStringLiteral("Brak skryptu generatora wykresu: ") + arguments.first();
    QProcess process;
    process.setProgram(program);
    process.setArguments(arguments);
    process.setStandardInputFile(QProcess::nullDevice());
    process.start();
    if (!process.waitForStarted(limitMs)) {
        return WithDetail(QStringLiteral("Nie można uruchomić generatora wykresu ") + program,
            process.errorString());
    }
    if (!process.waitForFinished(limitMs)) {
        process.kill();
        process.waitForFinished(-1);
        return QStringLiteral("Generator wykresu nie zakończył pracy w ciągu ")
            + QString::number(limitMs / 1000.0) + QStringLiteral(" s i został zatrzymany.");
    }
    // PHP reports some failures, such as a script it cannot open, on its standard output.
    QString detail = FirstLine(process.readAllStandardError());
    if (detail.isEmpty())
        detail = FirstLine(process.readAllStandardOutput());
    if (process.exitStatus() == QProcess::CrashExit)
        return WithDetail(QStringLiteral("Generator wykresu przerwał pracę awaryjnie"), detail);
    if (process.exitCode() != 0) {
        return WithDetail(QStringLiteral("Generator wykresu zakończył pracę z kodem ")
                + QString::number(process.exitCode()),
            detail);
    }
    return QString();
}
