// SPDX-License-Identifier: GPL-3.0-or-later
// Benchmark: a client window's click on the agent in the roster window to its full dashboard,
// fetched from kivotec-serve (the demo dashboard) through Prosody with TLS, against building the
// same set from the files, as serial mode builds its dashboard, in turns in the same run.
//   bench_agent_dashboard [rounds=30]
#include "app/tform1.h"
#include "app/window_set.h"
#include "dashboard/card.h"
#include "layout/agent_set.h"
#include "platform/client_socket.h"
#include "platform/widgets/message_box.h"
#include "platform/widgets/tpanel.h"
#include "roster/tfrroster.h"
#include "tools/bench_support.h"
#include "xmpp/password_scramble.h"
#include "xmpp/xmpp.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QProcess>
#include <QTabWidget>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

const char* const kProgram = "bench_agent_dashboard";

// The roster window's row of the agent, once it is listed.
int AgentRow(const TFrRoster& w, const QString& agent)
{
    for (int r = 0; r < int(w.Rows.size()); ++r) {
        if (w.Rows[size_t(r)].jid + u'/' + w.Rows[size_t(r)].resource == agent)
            return r;
    }
    return -1;
}

// Every gauge of the demo named as its file says: the dashboard is whole.
bool DemoShown(const TForm1& f)
{
    const auto* last = f.findChild<QLabel*>(QStringLiteral("page1_Gbx0_GAUGE5_NAME"));
    return f.PageControl2->count() == 2 && last && last->text() == QStringLiteral("Piwnica");
}

}

