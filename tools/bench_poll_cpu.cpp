// SPDX-License-Identifier: GPL-3.0-or-later
// Benchmark: CPU per poll of the real program as a user runs it, measured from outside, beside a
// raw poller (a plain write and read, no Qt) on a board-sim terminal of its own, both at once.
// Usage: bench_poll_cpu [SECONDS] [TURNS] [PAGE]
//        (default 30 s a stretch, 3 turns of a moving and a frozen board each, the first page)
// It starts an X server of its own (Xvfb), the demo's working folder, build/app/kivotec in it
// with nothing but the environment a user has, and connects it as a user does: a click on
// "Połączenie", then the keys Down, Right (into "Połącz") and Return ("Port szeregowy"), through
// the XTEST extension. PAGE 1 clicks the gauges' tab first; KIVOTEC_APP=PATH runs another build.
// CPU comes from the scheduler's nanosecond counts of every thread of each process in /proc, polls
// from each board's command log, both taken mid-way between two polls. With --attach 'COMMAND',
// COMMAND runs through /bin/sh over each stretch, {} in it standing for the program's process id
// and {board} for "moving" or "frozen", and is stopped with SIGINT at the end: `perf record -o
// {board}.data -p
// {}`, `strace -c -f -p {}` (the figures of such a run then carry the tool's cost); --prefix
// 'COMMAND' starts the program through it (`valgrind --tool=callgrind --instr-atstart=no`).
#include "platform/widgets/app_style.h"
#include "tools/bench_support.h"

#include <QApplication>
#include <QTabBar>
#include <QTabWidget>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <fstream>
#include <map>
#include <poll.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <thread>
#include <unistd.h>
#include <vector>
#include <xcb/xcb.h>
#include <xcb/xtest.h>

#ifndef KIVOTEC_SOURCE_DIR
#error "KIVOTEC_SOURCE_DIR must name the source tree"
#endif

namespace {

using namespace std::chrono_literals;

void Sleep(std::chrono::milliseconds d) { std::this_thread::sleep_for(d); }

// What this run has started, ended when it gives up.
std::vector<pid_t> g_children;

[[noreturn]] void Die(const std::string& what)
{
    std::fprintf(stderr, "bench_poll_cpu: %s\n", what.c_str());
    for (auto it = g_children.rbegin(); it != g_children.rend(); ++it) {
        kill(*it, SIGTERM);
        waitpid(*it, nullptr, 0);
    }
    std::exit(1);
}

// A child with its standard output on a pipe (or left alone when out is null), in folder when
// given, with extra variables added to this environment.
pid_t Spawn(const std::vector<std::string>& args, int* out, const std::string& folder = {},
    const std::vector<std::string>& env = {})
{
    int fds[2] = { -1, -1 };
    if (out && pipe(fds) != 0)
        Die("pipe");
    const pid_t pid = fork();
    if (pid < 0)
        Die("fork");
    if (pid == 0) {
        if (out) {
            dup2(fds[1], STDOUT_FILENO);
            close(fds[0]);
            close(fds[1]);
        }
        if (!folder.empty() && chdir(folder.c_str()) != 0)
            _exit(127);
        for (const std::string& e : env)
            putenv(const_cast<char*>(e.c_str()));
        std::vector<char*> argv;
        for (const std::string& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        _exit(127);
    }
    if (out) {
        close(fds[1]);
        *out = fds[0];
    }
    g_children.push_back(pid);
    return pid;
}

// The next line of fd, up to timeout; empty when none came.
std::string ReadLine(int fd, std::chrono::milliseconds timeout)
{
    const auto end = std::chrono::steady_clock::now() + timeout;
    std::string line;
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            end - std::chrono::steady_clock::now());
        pollfd p { fd, POLLIN, 0 };
        if (left.count() <= 0 || ::poll(&p, 1, int(left.count())) <= 0)
            return {};
        char c;
        if (::read(fd, &c, 1) != 1)
            return {};
        if (c == '\n')
            return line;
        line += c;
    }
}

void Stop(pid_t& pid)
{
    if (pid <= 0)
        return;
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
    g_children.erase(std::remove(g_children.begin(), g_children.end(), pid), g_children.end());
    pid = 0;
}

struct Board
{
    pid_t pid = 0;
    std::string path;
    std::string log;
};

Board StartBoard(const std::string& program, bool frozen, const std::string& log)
{
    Board b;
    b.log = log;
    std::vector<std::string> args { program, "--log", log };
    if (frozen)
        args.push_back("--frozen");
    int out;
    b.pid = Spawn(args, &out);
    b.path = ReadLine(out, 10s);
    close(out);
    if (b.path.empty())
        Die("board-sim did not start");
    return b;
}

