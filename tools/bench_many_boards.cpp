// SPDX-License-Identifier: GPL-3.0-or-later
// Benchmark: many boards on one XMPP server. COUNT kivotec-serve, each with a board-sim of its own
// on its own pseudo-terminal (frozen values, the answer a byte a millisecond as a 9600-baud line
// sends it) and an account of its own, on one Prosody with TLS; one client asks every one of them
// for its state once a second. Beside it, in alternating turns, the same client asks COUNT
// slixmpp echo bots on the same Prosody, the baseline. Then the client's main window, offscreen,
// with "Przegląd płytek" open: watching all COUNT boards against watching one, in alternating
// turns.
// Usage: bench_many_boards [--unpaced] [COUNT [SECONDS [WINDOW_SECONDS]]]   (defaults 50, 120, 60)
// --unpaced: the board-sims send each answer in one piece, to weigh what the line's bytes cost.
#include "app/tform1.h"
#include "app/window_set.h"
#include "overview/tfroverview.h"
#include "platform/client_socket.h"
#include "server/xmpp_session.h"
#include "tools/bench_support.h"
#include "xmpp/agent_requests.h"
#include "xmpp/password_scramble.h"
#include "xmpp/xmpp.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <vector>

#ifndef KIVOTEC_SOURCE_DIR
#error "KIVOTEC_SOURCE_DIR must name the source tree"
#endif

namespace {

using Clock = std::chrono::steady_clock;

// The shares of SECONDS given to each side in turn, so that a change in the machine's load
// (other work on it) falls on both.
constexpr int kTurns = 4;

QString Account(char kind, int i)
{
    return QStringLiteral("%1%2").arg(kind).arg(i, 3, 10, QLatin1Char('0'));
}

struct Stats
{
    int sent = 0;
    int answered = 0;
    // Still waiting when its next second came: not asked again that second.
    int skipped = 0;
    std::vector<double> latencies;

    void Add(const Stats& s)
    {
        sent += s.sent;
        answered += s.answered;
        skipped += s.skipped;
        latencies.insert(latencies.end(), s.latencies.begin(), s.latencies.end());
    }
    double Percentile(double p) const
    {
        if (latencies.empty())
            return -1;
        std::vector<double> v = latencies;
        std::sort(v.begin(), v.end());
        return v[std::min(v.size() - 1, size_t(p * double(v.size())))];
    }
    double Max() const
    {
        return latencies.empty() ? -1 : *std::max_element(latencies.begin(), latencies.end());
    }
};

// The client: the session both front ends use, and the requests the overview sends.
class Poller
{
public:
    Poller(const QByteArray& port, const QByteArray& fingerprint, const QString& user)
        : m_session(m_client)
        , m_requests(m_client)
    {
        m_client.UserName = user;
        m_client.Password = user + QStringLiteral("-secret");
        m_client.TrustedCert = QString::fromLatin1(fingerprint);
        m_client.ClientName = QStringLiteral("Moxtrel");
        m_client.ClientVersion = QStringLiteral("1.1");
        m_session.Socket().SetHost(QStringLiteral("localhost"));
        m_session.Socket().SetPort(quint16(port.toUInt()));
        m_session.ResourceFor = [] { return QStringLiteral("Klient/bench"); };
        QObject::connect(&m_session, &XmppSession::PresenceReceived, [this](const TPL& p) {
            if (p.type == QLatin1String("subscribe"))
                m_client.SendPresenceTo(QStringLiteral("subscribed"), BareJid(p.from), QString());
        });
    }

    bool LogIn()
    {
        m_session.Start();
        return bench::WaitIdle([this] { return m_session.IsLoggedIn(); }, 60000);
    }
    void LogOut()
    {
        m_session.Close();
        bench::WaitIdle([this] { return !m_session.Active(); }, 10000);
    }

    // Into the group "Bots", as the roster window's "Dodaj" puts them, and asked to see them.
    bool Befriend(const QStringList& bare)
    {
        const QString own = m_client.UserName + QStringLiteral("@localhost");
        for (const QString& jid : bare) {
            m_client.SendQuery(own, QStringLiteral("jabber:iq:roster"), QStringLiteral("set"),
                QStringLiteral("<item jid='") + jid
                    + QStringLiteral("'><group>Bots</group></item>"));
            m_client.SendPresenceTo(QStringLiteral("subscribe"), jid, QString());
        }
        const auto approved = [&] {
            int n = 0;
            for (const QString& jid : bare) {
                const QString s = m_client.Roster.value(jid).subscription;
                n += s == QLatin1String("to") || s == QLatin1String("both");
            }
            return n;
        };
        if (bench::WaitIdle([&] { return approved() == bare.size(); }, 300000))
            return true;
        std::fprintf(stderr, "%d of %d approved the client\n", approved(), int(bare.size()));
        return false;
    }

