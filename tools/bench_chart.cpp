// SPDX-License-Identifier: GPL-3.0-or-later
// Benchmark: a chart button's press against board-sim on a pseudo-terminal, from the click to
// the chart window painted, and its three parts measured on their own in the same rounds: the log
// exchange (beside the board's own answer time, a raw write and read on the same terminal), the
// generator (php with our chart.php), the chart window's display. Then the CPU time of a log
// exchange that waits for a late answer and for a board that never answers.
// Usage: bench_chart [ROUNDS]   (default 20; QT_QPA_PLATFORM=offscreen without a display)
#include "app/tform1.h"
#include "app/window_set.h"
#include "charts/chart_data.h"
#include "charts/chart_generator.h"
#include "charts/tfrchart.h"
#include "device/device_link.h"
#include "device/log_request.h"
#include "platform/com_port.h"
#include "tools/bench_support.h"
#include "tools/serial_only_link.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <functional>
#include <poll.h>
#include <termios.h>
#include <unistd.h>
#include <vector>

namespace {

const QString kCommand = QStringLiteral("at+log1h?");

// The log command written and its answer read up to the status line with plain system calls:
// what the board itself takes.
double RawLogAnswer(const QString& path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (fd < 0)
        return -1;
    termios tio;
    tcgetattr(fd, &tio);
    cfmakeraw(&tio);
    tcsetattr(fd, TCSANOW, &tio);
    const QByteArray request = kCommand.toLatin1();
    const auto start = std::chrono::steady_clock::now();
    bool ok = ::write(fd, request.constData(), size_t(request.size())) == request.size();
    QByteArray got;
    while (ok && !got.endsWith("\nOK\r\n")) {
        pollfd pfd { fd, POLLIN, 0 };
        if (::poll(&pfd, 1, 3000) <= 0) {
            ok = false;
            break;
        }
        char buf[512];
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n > 0)
            got.append(buf, n);
    }
    const double ms = bench::Ms(std::chrono::steady_clock::now() - start);
    ::close(fd);
    return ok ? ms : -1;
}

// Notes when the chart image is first painted, then closes the window.
class PaintWatch : public QObject
{
public:
    PaintWatch(TFrChart& window)
        : m_window(window)
    {
        window.ImgChart->installEventFilter(this);
    }
    bool painted = false;
    std::chrono::steady_clock::time_point at;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint && !painted) {
            painted = true;
            at = std::chrono::steady_clock::now();
            QTimer::singleShot(0, &m_window, [this] { m_window.done(0); });
        }
        return QObject::eventFilter(watched, event);
    }

private:
    TFrChart& m_window;
};

}

