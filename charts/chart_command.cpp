// SPDX-License-Identifier: GPL-3.0-or-later
// The chart command from the board's answer to the chart window.
#include "charts/chart_command.h"

#include "charts/chart_data.h"
#include "charts/chart_generator.h"
#include "charts/local_history_chart.h"
#include "charts/tfrchart.h"
#include "dashboard/chart_press.h"
#include "device/log_request.h"
#include "history/history_recorder.h"
#include "platform/widgets/message_box.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>

namespace {

// Polling resumes however the command ends, an exception from the serial port included.
class PollingPause
{
public:
    explicit PollingPause(ChartHost& host)
        : m_host(host)
    {
        m_host.StopPolling();
    }
    ~PollingPause() { m_host.StartPolling(); }
    PollingPause(const PollingPause&) = delete;
    PollingPause& operator=(const PollingPause&) = delete;

private:
    ChartHost& m_host;
};

// The UI is blocked while the board answers and the generator draws; the cursor says so. Ended
// before any box or window opens.
class BusyCursor
{
public:
    BusyCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~BusyCursor() { End(); }
    void End()
    {
        if (m_on)
            QApplication::restoreOverrideCursor();
        m_on = false;
    }
    BusyCursor(const BusyCursor&) = delete;
    BusyCursor& operator=(const BusyCursor&) = delete;

private:
    bool m_on = true;
};

void Warn(BusyCursor& busy, const QString& text)
{
    busy.End();
    MessageBox(text, ChartErrorCaption(), MbIcon::Warning);
}

}

QString ChartErrorCaption() { return QStringLiteral("Błąd generowania wykresu"); }

namespace {

// The generator draws the data and the window shows its image, as for the board's own log. A
// log too long for one argument is thinned, and the window says so.
void DrawAndShow(BusyCursor& busy, TFrChart& window, const QString& title, const QString& argument,
    const QString& data)
{
    const ChartDataFit fit = FitChartData(data);
    const int width = window.width() - 18;
    const int height = window.height() - 35;
    // A generator that fails must not leave the last chart on show as if it were the new one.
    const QString image = ChartImageFile();
    if (QFile::exists(image) && !QFile::remove(image)) {
        Warn(busy,
            QStringLiteral("Nie można usunąć poprzedniego wykresu: ")
                + QDir::current().absoluteFilePath(image));
        return;
    }
    const QString workDir = QDir::currentPath();
    const QString failure = RunChartGenerator(ChartProgram(workDir),
        ChartArguments(ChartScript(workDir), width, height, argument, fit.data));
    if (!failure.isEmpty()) {
        Warn(busy, failure);
        return;
    }
    busy.End();
    window.setWindowTitle(title);
    window.SetDataFit(fit);
    window.exec();
}

// The board gave no log, or the gauge asks for none: the same span from what this PC recorded.
void ShowLocalHistory(const ChartPress& press, ChartHost& host, TFrChart& window, BusyCursor& busy)
{
    HistoryRecorder* history = host.ChartHistory();
    QString data;
    if (history && !press.body.isEmpty() && press.spanMs > 0) {
        data = LocalHistoryChartData(history->FileName(), press.setName, press.body, press.spanMs,
            QDateTime::currentMSecsSinceEpoch(), history->Unwritten(press.setName, 0));
    }
    if (data.isEmpty()) {
        Warn(busy, QStringLiteral("Wykres niedostępny"));
        return;
    }
    if (!data.contains(QLatin1Char(';'))) {
        busy.End();
        ShowMessage(
            QStringLiteral("Wykres zostanie wygenerowany po odebraniu minimum dwóch logów."));
        return;
    }
    const QString argument
        = press.command.isEmpty() ? LocalHistoryMark() : CommandArgument(press.command);
    DrawAndShow(busy, window, press.title + QStringLiteral(" (") + LocalHistoryMark() + ')',
        argument, data);
}

}

void RunChartCommand(const ChartPress& press, ChartHost& host, TFrChart& window)
{
    const PollingPause pause(host);
    BusyCursor busy;

    // A gauge that asks the board for no log is charted from history where there is one.
    if (press.command.isEmpty() && host.ChartHistory()) {
        ShowLocalHistory(press, host, window, busy);
        return;
    }
    QString reply;
    bool cut = false;
    if (!host.LogRequest(press.command, reply, cut)) {
        // A board that goes on and on is no board without a log: the user should know which.
        if (cut) {
            Warn(busy,
                QStringLiteral("Odpowiedź płytki na komendę \"%1\" przekroczyła %2 KiB; "
                               "wykres nie powstał.")
                    .arg(press.command)
                    .arg(kLogReplyMaxBytes / 1024));
            return;
        }
        Warn(busy,
            QStringLiteral("Brak odpowiedzi dla komendy: \"") + press.command
                + QStringLiteral("\""));
        return;
    }
    // The status line closes the answer; it is no log entry.
    reply = WithoutStatusLine(reply);
    if (NoChartAnswer(reply)) {
        ShowLocalHistory(press, host, window, busy);
        return;
    }
    const QStringList lines = CountedLines(reply);
    if (lines.size() < 3) {
        busy.End();
        ShowMessage(
            QStringLiteral("Wykres zostanie wygenerowany po odebraniu minimum dwóch logów."));
        return;
    }
    DrawAndShow(busy, window, press.title, CommandArgument(press.command), ChartData(lines));
}