    // Each target asked once a second, their seconds spread evenly, for msecs.
    Stats Run(const QStringList& targets, int msecs)
    {
        // An answer is told from the event loop after its request has ended: it may come after
        // the last one waited for here.
        auto told = std::make_shared<Stats>();
        Stats& stats = *told;
        const Clock::time_point start = Clock::now();
        const Clock::time_point end = start + std::chrono::milliseconds(msecs);
        std::vector<Clock::time_point> due(size_t(targets.size()));
        for (int i = 0; i < targets.size(); ++i)
            due[size_t(i)]
                = start + std::chrono::microseconds(qint64(i) * 1000000 / targets.size());
        QTimer tick;
        tick.setTimerType(Qt::PreciseTimer);
        QObject::connect(&tick, &QTimer::timeout, [&] {
            const Clock::time_point now = Clock::now();
            for (int i = 0; i < targets.size(); ++i) {
                Clock::time_point& next = due[size_t(i)];
                if (next > now || next >= end)
                    continue;
                next += std::chrono::seconds(1);
                const Clock::time_point sent = Clock::now();
                const bool asked = m_requests.Send(targets[i], QStringLiteral("at+state?"),
                    [told, sent](bool answered, const QString&) {
                        if (!answered)
                            return;
                        ++told->answered;
                        told->latencies.push_back(bench::Ms(Clock::now() - sent));
                    });
                if (asked)
                    ++stats.sent;
                else
                    ++stats.skipped;
            }
        });
        tick.start(10);
        // And the answers to the last of them.
        bench::WaitIdle([&] { return Clock::now() >= end && m_requests.InFlight() == 0; },
            msecs + XMPP::AgentWaitMs + 5000);
        tick.stop();
        QCoreApplication::processEvents();
        return stats;
    }