int main(int argc, char** argv)
{
    bench::WindowsWithoutDisplay();
    QApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(3, std::atoi(argv[1])) : 20;
    const QString tools = QCoreApplication::applicationDirPath();
    const QString simProgram = tools + QStringLiteral("/board-sim/board-sim");

    bench::Sim sim;
    if (!sim.Start(simProgram, { QStringLiteral("--frozen") })) {
        std::fprintf(stderr, "cannot start %s\n", qPrintable(simProgram));
        return 1;
    }
    QTemporaryDir dir;
    if (QProcess::execute(QStringLiteral(KIVOTEC_SOURCE_DIR "/scripts/make-demo-folder.sh"),
            { dir.path(), sim.path })
        != 0) {
        std::fprintf(stderr, "cannot make the demo folder\n");
        return 1;
    }
    QDir::setCurrent(dir.path());

    try {
        WindowSet windows;
        TForm1& form = *windows.form;
        TFrChart& chartWindow = *windows.frChart;
        form.SerialMode->trigger();
        auto* button = form.findChild<QPushButton*>(QStringLiteral("btn1hchart0"));
        if (!button
            || !bench::Wait(
                [button] { return button->isEnabled(); }, 10000, QEventLoop::AllEvents, 10)) {
            std::fprintf(stderr, "the demo's chart button never came on\n");
            return 1;
        }
        // The generator's inputs as the press makes them, for the parts measured on their own.
        QString reply;
        SerialOnly link;
        if (!SerialLogRequest(*form.Serial, link, kCommand, reply)) {
            std::fprintf(stderr, "the board did not answer %s\n", qPrintable(kCommand));
            return 1;
        }
        const QStringList args = ChartArguments(ChartScript(dir.path()), chartWindow.width() - 18,
            chartWindow.height() - 35, CommandArgument(kCommand),
            ChartData(CountedLines(WithoutStatusLine(reply))));
        const QString program = ChartProgram(dir.path());

        std::vector<double> total, exchange, raw, generator, display;
        for (int i = 0; i < rounds + 1; ++i) {
            const bool warmUp = i == 0;
            // The whole press, as the user makes it.
            PaintWatch watch(chartWindow);
            const auto start = std::chrono::steady_clock::now();
            button->click();
            if (!bench::Wait(
                    [&watch] { return watch.painted; }, 30000, QEventLoop::AllEvents, 10)) {
                std::fprintf(stderr, "the chart window did not show\n");
                return 1;
            }
            const double whole = bench::Ms(watch.at - start);
            bench::Wait([&chartWindow] { return !chartWindow.isVisible(); }, 10000,
                QEventLoop::AllEvents, 10);

            auto t = std::chrono::steady_clock::now();
            if (!SerialLogRequest(*form.Serial, link, kCommand, reply))
                return 1;
            const double ex = bench::Ms(std::chrono::steady_clock::now() - t);
            const double board = RawLogAnswer(sim.path);
            t = std::chrono::steady_clock::now();
            const QString failure = RunChartGenerator(program, args);
            const double gen = bench::Ms(std::chrono::steady_clock::now() - t);
            if (!failure.isEmpty()) {
                std::fprintf(stderr, "generator: %s\n", qPrintable(failure));
                return 1;
            }
            PaintWatch shown(chartWindow);
            t = std::chrono::steady_clock::now();
            chartWindow.exec();
            const double disp = bench::Ms(shown.at - t);
            if (warmUp || board < 0)
                continue;
            total.push_back(whole);
            exchange.push_back(ex);
            raw.push_back(board);
            generator.push_back(gen);
            display.push_back(disp);
        }
        std::printf("chart press over %s, median of %d (milliseconds)\n", qPrintable(sim.path),
            int(total.size()));
        std::printf("  click to chart painted : %8.2f   (goal < 300)\n", bench::Median(total));
        std::printf("  log exchange           : %8.2f\n", bench::Median(exchange));
        std::printf("  board's own answer     : %8.2f   (raw write and read to \"OK\")\n",
            bench::Median(raw));
        std::printf("  exchange over the board: %8.2f   (goal < 10)\n",
            bench::Median(exchange) - bench::Median(raw));
        std::printf("  generator (php)        : %8.2f\n", bench::Median(generator));
        std::printf("  chart window display   : %8.2f\n", bench::Median(display));
        std::printf("  parts together         : %8.2f\n",
            bench::Median(exchange) + bench::Median(generator) + bench::Median(display));
    } catch (const EComPort& e) {
        std::fprintf(stderr, "serial error %d: %s\n", e.Code(), qPrintable(e.Message()));
        return 1;
    }

    // The waits sleep: CPU time of an exchange whose answer comes 800 ms late, and of one nobody
    // answers (the first second, then given up).
    for (const QStringList& args : { QStringList { QStringLiteral("--frozen"),
                                         QStringLiteral("--delay"), QStringLiteral("800") },
             QStringList { QStringLiteral("--silent") } }) {
        bench::Sim slow;
        if (!slow.Start(simProgram, args))
            return 1;
        ComPort port;
        port.SetPort(slow.path);
        port.Open();
        SerialOnly link;
        std::vector<double> cpu, wall;
        for (int i = 0; i < 5; ++i) {
            QString reply;
            const double c = bench::CpuMs();
            const auto t = std::chrono::steady_clock::now();
            SerialLogRequest(port, link, kCommand, reply);
            wall.push_back(bench::Ms(std::chrono::steady_clock::now() - t));
            cpu.push_back(bench::CpuMs() - c);
        }
        std::printf("log exchange, board-sim %s: wall %8.1f ms, CPU median %6.3f ms, max %6.3f ms"
                    "   (goal < 5)\n",
            qPrintable(args.join(u' ')), bench::Median(wall), bench::Median(cpu),
            *std::max_element(cpu.begin(), cpu.end()));
    }
    return 0;
}
