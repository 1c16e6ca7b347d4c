// SPDX-License-Identifier: GPL-3.0-or-later
// Finding and running the chart generator, and fitting the data into what it can be handed.
#include "charts/chart_generator.h"

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTimer>
#include <algorithm>
#include <csignal>
#include <unistd.h>
#include <vector>

namespace {

// What is kept of one of the generator's outputs: its first bytes. The rest is dropped as it
// arrives, so the pipe keeps flowing and nothing piles up in QProcess's buffers.
class OutputHead
{
public:
    void Take(QProcess& process, QProcess::ProcessChannel channel)
    {
        process.setReadChannel(channel);
        const qsizetype room = kGeneratorOutputHeadBytes - m_bytes.size();
        if (room > 0)
            m_bytes += process.read(room);
        process.skip(process.bytesAvailable());
    }
    const QByteArray& Bytes() const { return m_bytes; }

private:
    QByteArray m_bytes;
};

// The generator leads a process group of its own, so that ending the group also ends whatever
// it started: a script's children would otherwise outlive a generator stopped at its time-out.
class ProcessGroup
{
public:
    ProcessGroup() = default;
    ProcessGroup(const ProcessGroup&) = delete;
    ProcessGroup& operator=(const ProcessGroup&) = delete;
    ~ProcessGroup() { End(); }

    void Led(qint64 leader) { m_leader = pid_t(leader); }
    // Also after the leader has ended: the group's number stays its own while any member lives.
    void End()
    {
        if (m_leader > 1)
            ::kill(-m_leader, SIGKILL);
        m_leader = 0;
    }

private:
    pid_t m_leader = 0;
};

QString Shortened(QString line, bool cut)
{
    if (line.size() > kGeneratorShownLineChars) {
        line.truncate(kGeneratorShownLineChars);
        cut = true;
    }
    return cut ? line + QChar(0x2026) : line;
}

// The first line that is not blank; a line the kept head ends in the middle of is marked cut.
QString FirstLine(const QByteArray& head)
{
    const bool headFull = head.size() >= kGeneratorOutputHeadBytes;
    const QString text = QString::fromLocal8Bit(head);
    const QList<QStringView> lines = QStringView(text).split(u'\n');
    for (qsizetype i = 0; i < lines.size(); ++i) {
        QStringView line = lines[i].trimmed();
        if (line.isEmpty())
            continue;
        const bool cut = headFull && i + 1 == lines.size();
        // A character the head's end split in two.
        while (cut && line.endsWith(QChar::ReplacementCharacter))
            line.chop(1);
        return Shortened(line.toString(), cut);
    }
    return QString();
}

QString WithDetail(const QString& what, const QString& detail)
{
    return detail.isEmpty() ? what + QLatin1Char('.') : what + QStringLiteral(": ") + detail;
}

// Entry j of k picked evenly from n, the first and the last among them.
qsizetype PickedIndex(qsizetype j, qsizetype k, qsizetype n)
{
    if (k == 1)
        return n - 1;
    return qsizetype((2 * qint64(j) * (n - 1) + (k - 1)) / (2 * qint64(k - 1)));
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

ChartDataFit FitChartData(const QString& data, qsizetype maxBytes)
{
    ChartDataFit fit;
    if (data.isEmpty())
        return fit;
    const QStringList entries = data.split(u';');
    const qsizetype n = entries.size();
    fit.entries = n;
    // QProcess hands arguments over as QFile::encodeName makes them.
    if (QFile::encodeName(data).size() <= maxBytes) {
        fit.data = data;
        fit.kept = n;
        return fit;
    }
    std::vector<qsizetype> sizes;
    sizes.reserve(size_t(n));
    for (const QString& entry : entries)
        sizes.push_back(QFile::encodeName(entry).size());
    const auto bytesOf = [&](qsizetype k) {
        qint64 total = k - 1;
        for (qsizetype j = 0; j < k; ++j)
            total += sizes[size_t(PickedIndex(j, k, n))];
        return total;
    };
    // Fewer entries take fewer bytes, near enough for halving to find the count.
    qsizetype fits = 0;
    qsizetype low = 1, high = n - 1;
    while (low <= high) {
        const qsizetype k = low + (high - low) / 2;
        if (bytesOf(k) <= maxBytes) {
            fits = k;
            low = k + 1;
        } else {
            high = k - 1;
        }
    }
    QStringList kept;
    kept.reserve(fits);
    for (qsizetype j = 0; j < fits; ++j)
        kept.append(entries[PickedIndex(j, fits, n)]);
    fit.data = kept.join(u';');
    fit.kept = fits;
    return fit;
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
    // In the child, before the program starts: nothing it starts can be missed by the group.
    process.setChildProcessModifier([] { ::setpgid(0, 0); });

    OutputHead out, err;
    ProcessGroup group;
    QEventLoop loop;
    bool ended = false;
    const auto end = [&ended, &loop] {
        ended = true;
        loop.quit();
    };
    QObject::connect(&process, &QProcess::readyReadStandardOutput, &process,
        [&] { out.Take(process, QProcess::StandardOutput); });
    QObject::connect(&process, &QProcess::readyReadStandardError, &process,
        [&] { err.Take(process, QProcess::StandardError); });
    QObject::connect(
        &process, &QProcess::started, &process, [&] { group.Led(process.processId()); });
    QObject::connect(&process, &QProcess::finished, &loop, end);
    QObject::connect(&process, &QProcess::errorOccurred, &loop, [&](QProcess::ProcessError e) {
        if (e == QProcess::FailedToStart)
            end();
    });
    QTimer deadline;
    deadline.setSingleShot(true);
    deadline.setTimerType(Qt::PreciseTimer);
    QObject::connect(&deadline, &QTimer::timeout, &loop, end);
    deadline.start(std::max(limitMs, 0));
    process.start();
    if (!ended)
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    deadline.stop();

    if (process.error() == QProcess::FailedToStart) {
        return WithDetail(QStringLiteral("Nie można uruchomić generatora wykresu ") + program,
            process.errorString());
    }
    if (process.state() != QProcess::NotRunning) {
        group.End();
        process.waitForFinished(kChartGeneratorLimitMs);
        return QStringLiteral("Generator wykresu nie zakończył pracy w ciągu ")
            + QString::number(limitMs / 1000.0) + QStringLiteral(" s i został zatrzymany.");
    }
    group.End();
    // PHP reports some failures, such as a script it cannot open, on its standard output.
    QString detail = FirstLine(err.Bytes());
    if (detail.isEmpty())
        detail = FirstLine(out.Bytes());
    if (process.exitStatus() == QProcess::CrashExit)
        return WithDetail(QStringLiteral("Generator wykresu przerwał pracę awaryjnie"), detail);
    if (process.exitCode() != 0) {
        return WithDetail(QStringLiteral("Generator wykresu zakończył pracę z kodem ")
                + QString::number(process.exitCode()),
            detail);
    }
    return QString();
}