    XMPP& Client() { return m_client; }

private:
    XMPP m_client;
    XmppSession m_session;
    AgentRequests m_requests;
};

// A served board: its simulated board, its working folder and the server.
struct Board
{
    bench::Sim sim;
    QProcess serve;
    QByteArray log;
    QString jid;
};

// The dashboard the user of the window has built for one board: the demo's gauges and outputs.
QByteArray BoardCards(const QString& set)
{
    const QByteArray s = set.toUtf8();
    return "[" + s + "]\r\nCNT=1\r\n[" + s
        + "/page0]\r\nname=Pomiary\r\nGbxCnt=2\r\n"
          "GbxAddr0=1\r\nGbxType0=1\r\nGbxAddr1=2\r\nGbxType1=2\r\n";
}

QByteArray BoardPanels(const QString& set)
{
    const QByteArray s = set.toUtf8();
    return "[" + s
        + "/page0_Gbx0]\r\nCNT=8\r\npage0_Gbx0_OUT0_name=Pompa\r\n"
          "page0_Gbx0_OUT1_name=Grzałka\r\n["
        + s
        + "/page0_Gbx1]\r\nCNT=6\r\n"
          "page0_Gbx1_GAUGE0_name=Temperatura\r\npage0_Gbx1_GAUGE0_unit=°C\r\n"
          "page0_Gbx1_GAUGE0_div=10\r\npage0_Gbx1_GAUGE1_name=Wilgotność\r\n"
          "page0_Gbx1_GAUGE1_unit=%\r\npage0_Gbx1_GAUGE1_div=10\r\n"
          "page0_Gbx1_GAUGE2_name=Ciśnienie\r\npage0_Gbx1_GAUGE2_unit=hPa\r\n"
          "page0_Gbx1_GAUGE3_name=Poziom\r\npage0_Gbx1_GAUGE3_unit=cm\r\n"
          "page0_Gbx1_GAUGE3_warn_val=80\r\npage0_Gbx1_GAUGE3_warn_enb=1\r\n"
          "page0_Gbx1_GAUGE4_name=Kocioł\r\npage0_Gbx1_GAUGE4_unit=°C\r\n"
          "page0_Gbx1_GAUGE4_div=10\r\npage0_Gbx1_GAUGE4_alarm_val=95\r\n"
          "page0_Gbx1_GAUGE4_alarm_enb=1\r\npage0_Gbx1_GAUGE5_name=Piwnica\r\n";
}

// The window logged in as user with the overview open until every one of its boards has answered,
// then msecs more: this process's CPU time in those msecs, and the boards' answers in them.
struct Watched
{
    double cpuMs = 0;
    int frames = 0;
    int boards = 0;
    bool ok = false;
};

Watched WatchWindow(
    const QByteArray& port, const QByteArray& fingerprint, const QString& user, int msecs)
{
    Watched w;
    bench::Write(QStringLiteral("Konfiguracja.ini"),
        "[XMPP]\r\nusername=" + user.toLatin1() + "\r\nserver=localhost\r\nport=" + port
            + "\r\ntrusted_cert=" + fingerprint + "\r\n");
    WindowSet windows;
    TForm1* form = windows.form.get();
    windows.client.Password = user + QStringLiteral("-secret");
    form->show();
    form->XMPPMode->trigger();
    form->MnOverview->trigger();
    TFrOverview* overview = form->FrOverview;
    if (!overview)
        return w;
    QMap<QString, QDateTime> last;
    int frames = 0;
    QObject::connect(overview->Watch, &BoardWatch::BoardChanged, [&](const QString& jid) {
        const TBoard* b = overview->Watch->Find(jid);
        if (b && b->lastFrame.isValid() && b->lastFrame != last.value(jid)) {
            last[jid] = b->lastFrame;
            ++frames;
        }
    });
    const auto allAnswered = [&] {
        const std::vector<TBoard>& boards = overview->Watch->Boards();
        return !boards.empty() && std::all_of(boards.begin(), boards.end(), [](const TBoard& b) {
            return b.lastFrame.isValid();
        });
    };
    if (!bench::WaitIdle(allAnswered, 120000))
        return w;
    w.boards = int(overview->Watch->Boards().size());
    const int before = frames;
    const double cpu = bench::CpuMs();
    QElapsedTimer t;
    t.start();
    bench::WaitIdle([&] { return t.elapsed() >= msecs; }, msecs + 1000, 100);
    w.cpuMs = bench::CpuMs() - cpu;
    w.frames = frames - before;
    w.ok = true;
    form->MnDisconnect->trigger();
    bench::WaitIdle([&] { return !form->XMPPMode->isChecked(); }, 10000);
    form->close();
    return w;
}

double SumCpuMs(const std::vector<std::unique_ptr<Board>>& boards)
{
    double ms = 0;
    for (const auto& b : boards)
        ms += bench::ChildCpuMs(b->serve.processId(), 0);
    return ms;
}

void PrintStats(const char* what, const Stats& s)
{
    std::printf("%s: answered %d of %d sent (%d not sent: the one before still waited), latency "
                "p50 %.2f ms, p99 %.2f ms, max %.2f ms\n",
        what, s.answered, s.sent, s.skipped, s.Percentile(0.5), s.Percentile(0.99), s.Max());
}

}