// The state requests a board has been asked so far.
int Polls(const Board& b)
{
    std::ifstream in(b.log);
    int n = 0;
    for (std::string line; std::getline(in, line);)
        n += line == "at+state?";
    return n;
}

// What any program polling the board has to do: once per interval write the command and read
// the frame back; until it is stopped.
[[noreturn]] void RawPoller(const std::string& path, int length)
{
    const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (fd < 0)
        _exit(1);
    termios tio;
    tcgetattr(fd, &tio);
    cfmakeraw(&tio);
    tcsetattr(fd, TCSANOW, &tio);
    static const char request[] = "at+state?";
    timespec next;
    clock_gettime(CLOCK_MONOTONIC, &next);
    for (;;) {
        ++next.tv_sec;
        while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &next, nullptr) == EINTR) { }
        if (::write(fd, request, sizeof request - 1) != ssize_t(sizeof request - 1))
            _exit(1);
        int got = 0;
        while (got < length) {
            pollfd pfd { fd, POLLIN, 0 };
            if (::poll(&pfd, 1, 500) <= 0)
                break;
            char buf[64];
            const ssize_t n = ::read(fd, buf, sizeof buf);
            if (n > 0)
                got += int(n);
        }
    }
}

struct ThreadTime
{
    std::string name;
    long long ns = 0;
};

// CPU of every thread of a process so far, by thread id, in nanoseconds.
std::map<long long, ThreadTime> ThreadCpu(pid_t pid)
{
    std::map<long long, ThreadTime> cpu;
    const std::string tasks = "/proc/" + std::to_string(pid) + "/task/";
    for (const QString& tid : bench::Threads(pid)) {
        std::ifstream stat(tasks + tid.toStdString() + "/schedstat");
        std::ifstream comm(tasks + tid.toStdString() + "/comm");
        ThreadTime& t = cpu[tid.toLongLong()];
        stat >> t.ns;
        std::getline(comm, t.name);
        if (tid.toLongLong() == pid)
            t.name = "main";
    }
    return cpu;
}

// What each thread (by name) spent between two samples: a thread that ended in between takes
// its time along, which the figures would miss, so it is named.
std::map<std::string, long long> Spent(
    const std::map<long long, ThreadTime>& start, const std::map<long long, ThreadTime>& end)
{
    std::map<std::string, long long> spent;
    for (const auto& [tid, t] : end) {
        const auto was = start.find(tid);
        spent[t.name] += t.ns - (was == start.end() ? 0 : was->second.ns);
    }
    for (const auto& [tid, t] : start) {
        if (!end.count(tid))
            std::printf("          (thread %s ended while measured)\n", t.name.c_str());
    }
    return spent;
}

long long Total(const std::map<std::string, long long>& cpu)
{
    long long sum = 0;
    for (const auto& [name, ns] : cpu)
        sum += ns;
    return sum;
}

struct Sample
{
    int polls = 0;
    std::map<long long, ThreadTime> cpu;
    std::map<long long, ThreadTime> xserver;
};

// Taken a while after a poll has been asked for, when the poller has long finished with it and
// the next one is still far off: the stretch between two samples holds whole polls only.
Sample MidPoll(const Board& board, pid_t poller, pid_t xserver)
{
    const int before = Polls(board);
    const auto end = std::chrono::steady_clock::now() + 5s;
    while (Polls(board) == before && std::chrono::steady_clock::now() < end)
        Sleep(5ms);
    Sleep(450ms);
    Sample s;
    s.polls = Polls(board);
    s.cpu = ThreadCpu(poller);
    if (xserver > 0)
        s.xserver = ThreadCpu(xserver);
    return s;
}

// The X server of this run and what is done on it as a user would.
class VirtualDisplay
{
public:
    explicit VirtualDisplay(const std::string& xvfb)
    {
        int fds[2];
        if (pipe(fds) != 0)
            Die("pipe");
        m_pid = fork();
        if (m_pid == 0) {
            close(fds[0]);
            const std::string fd = std::to_string(fds[1]);
            execl(xvfb.c_str(), xvfb.c_str(), "-displayfd", fd.c_str(), "-screen", "0",
                "1024x768x24", "-nolisten", "tcp", static_cast<char*>(nullptr));
            _exit(127);
        }
        g_children.push_back(m_pid);
        close(fds[1]);
        const std::string number = ReadLine(fds[0], 30s);
        close(fds[0]);
        if (number.empty())
            Die("Xvfb did not start");
        m_name = ":" + number;
        m_c = xcb_connect(m_name.c_str(), nullptr);
        if (xcb_connection_has_error(m_c))
            Die("cannot reach " + m_name);
        m_root = xcb_setup_roots_iterator(xcb_get_setup(m_c)).data->root;
    }