int main(int argc, char* argv[])
{
    bench::WindowsWithoutDisplay();
    qputenv("KIVOTEC_NO_KEYRING", "1");
    QApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(1, atoi(argv[1])) : 30;
    const QString tools = QCoreApplication::applicationDirPath();
    const QString source = QStringLiteral(KIVOTEC_SOURCE_DIR);

    QTemporaryDir serverDir;
    QByteArray port, fingerprint;
    if (!bench::StartXmppServer(source + QStringLiteral("/scripts/xmpp-server.sh"),
            serverDir.path(), { QStringLiteral("tls") }, port, fingerprint))
        return bench::Fail(kProgram, "the XMPP server did not start");

    // The serving PC: kivotec-serve on the demo dashboard of a frozen board-sim.
    QTemporaryDir home;
    const QString link = home.filePath(QStringLiteral("board"));
    bench::Sim sim;
    if (!sim.Start(tools + QStringLiteral("/board-sim/board-sim"),
            { QStringLiteral("--frozen"), QStringLiteral("--link"), link }))
        return bench::Fail(kProgram, "board-sim did not start");
    if (QProcess::execute(
            source + QStringLiteral("/scripts/make-demo-folder.sh"), { home.path(), link })
        != 0)
        return bench::Fail(kProgram, "the demo folder could not be made");
    bench::Write(home.filePath(QStringLiteral("Konfiguracja.ini")),
        "[XMPP]\r\nusername=alice\r\nserver=localhost\r\nport=" + port
            + "\r\ntrusted_cert=" + fingerprint
            + "\r\npassword=" + ScramblePassword(QStringLiteral("alice-secret")).toLatin1()
            + "\r\n[Access]\r\nbob@localhost=view\r\n");
    QProcess serve;
    QByteArray serveLog;
    QObject::connect(&serve, &QProcess::readyReadStandardError,
        [&] { serveLog += serve.readAllStandardError(); });
    serve.start(tools + QStringLiteral("/../serve/kivotec-serve"),
        { QStringLiteral("--home"), home.path() });
    if (!bench::Wait([&] { return serveLog.contains("info: zalogowano jako"); }, 60000))
        return bench::Fail(kProgram, "kivotec-serve did not log in");

    // The client, in a folder of its own.
    QTemporaryDir work;
    QDir::setCurrent(work.path());
    bench::WriteXmppSettings("bob", port, fingerprint);
    SetMessageBoxHook([](const MessageBoxRecord& box) {
        if (box.buttons != MbButtons::Ok)
            return MbAnswer::Yes;
        std::fprintf(stderr, "%s: box: %s\n", kProgram, qPrintable(box.text));
        return MbAnswer::Ok;
    });
    WindowSet windows;
    XMPP& client = windows.client;
    Card& card = windows.dashboard;
    TForm1& f = *windows.form;
    TFrRoster& roster = *windows.roster;
    client.Password = QStringLiteral("bob-secret");
    f.show();
    // The first roster window is closed without a choice; each round opens it by a click.
    QTimer closer;
    closer.callOnTimeout([&] {
        if (roster.isVisible())
            roster.reject();
    });
    closer.start(10);
    f.XMPPMode->trigger();
    if (!bench::Wait([&] { return client.Authenticated; }, 60000))
        return bench::Fail(kProgram, "the client did not log in");
    client.SendPresenceTo(QStringLiteral("subscribe"), QStringLiteral("alice@localhost"), {});
    QString agent;
    if (!bench::Wait(
            [&] {
                const TROSTER item = client.Roster.value(QStringLiteral("alice@localhost"));
                for (auto p = item.presence.cbegin(); p != item.presence.cend(); ++p) {
                    if (p.key().startsWith(QStringLiteral("Serwer/"))
                        && p->type != QLatin1String("unavailable"))
                        agent = QStringLiteral("alice@localhost/") + p.key();
                }
                return !agent.isEmpty() && !roster.isVisible();
            },
            60000))
        return bench::Fail(kProgram, "the agent did not come online for the client");
    closer.stop();
    const QString set = AgentStableSet(agent);

    // One click on the agent's row: the time until the dashboard is whole on the screen.
    QElapsedTimer clock;
    double clicked = 0;
    QTimer chooser;
    chooser.callOnTimeout([&] {
        const int row = roster.isVisible() ? AgentRow(roster, agent) : -1;
        if (row < 0)
            return;
        chooser.stop();
        roster.SelectedRow = row;
        clock.start();
        roster.LvRosterDblClick();
    });
    auto fetch = [&]() -> double {
        // The client has no dashboard for the agent: it is fetched.
        QFile::remove(QStringLiteral("Cards.ini"));
        QFile::remove(QStringLiteral("Panels.ini"));
        chooser.start(1);
        f.PlRemoteJIDClick();
        if (!DemoShown(f)) {
            std::fprintf(stderr, "%s: %d pages, \"%s\"\n", kProgram, f.PageControl2->count(),
                qPrintable(f.LbRemoteState->toolTip()));
            return -1;
        }
        QCoreApplication::processEvents();
        clicked = clock.nsecsElapsed() / 1e6;
        return clicked;
    };
    // The same set built from the files, as a serial board's dashboard is.
    auto build = [&]() -> double {
        card.Clear();
        QElapsedTimer t;
        t.start();
        card.Build(f.PageControl2, f.PgEditMenu, set);
        if (!DemoShown(f))
            return -1;
        QCoreApplication::processEvents();
        return t.nsecsElapsed() / 1e6;
    };
    // The first turns warm both up (the TLS session, the fonts, the files' cache).
    for (int i = 0; i < 3; ++i) {
        if (fetch() < 0 || build() < 0)
            return bench::Fail(kProgram, "the dashboard did not arrive whole");
    }
    std::vector<double> fetched, built;
    for (int i = 0; i < rounds; ++i) {
        const double a = fetch();
        const double b = build();
        if (a < 0 || b < 0)
            return bench::Fail(kProgram, "the dashboard did not arrive whole");
        fetched.push_back(a);
        built.push_back(b);
    }
    const double a = bench::Median(fetched);
    const double b = bench::Median(built);
    const double worst = *std::max_element(fetched.begin(), fetched.end());
    std::printf(
        "the demo dashboard, %d rounds in turns, kivotec-serve through Prosody (TLS)\n", rounds);
    std::printf(
        "click on the agent to its full dashboard, fetched:  median %.2f ms (slowest %.2f)\n", a,
        worst);
    std::printf("the same set built from the files (serial mode):    median %.2f ms\n", b);
    std::printf("fetched / built: %.2f x; the fetch adds %.2f ms (goal: under 500 ms)\n",
        b > 0 ? a / b : 0, a - b);

    f.MnDisconnectClick();
    bench::Wait([&] { return !f.XMPPSocket->Active(); }, 5000);
    serve.terminate();
    serve.waitForFinished(5000);
    QProcess::execute(source + QStringLiteral("/scripts/xmpp-server.sh"),
        { QStringLiteral("stop"), serverDir.path() });
    return 0;
}