int main(int argc, char* argv[])
{
    bench::WindowsWithoutDisplay();
    qputenv("KIVOTEC_NO_KEYRING", "1");
    QApplication app(argc, argv);
    QStringList args = QCoreApplication::arguments().mid(1);
    const bool paced = !args.removeAll(QStringLiteral("--unpaced"));
    const int count = args.size() > 0 ? std::clamp(args[0].toInt(), 1, 999) : 50;
    const int seconds = args.size() > 1 ? std::max(kTurns, args[1].toInt()) : 120;
    const int windowSeconds = args.size() > 2 ? std::max(2, args[2].toInt()) : 60;
    QStringList simArgs { QStringLiteral("--frozen") };
    // 16 bytes a frame, a millisecond each: what 9600 baud carries.
    if (paced)
        simArgs << QStringLiteral("--pieces") << QStringLiteral("16") << QStringLiteral("--gap")
                << QStringLiteral("1");
    const QString tools = QCoreApplication::applicationDirPath();
    const QString source = QStringLiteral(KIVOTEC_SOURCE_DIR);
    const QString serverScript = source + QStringLiteral("/scripts/xmpp-server.sh");

    QTemporaryDir dir;
    QDir(dir.path()).mkdir(QStringLiteral("xmpp"));
    QDir::setCurrent(dir.path());
    const QString xmppDir = dir.filePath(QStringLiteral("xmpp"));
    QByteArray port, fingerprint;
    if (!bench::StartXmppServer(
            serverScript, xmppDir, { QStringLiteral("tls") }, port, fingerprint))
        return bench::Fail("bench_many_boards", "the XMPP server did not start");
    QStringList accounts { QStringLiteral("watch"), QStringLiteral("watch1") };
    for (int i = 1; i <= count; ++i)
        accounts << Account('b', i) << Account('e', i);
    if (QProcess::execute(
            serverScript, QStringList { QStringLiteral("register"), xmppDir } + accounts)
        != 0)
        return bench::Fail("bench_many_boards", "the accounts could not be registered");
    QFile pidFile(QDir(xmppDir).filePath(QStringLiteral("server.pid")));
    const qint64 prosody
        = pidFile.open(QIODevice::ReadOnly) ? pidFile.readAll().trimmed().toLongLong() : 0;

    std::vector<std::unique_ptr<Board>> boards;
    for (int i = 1; i <= count; ++i) {
        auto board = std::make_unique<Board>();
        if (!board->sim.Start(tools + QStringLiteral("/board-sim/board-sim"), simArgs))
            return bench::Fail("bench_many_boards", "a board-sim did not start");
        const QString home = dir.filePath(Account('b', i));
        QDir().mkpath(home);
        bench::Write(home + QStringLiteral("/configport.ini"),
            "[Serial]\r\nPort=" + board->sim.path.toLocal8Bit() + "\r\n");
        bench::Write(home + QStringLiteral("/Konfiguracja.ini"),
            "[XMPP]\r\nusername=" + Account('b', i).toLatin1() + "\r\nserver=localhost\r\nport="
                + port + "\r\ntrusted_cert=" + fingerprint + "\r\npassword="
                + ScramblePassword(Account('b', i) + QStringLiteral("-secret")).toLatin1()
                + "\r\nsave_password=1\r\n[Access]\r\nwatch@localhost=view\r\n"
                  "watch1@localhost=view\r\n");
        Board* b = board.get();
        QObject::connect(&b->serve, &QProcess::readyReadStandardError,
            [b] { b->log += b->serve.readAllStandardError(); });
        b->serve.start(
            tools + QStringLiteral("/../serve/kivotec-serve"), { QStringLiteral("--home"), home });
        boards.push_back(std::move(board));
    }
    const QRegularExpression loggedIn(QStringLiteral("info: zalogowano jako (\\S+)\\n"));
    QElapsedTimer started;
    started.start();
    if (!bench::WaitIdle(
            [&] {
                for (const auto& b : boards) {
                    if (b->jid.isEmpty())
                        b->jid = loggedIn.match(QString::fromUtf8(b->log)).captured(1);
                    if (b->jid.isEmpty())
                        return false;
                }
                return true;
            },
            300000))
        return bench::Fail("bench_many_boards", "not every kivotec-serve logged in");
    std::printf("%d kivotec-serve logged in within %.1f s\n", count, started.elapsed() / 1000.0);

    QProcess echo;
    echo.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    echo.start(QStringLiteral("/usr/bin/python3"),
        { source + QStringLiteral("/tools/bench_echo_bots.py"), QString::fromLatin1(port),
            QStringLiteral("e"), QString::number(count) });
    if (bench::ReadLine(echo, "{\"event\": \"ready\"", 300000).isNull())
        return bench::Fail("bench_many_boards", "the echo bots did not log in");

    QStringList served, echoes, bare;
    for (int i = 1; i <= count; ++i) {
        served << boards[size_t(i - 1)]->jid;
        echoes << Account('e', i) + QStringLiteral("@localhost/echo");
        bare << Account('b', i) + QStringLiteral("@localhost");
    }
    {
        // The window's account with one board, and the poller's with all of them.
        Poller one(port, fingerprint, QStringLiteral("watch1"));
        if (!one.LogIn() || !one.Befriend({ bare.first() }))
            return bench::Fail("bench_many_boards", "watch1 could not befriend its board");
        one.LogOut();
    }
    Poller poller(port, fingerprint, QStringLiteral("watch"));
    if (!poller.LogIn() || !poller.Befriend(bare))
        return bench::Fail("bench_many_boards", "the client could not befriend the boards");

    // What grows to its working size at the first requests is no cost of the run.
    poller.Run(served, 3000);
    poller.Run(echoes, 3000);

    Stats serveStats, echoStats;
    double serveCpu = 0, echoCpu = 0, prosodyServing = 0, prosodyEchoing = 0;
    double clientServing = 0, clientEchoing = 0;
    const int turnMs = seconds * 1000 / kTurns;
    for (int turn = 0; turn < kTurns; ++turn) {
        double s = SumCpuMs(boards), p = bench::ChildCpuMs(prosody, 0), c = bench::CpuMs();
        serveStats.Add(poller.Run(served, turnMs));
        serveCpu += SumCpuMs(boards) - s;
        prosodyServing += bench::ChildCpuMs(prosody, 0) - p;
        clientServing += bench::CpuMs() - c;
        const double e = bench::ChildCpuMs(echo.processId(), 0);
        p = bench::ChildCpuMs(prosody, 0);
        c = bench::CpuMs();
        echoStats.Add(poller.Run(echoes, turnMs));
        echoCpu += bench::ChildCpuMs(echo.processId(), 0) - e;
        prosodyEchoing += bench::ChildCpuMs(prosody, 0) - p;
        clientEchoing += bench::CpuMs() - c;
    }
    std::vector<double> rss, pss;
    for (const auto& b : boards) {
        rss.push_back(double(bench::RssKiB(b->serve.processId())));
        pss.push_back(double(bench::PssKiB(b->serve.processId())));
    }
    std::sort(rss.begin(), rss.end());
    std::sort(pss.begin(), pss.end());
    poller.LogOut();

    // The window's dashboards for every board, as its user would have built them.
    QByteArray cards, panels;
    for (const QString& jid : served) {
        cards += BoardCards(jid);
        panels += BoardPanels(jid);
    }
    bench::Write(QStringLiteral("Cards.ini"), cards);
    bench::Write(QStringLiteral("Panels.ini"), panels);
    Watched watchingOne, watchingAll;
    for (int turn = 0; turn < 2; ++turn) {
        const Watched one
            = WatchWindow(port, fingerprint, QStringLiteral("watch1"), windowSeconds * 500);
        const Watched all
            = WatchWindow(port, fingerprint, QStringLiteral("watch"), windowSeconds * 500);
        if (!one.ok || !all.ok)
            return bench::Fail("bench_many_boards", "the overview did not hear from every board");
        watchingOne.cpuMs += one.cpuMs;
        watchingOne.frames += one.frames;
        watchingOne.boards = one.boards;
        watchingAll.cpuMs += all.cpuMs;
        watchingAll.frames += all.frames;
        watchingAll.boards = all.boards;
    }

    const double served_s = seconds;
    std::printf("%d boards, each asked once a second for %d s in %d turns, Prosody with TLS, "
                "board-sim answering %s\n",
        count, seconds, kTurns, paced ? "a byte a millisecond" : "in one piece");
    PrintStats("kivotec-serve", serveStats);
    PrintStats("slixmpp echo bots", echoStats);
    std::printf("CPU per answered request: kivotec-serve %.3f ms, echo bot %.3f ms (%.2f x); "
                "Prosody %.3f ms serving, %.3f ms echoing; the client %.3f ms and %.3f ms\n",
        serveCpu / serveStats.answered, echoCpu / echoStats.answered,
        (serveCpu / serveStats.answered) / (echoCpu / echoStats.answered),
        prosodyServing / serveStats.answered, prosodyEchoing / echoStats.answered,
        clientServing / serveStats.answered, clientEchoing / echoStats.answered);
    std::printf(
        "Prosody's share of one core: %.1f %% serving, %.1f %% echoing; all %d kivotec-serve "
        "together %.1f %%, the echo bots' process %.1f %%\n",
        prosodyServing / (served_s * 10.0), prosodyEchoing / (served_s * 10.0), count,
        serveCpu / (served_s * 10.0), echoCpu / (served_s * 10.0));
    std::printf("kivotec-serve resident memory: median %.0f KiB, largest %.0f KiB (its share of "
                "the shared pages counted, PSS: median %.0f KiB); the echo bots' process %ld KiB "
                "for all %d\n",
        rss[rss.size() / 2], rss.back(), pss[pss.size() / 2], bench::RssKiB(echo.processId()),
        count);
    const double perSecondOne = watchingOne.cpuMs / windowSeconds;
    const double perSecondAll = watchingAll.cpuMs / windowSeconds;
    std::printf(
        "the window with the overview open, %d s each in 2 turns: watching %d board %.2f ms "
        "CPU a second (%d answers), watching %d boards %.2f ms a second (%d answers): "
        "%.2f x, %.3f ms an answer more\n",
        windowSeconds, watchingOne.boards, perSecondOne, watchingOne.frames, watchingAll.boards,
        perSecondAll, watchingAll.frames, perSecondAll / perSecondOne,
        (watchingAll.cpuMs - watchingOne.cpuMs)
            / std::max(1, watchingAll.frames - watchingOne.frames));

    echo.closeWriteChannel();
    echo.waitForFinished(10000);
    for (const auto& b : boards)
        b->serve.terminate();
    for (const auto& b : boards)
        b->serve.waitForFinished(10000);
    boards.clear();
    QProcess::execute(serverScript, { QStringLiteral("stop"), xmppDir });
    return 0;
}
