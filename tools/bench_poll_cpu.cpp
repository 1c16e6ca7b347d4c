// Benchmark: CPU time per poll of the live demo dashboard in the real main window, beside a raw
// poller (plain write and read, no Qt) on a board-sim terminal of its own, both running at once.
// Usage: bench_poll_cpu [SECONDS] [INTERVAL_MS] [PAGE]
//        (default 60 s at the poll timer's 1000 ms, the first page shown, as at start)
// Needs a display (Xvfb: DISPLAY=:96, or scripts/bench-poll.sh); board-sim is taken from beside
// this program and the demo's INI files from the source tree. With KIVOTEC_BENCH_PAINTS=1 it also
// counts the paint events each kind of widget got while measuring (the counting costs CPU itself,
// so the times of such a run are not the figures).
#include "app/tform1.h"
#include "dashboard/card.h"
#include "dialogs/tform2.h"
#include "dialogs/tform3.h"
#include "dialogs/tform4.h"
#include "dialogs/tfrxmpplogin.h"
#include "tools/bench_support.h"
#include "xmpp/xmpp.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QEvent>
#include <QMap>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#ifndef KIVOTEC_SOURCE_DIR
#error "KIVOTEC_SOURCE_DIR must name the source tree"
#endif

namespace {

// board-sim started without Qt (the raw poller's side must not carry any), its terminal's path
// read from its first line.
std::string StartBoardSim(const std::string& program, pid_t& pid)
{
    int fds[2];
    if (pipe(fds) != 0)
        return {};
    pid = fork();
    if (pid == 0) {
        dup2(fds[1], STDOUT_FILENO);
        close(fds[0]);
        close(fds[1]);
        execl(program.c_str(), program.c_str(), "--exit-with-parent", static_cast<char*>(nullptr));
        _exit(127);
    }
    close(fds[1]);
    std::string line;
    char c;
    while (read(fds[0], &c, 1) == 1 && c != '\n')
        line += c;
    close(fds[0]);
    return line;
}

// Paint events per widget, named by class and object name, while counting is on.
class PaintCounter : public QObject
{
public:
    bool counting = false;
    QMap<QString, int> counts;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (counting && event->type() == QEvent::Paint)
            ++counts[QString::fromLatin1(watched->metaObject()->className()) + QLatin1Char(' ')
                + watched->objectName()];
        return false;
    }
};

struct RawResult
{
    double cpuMs = 0;
    int polls = 0;
};

// What any program polling the board has to do: once per interval write the command and read
// the 16-byte frame back.
RawResult RawPoller(const std::string& path, int seconds, int intervalMs)
{
    RawResult result;
    const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (fd < 0)
        return result;
    termios tio;
    tcgetattr(fd, &tio);
    cfmakeraw(&tio);
    tcsetattr(fd, TCSANOW, &tio);
    static const char request[] = "at+state?";
    timespec next;
    clock_gettime(CLOCK_MONOTONIC, &next);
    const double cpuStart = bench::CpuMs();
    const int rounds = seconds * 1000 / intervalMs;
    for (int i = 0; i < rounds; ++i) {
        next.tv_nsec += long(intervalMs) * 1000000L;
        while (next.tv_nsec >= 1000000000L) {
            next.tv_nsec -= 1000000000L;
            ++next.tv_sec;
        }
        while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &next, nullptr) == EINTR) { }
        if (::write(fd, request, sizeof request - 1) != ssize_t(sizeof request - 1))
            break;
        int got = 0;
        while (got < 16) {
            pollfd pfd { fd, POLLIN, 0 };
            if (::poll(&pfd, 1, 500) <= 0)
                break;
            char buf[64];
            const ssize_t n = ::read(fd, buf, sizeof buf);
            if (n > 0)
                got += int(n);
        }
        if (got >= 16)
            ++result.polls;
    }
    result.cpuMs = bench::CpuMs() - cpuStart;
    ::close(fd);
    return result;
}

}