    ~VirtualDisplay()
    {
        xcb_disconnect(m_c);
        Stop(m_pid);
    }

    const std::string& Name() const { return m_name; }
    pid_t Pid() const { return m_pid; }

    // Top-level windows the server shows now: the main window, and each open menu.
    int Shown()
    {
        xcb_query_tree_reply_t* tree
            = xcb_query_tree_reply(m_c, xcb_query_tree(m_c, m_root), nullptr);
        if (!tree)
            return 0;
        int n = 0;
        const xcb_window_t* children = xcb_query_tree_children(tree);
        for (int i = 0; i < xcb_query_tree_children_length(tree); ++i) {
            xcb_get_window_attributes_reply_t* a = xcb_get_window_attributes_reply(
                m_c, xcb_get_window_attributes(m_c, children[i]), nullptr);
            n += a && a->map_state == XCB_MAP_STATE_VIEWABLE;
            std::free(a);
        }
        std::free(tree);
        return n;
    }

    bool WaitShown(int n)
    {
        for (int i = 0; i < 500; ++i) {
            if (Shown() == n)
                return true;
            Sleep(10ms);
        }
        return false;
    }

    void Click(int x, int y)
    {
        Fake(XCB_MOTION_NOTIFY, 0, x, y);
        Sleep(50ms);
        Fake(XCB_BUTTON_PRESS, 1, x, y);
        Fake(XCB_BUTTON_RELEASE, 1, x, y);
        xcb_flush(m_c);
    }

    void Move(int x, int y)
    {
        Fake(XCB_MOTION_NOTIFY, 0, x, y);
        xcb_flush(m_c);
    }

    void Key(uint32_t keysym)
    {
        const xcb_keycode_t code = KeyCode(keysym);
        Fake(XCB_KEY_PRESS, code, 0, 0);
        Fake(XCB_KEY_RELEASE, code, 0, 0);
        xcb_flush(m_c);
    }

private:
    void Fake(uint8_t type, uint8_t detail, int x, int y)
    {
        xcb_test_fake_input(m_c, type, detail, XCB_CURRENT_TIME, m_root, int16_t(x), int16_t(y), 0);
    }

    xcb_keycode_t KeyCode(uint32_t keysym)
    {
        const xcb_setup_t* setup = xcb_get_setup(m_c);
        const int count = setup->max_keycode - setup->min_keycode + 1;
        xcb_get_keyboard_mapping_reply_t* map = xcb_get_keyboard_mapping_reply(
            m_c, xcb_get_keyboard_mapping(m_c, setup->min_keycode, uint8_t(count)), nullptr);
        xcb_keycode_t found = 0;
        if (map) {
            const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(map);
            for (int k = 0; k < count && !found; ++k) {
                for (int j = 0; j < map->keysyms_per_keycode; ++j) {
                    if (syms[k * map->keysyms_per_keycode + j] == keysym)
                        found = xcb_keycode_t(setup->min_keycode + k);
                }
            }
        }
        std::free(map);
        if (!found)
            Die("no key for keysym " + std::to_string(keysym));
        return found;
    }

    pid_t m_pid = 0;
    std::string m_name;
    xcb_connection_t* m_c = nullptr;
    xcb_window_t m_root = 0;
};

constexpr uint32_t kDown = 0xff54, kRight = 0xff53, kReturn = 0xff0d;

// Where the tab of page lies in the window's dashboard: measured on a tab widget of the same
// style, font and pages, as the window lays it out.
int TabCentre(int page)
{
    QTabWidget tabs;
    tabs.setDocumentMode(true);
    tabs.resize(668, 385);
    tabs.addTab(new QWidget, QStringLiteral("Wejścia i wyjścia"));
    tabs.addTab(new QWidget, QStringLiteral("Pomiary"));
    tabs.show();
    return tabs.tabBar()->tabRect(std::clamp(page, 0, 1)).center().x();
}

struct Turn
{
    double perPoll = 0;
    double rawPerPoll = 0;
    double xPerPoll = 0;
    int polls = 0;
    int rawPolls = 0;
    std::map<std::string, double> threads;
};