int main(int argc, char* argv[])
{
    const int seconds = argc > 1 ? std::max(2, std::atoi(argv[1])) : 60;
    const int intervalMs = argc > 2 ? std::max(10, std::atoi(argv[2])) : 1000;
    const int page = argc > 3 ? std::max(0, std::atoi(argv[3])) : 0;
    const std::string self = argv[0];
    const std::string boardSim = self.substr(0, self.rfind('/') + 1) + "board-sim/board-sim";

    // Both boards and the raw poller start before Qt does, so that the child forked for the
    // poller is a plain process.
    pid_t kivotecSim = 0, rawSim = 0;
    const std::string kivotecPort = StartBoardSim(boardSim, kivotecSim);
    const std::string rawPort = StartBoardSim(boardSim, rawSim);
    if (kivotecPort.empty() || rawPort.empty()) {
        std::fprintf(stderr, "cannot start %s\n", boardSim.c_str());
        return 1;
    }
    int results[2];
    if (pipe(results) != 0)
        return 1;
    const pid_t raw = fork();
    if (raw == 0) {
        close(results[0]);
        const RawResult r = RawPoller(rawPort, seconds, intervalMs);
        if (write(results[1], &r, sizeof r) != ssize_t(sizeof r))
            _exit(1);
        _exit(0);
    }
    close(results[1]);

    qputenv("KIVOTEC_NO_KEYRING", "1");
    QApplication app(argc, argv);
    QTemporaryDir dir;
    QDir::setCurrent(dir.path());
    QProcess demo;
    demo.start(QStringLiteral(KIVOTEC_SOURCE_DIR "/scripts/make-demo-folder.sh"),
        { dir.path(), QString::fromStdString(kivotecPort) });
    if (!demo.waitForFinished(30000) || demo.exitCode() != 0) {
        std::fprintf(stderr, "make-demo-folder.sh failed\n");
        return 1;
    }

    XMPP client;
    Card dashboard;
    TForm1 form(client, dashboard);
    TFrXMPPLogin login(&form);
    form.FrXMPPLogin = &login;
    TForm2 form2(&form);
    form.Form2 = &form2;
    TForm3 form3(&form);
    form.Form3 = &form3;
    TForm4 form4(dashboard.GbxList, &form);
    form.Form4 = &form4;
    form.show();

    PaintCounter paints;
    if (qEnvironmentVariableIntValue("KIVOTEC_BENCH_PAINTS") == 1)
        app.installEventFilter(&paints);

    int polls = 0;
    double cpuStart = 0;
    QObject::connect(form.Timer1, &QTimer::timeout, &form, [&] {
        if (polls++ == 0) {
            paints.counting = true;
            cpuStart = bench::CpuMs();
            // One timer for the end, so the measurement adds no wake-ups of its own.
            QTimer::singleShot(seconds * 1000 + intervalMs / 2, &app, &QApplication::quit);
        }
    });
    QTimer::singleShot(500, &form, [&] {
        form.SerialModeClick();
        form.Timer1->setInterval(intervalMs);
        if (page < form.PageControl2->count())
            form.PageControl2->setCurrentIndex(page);
    });
    app.exec();
    const double cpu = bench::CpuMs() - cpuStart;
    paints.counting = false;
    // The first poll's own work fell before cpuStart; the last one's after it.
    const int measured = polls - 1;
    form.MnDisconnectClick();

    RawResult r;
    if (read(results[0], &r, sizeof r) != ssize_t(sizeof r) || r.polls == 0 || measured <= 0) {
        std::fprintf(stderr, "a poller did not finish\n");
        return 1;
    }
    waitpid(raw, nullptr, 0);
    kill(kivotecSim, SIGTERM);
    kill(rawSim, SIGTERM);
    waitpid(kivotecSim, nullptr, 0);
    waitpid(rawSim, nullptr, 0);

    const double perPoll = cpu / measured;
    const double rawPerPoll = r.cpuMs / r.polls;
    std::printf("%d s at %d ms, demo dashboard, page %d shown\n", seconds, intervalMs, page);
    std::printf("  Kivotec    : %d polls, %.1f ms CPU, %.3f ms per poll\n", measured, cpu, perPoll);
    std::printf(
        "  raw poller : %d polls, %.1f ms CPU, %.3f ms per poll\n", r.polls, r.cpuMs, rawPerPoll);
    std::printf("  ratio      : %.2f x\n", perPoll / rawPerPoll);
    if (!paints.counts.isEmpty()) {
        std::printf("paint events per poll:\n");
        for (auto it = paints.counts.cbegin(); it != paints.counts.cend(); ++it)
            std::printf("  %6.2f %s\n", double(it.value()) / measured, qPrintable(it.key()));
    }
    return 0;
}