struct Setup
{
    std::string tools;
    std::string app;
    std::string boardSim;
    int seconds = 30;
    int page = 0;
    int tabX = 0;
    std::string attach;
    std::string prefix;
};

Turn Measure(const Setup& setup, VirtualDisplay& display, bool frozen)
{
    char dirTemplate[] = "/tmp/bench_poll_cpu.XXXXXX";
    const std::string dir = mkdtemp(dirTemplate);
    Board board = StartBoard(setup.boardSim, frozen, dir + "/kivotec.log");
    Board rawBoard = StartBoard(setup.boardSim, frozen, dir + "/raw.log");
    const std::string work = dir + "/work";
    pid_t demo = Spawn(
        { std::string(KIVOTEC_SOURCE_DIR "/scripts/make-demo-folder.sh"), work, board.path },
        nullptr);
    int status = 0;
    waitpid(demo, &status, 0);
    g_children.pop_back();
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        Die("make-demo-folder.sh failed");

    // Measured from its first poll on, so it settles while the program starts.
    pid_t raw = fork();
    if (raw == 0)
        RawPoller(rawBoard.path, 16);
    g_children.push_back(raw);

    const int before = display.Shown();
    int out;
    const std::vector<std::string> command = setup.prefix.empty()
        ? std::vector<std::string> { setup.app }
        : std::vector<std::string> { "/bin/sh", "-c", "exec " + setup.prefix + " " + setup.app };
    pid_t app = Spawn(command, &out, work,
        { "DISPLAY=" + display.Name(), "QT_QPA_PLATFORM=xcb", "KIVOTEC_NO_KEYRING=1",
            "KIVOTEC_REPORT_STARTUP=1", "KIVOTEC_HOME=" + work });
    const std::string shown = ReadLine(out, 60s);
    int w = 0, h = 0, x = 0, y = 0;
    const size_t at = shown.find("geometry=");
    if (at == std::string::npos
        || std::sscanf(shown.c_str() + at, "geometry=%dx%d+%d+%d", &w, &h, &x, &y) != 4)
        Die("the window did not show");
    if (!display.WaitShown(before + 1))
        Die("the window is not on the screen");
    Sleep(500ms);

    // Połączenie > Połącz > Port szeregowy.
    display.Click(x + 20, y + 10);
    if (!display.WaitShown(before + 2))
        Die("the menu did not open");
    display.Key(kDown);
    display.Key(kRight);
    if (!display.WaitShown(before + 3))
        Die("the submenu did not open");
    display.Key(kReturn);
    if (!display.WaitShown(before + 1))
        Die("the menus did not close");
    if (setup.page > 0) {
        // Below the menu bar, in the middle of the tab.
        display.Click(x + setup.tabX, y + 32);
    }
    display.Move(1020, 760);
    // The first polls build what a page shows first, and the first batch of history makes its
    // file: measured after them, a poll after the file is there (a build that records nothing is
    // measured after 20 s more).
    const auto settle = std::chrono::steady_clock::now() + 30s;
    while (Polls(board) < 10) {
        if (std::chrono::steady_clock::now() > settle)
            Die("the program does not poll its board");
        Sleep(20ms);
    }
    const auto recording = std::chrono::steady_clock::now() + 20s;
    struct stat made;
    while (::stat((work + "/history.sqlite").c_str(), &made) != 0) {
        if (std::chrono::steady_clock::now() > recording) {
            std::printf("          (no history.sqlite made)\n");
            break;
        }
        Sleep(20ms);
    }
    const int madeAt = Polls(board);
    while (Polls(board) <= madeAt)
        Sleep(20ms);

    pid_t attached = 0;
    if (!setup.attach.empty()) {
        std::string command = setup.attach;
        for (size_t at = command.find("{}"); at != std::string::npos; at = command.find("{}"))
            command.replace(at, 2, std::to_string(app));
        const std::string board = frozen ? "frozen" : "moving";
        for (size_t at = command.find("{board}"); at != std::string::npos;
             at = command.find("{board}"))
            command.replace(at, 7, board);
        attached = Spawn({ "/bin/sh", "-c", "exec " + command }, nullptr);
        Sleep(1s);
    }
    const Sample start = MidPoll(board, app, display.Pid());
    const Sample rawStart = MidPoll(rawBoard, raw, 0);
    Sleep(std::chrono::seconds(setup.seconds));
    const Sample end = MidPoll(board, app, display.Pid());
    const Sample rawEnd = MidPoll(rawBoard, raw, 0);
    if (attached > 0) {
        kill(attached, SIGINT);
        waitpid(attached, nullptr, 0);
        g_children.erase(
            std::remove(g_children.begin(), g_children.end(), attached), g_children.end());
    }

    Turn t;
    t.polls = end.polls - start.polls;
    t.rawPolls = rawEnd.polls - rawStart.polls;
    if (t.polls <= 0 || t.rawPolls <= 0)
        Die("a poller stopped");
    const std::map<std::string, long long> spent = Spent(start.cpu, end.cpu);
    t.perPoll = double(Total(spent)) / 1e6 / t.polls;
    t.rawPerPoll = double(Total(Spent(rawStart.cpu, rawEnd.cpu))) / 1e6 / t.rawPolls;
    t.xPerPoll = double(Total(Spent(start.xserver, end.xserver))) / 1e6 / t.polls;
    for (const auto& [name, ns] : spent)
        t.threads[name] = double(ns) / 1e6 / t.polls;

    Stop(app);
    close(out);
    Stop(raw);
    Stop(board.pid);
    Stop(rawBoard.pid);
    display.WaitShown(before);
    std::system(("rm -rf '" + dir + "'").c_str());
    return t;
}

}

int main(int argc, char* argv[])
{
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    std::vector<std::string> args;
    Setup setup;
    std::string attach;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--attach") == 0 && i + 1 < argc)
            attach = argv[++i];
        else if (std::strcmp(argv[i], "--prefix") == 0 && i + 1 < argc)
            setup.prefix = argv[++i];
        else
            args.push_back(argv[i]);
    }
    setup.seconds = args.size() > 0 ? std::max(5, std::atoi(args[0].c_str())) : 30;
    const int turns = args.size() > 1 ? std::max(1, std::atoi(args[1].c_str())) : 3;
    setup.page = args.size() > 2 ? std::max(0, std::atoi(args[2].c_str())) : 0;
    setup.attach = attach;
    char* self = realpath(argv[0], nullptr);
    if (!self)
        Die("cannot find myself");
    setup.tools = std::string(self).substr(0, std::string(self).rfind('/') + 1);
    std::free(self);
    // KIVOTEC_APP measures another build of the program against the same baseline.
    const char* other = std::getenv("KIVOTEC_APP");
    setup.app = other && *other ? std::string(other) : setup.tools + "../app/kivotec";
    setup.boardSim = setup.tools + "board-sim/board-sim";
    if (access(setup.app.c_str(), X_OK) != 0)
        Die(setup.app + " is missing");
    {
        // Only to lay out a tab bar as the window does; it shows nothing anywhere.
        qputenv("QT_QPA_PLATFORM", "offscreen");
        QApplication app(argc, argv);
        QApplication::setStyle(new AppStyle);
        setup.tabX = TabCentre(setup.page);
    }
    VirtualDisplay display("/usr/bin/Xvfb");

    std::printf("%d s a stretch, demo dashboard, page %d shown, on Xvfb %s\n", setup.seconds,
        setup.page, display.Name().c_str());
    std::map<bool, std::vector<Turn>> results;
    // In turns, so a change in the machine's load falls on both boards alike.
    for (int i = 0; i < turns; ++i) {
        for (const bool frozen : { false, true }) {
            const Turn t = Measure(setup, display, frozen);
            results[frozen].push_back(t);
            std::printf("  %-6s: Kivotec %3d polls, %.3f ms a poll; raw poller %3d polls, %.3f ms "
                        "a poll; %.2f x; X server %.3f ms a poll\n",
                frozen ? "frozen" : "moving", t.polls, t.perPoll, t.rawPolls, t.rawPerPoll,
                t.perPoll / t.rawPerPoll, t.xPerPoll);
            std::string split;
            for (const auto& [name, ms] : t.threads)
                split += "  " + name + " " + std::to_string(ms).substr(0, 5);
            std::printf("          threads, ms a poll:%s\n", split.c_str());
            std::fflush(stdout);
        }
    }
    for (const bool frozen : { false, true }) {
        std::vector<double> ratio, mine, raw;
        for (const Turn& t : results[frozen]) {
            ratio.push_back(t.perPoll / t.rawPerPoll);
            mine.push_back(t.perPoll);
            raw.push_back(t.rawPerPoll);
        }
        std::printf("%s board: median %.2f x (%.2f-%.2f x), %.3f ms against %.3f ms a poll\n",
            frozen ? "frozen" : "moving", bench::Median(ratio),
            *std::min_element(ratio.begin(), ratio.end()),
            *std::max_element(ratio.begin(), ratio.end()), bench::Median(mine), bench::Median(raw));
    }
    return 0;
}
