// SPDX-License-Identifier: GPL-3.0-or-later
// Benchmark: the XMPP session's keepalive, against a Prosody of its own (no TLS, so the relays in
// front of it can count pings). First the time from a link that dies without a word to the
// reconnect attempt, for both front ends at once: the real main window in server mode (Qt's
// offscreen platform unless a display is named) and kivotec-serve, each behind a relay that
// stalls right after it has passed the server's bytes on, the worst moment. Then the CPU of three
// kivotec-serve idling side by side: with the keepalive as it ships, without it, and with a ping
// every second (what one ping costs).
// Usage: bench_keepalive [IDLE_SECONDS [TIMES]]   (default 300 s; TIMES as KIVOTEC_XMPP_TIMES,
// for the first part only, e.g. idle=5000,answer=2000 for a quick run)
#include "app/tform1.h"
#include "app/window_set.h"
#include "platform/widgets/tpanel.h"
#include "tools/bench_support.h"
#include "tools/tcp_relay.h"
#include "xmpp/password_scramble.h"
#include "xmpp/xmpp.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <chrono>
#include <cstdio>
#include <memory>
#include <optional>

#ifndef KIVOTEC_SOURCE_DIR
#error "KIVOTEC_SOURCE_DIR must name the source tree"
#endif

namespace {

using Clock = std::chrono::steady_clock;
const QByteArray kPing = "<ping xmlns='urn:xmpp:ping'/>";

double Seconds(Clock::duration d) { return bench::Ms(d) / 1000.0; }

// A working folder with a frozen board-sim for user on the server behind relay.
struct Folder
{
    QTemporaryDir dir;
    bench::Sim sim;

    bool Make(const QString& user, quint16 port)
    {
        const QString tools = QCoreApplication::applicationDirPath();
        if (!sim.Start(tools + QStringLiteral("/board-sim/board-sim"), { "--frozen" }))
            return false;
        return bench::Write(dir.filePath(QStringLiteral("configport.ini")),
                   "[Serial]\r\nPort=" + sim.path.toLocal8Bit() + "\r\n")
            && bench::Write(dir.filePath(QStringLiteral("Konfiguracja.ini")),
                "[XMPP]\r\nusername=" + user.toLatin1()
                    + "\r\nserver=localhost\r\nrequire_tls=0\r\nport=" + QByteArray::number(port)
                    + "\r\npassword="
                    + ScramblePassword(user + QStringLiteral("-secret")).toLatin1()
                    + "\r\nsave_password=1\r\n");
    }
};

// kivotec-serve on a folder, its log kept with the time each line came.
struct Service
{
    QProcess process;
    QByteArray log;
    std::optional<Clock::time_point> retryLogged;

    void Start(const QString& home, const QString& times)
    {
        QObject::connect(&process, &QProcess::readyReadStandardError, [this] {
            log += process.readAllStandardError();
            if (!retryLogged && log.contains("ponowne łączenie za"))
                retryLogged = Clock::now();
        });
        if (!times.isEmpty())
            process.setEnvironment(
                QProcess::systemEnvironment() << QStringLiteral("KIVOTEC_XMPP_TIMES=") + times);
        process.start(
            QCoreApplication::applicationDirPath() + QStringLiteral("/../serve/kivotec-serve"),
            { QStringLiteral("--home"), home });
    }
    bool LoggedIn() const { return log.contains("info: zalogowano jako"); }
    ~Service()
    {
        process.terminate();
        process.waitForFinished(5000);
    }
};

// One front end behind its relay: the stall right after the server's bytes reached it, when it
// was noticed, and when the next connection came.
struct Watch
{
    TcpRelay* relay = nullptr;
    bool armed = false;
    Clock::time_point stalled;
    std::optional<Clock::time_point> noticed;
    std::optional<Clock::time_point> attempt;

    void Arm(TcpRelay& r)
    {
        relay = &r;
        armed = true;
        QObject::connect(&r, &TcpRelay::ForwardedDown, &r, [this] {
            if (!armed)
                return;
            armed = false;
            stalled = Clock::now();
            relay->Stall();
        });
        QObject::connect(&r, &TcpRelay::Connection, &r, [this] {
            if (!armed && relay->Stalled() && !attempt)
                attempt = Clock::now();
        });
    }
    bool Done() const { return !armed && noticed && attempt; }
    void Print(const char* who, double boundSeconds) const
    {
        const double n = Seconds(*noticed - stalled);
        const double a = Seconds(*attempt - stalled);
        std::printf("  %-15s: noticed after %.1f s (%.2f x the %.0f s bound), reconnect attempt "
                    "after %.1f s\n",
            who, n, n / boundSeconds, boundSeconds, a);
    }
};

}

int main(int argc, char* argv[])
{
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("KIVOTEC_NO_KEYRING", "1");
    QApplication app(argc, argv);
    const int idleSeconds = argc > 1 ? std::max(10, atoi(argv[1])) : 300;
    const QString times = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QString();
    const char* const me = "bench_keepalive";

    QTemporaryDir serverDir;
    QByteArray port, fingerprint;
    if (!bench::StartXmppServer(QStringLiteral(KIVOTEC_SOURCE_DIR "/scripts/xmpp-server.sh"),
            serverDir.path(), { QStringLiteral("notls") }, port, fingerprint))
        return bench::Fail(me, "the XMPP server did not start");
    const quint16 xmppPort = quint16(port.toUInt());
    int result = 0;

    {
        // The window, alice, in server mode behind its relay.
        TcpRelay windowRelay(xmppPort);
        Folder windowFolder;
        if (!windowFolder.Make(QStringLiteral("alice"), windowRelay.Port()))
            return bench::Fail(me, "board-sim did not start");
        const QString home = QDir::currentPath();
        QDir::setCurrent(windowFolder.dir.path());
        WindowSet windows;
        XMPP& client = windows.client;
        TForm1& form = *windows.form;
        XmppSession& session = *form.XMPPSession;
        ApplySessionTimes(times, session);
        const double bound = (session.KeepaliveIdleMs + session.KeepaliveAnswerMs) / 1000.0;
        client.Password = QStringLiteral("alice-secret");
        form.show();
        form.SerialModeClick();
        form.PlServerClick();

        // kivotec-serve, carol, behind its own.
        TcpRelay serveRelay(xmppPort);
        Folder serveFolder;
        if (!serveFolder.Make(QStringLiteral("carol"), serveRelay.Port()))
            return bench::Fail(me, "board-sim did not start");
        Service serve;
        serve.Start(serveFolder.dir.path(), times);
        if (!bench::Wait([&] { return form.Timer2->isActive() && serve.LoggedIn(); }, 60000))
            return bench::Fail(me, "the window or kivotec-serve did not log in");

        Watch window;
        Watch service;
        QObject::connect(&session, &XmppSession::ConnectionLost, &form, [&] {
            if (!window.noticed)
                window.noticed = Clock::now();
        });
        window.Arm(windowRelay);
        // The service reads nothing while idle: armed once its first keepalive ping has gone
        // up, it stalls right after the answer has come down.
        QElapsedTimer started;
        started.start();
        bool serviceArmed = false;
        const int limit = int(bound * 1000) * 3 + 120000;
        bench::Wait(
            [&] {
                if (!serviceArmed && serveRelay.FromClients().count(kPing) >= 2) {
                    serviceArmed = true;
                    service.Arm(serveRelay);
                }
                if (serviceArmed && service.stalled.time_since_epoch().count() && serve.retryLogged
                    && !service.noticed)
                    service.noticed = serve.retryLogged;
                return window.Done() && service.Done();
            },
            limit);
        std::printf("A link that dies without a word, stalled right after a read (keepalive: "
                    "ping after %.0f s with nothing read, %.0f s for the answer)\n",
            session.KeepaliveIdleMs / 1000.0, session.KeepaliveAnswerMs / 1000.0);
        if (!window.Done() || !service.Done()) {
            std::fprintf(stderr, "%s: not both noticed within %.0f s (%.0f s spent)\n", me,
                limit / 1000.0, started.elapsed() / 1000.0);
            return 1;
        }
        window.Print("window", bound);
        service.Print("kivotec-serve", bound);
        form.MnDisconnectClick();
        QDir::setCurrent(home);
    }

    {
        // Three services idling side by side, each behind a relay that counts its pings.
        struct Idle
        {
            Idle(const char* w, const QString& u, const QString& t)
                : what(w)
                , user(u)
                , times(t)
            {
            }
            const char* what;
            QString user;
            QString times;
            std::unique_ptr<TcpRelay> relay;
            Folder folder;
            Service serve;
            double cpu = 0;
            qsizetype pings = 0;
        };
        Idle idles[] = {
            { "keepalive as shipped", QStringLiteral("alice"), QString() },
            { "keepalive off", QStringLiteral("bob"), QStringLiteral("idle=0") },
            { "a ping every second", QStringLiteral("carol"),
                QStringLiteral("idle=1000,answer=1000") },
        };
        for (Idle& i : idles) {
            i.relay = std::make_unique<TcpRelay>(xmppPort);
            if (!i.folder.Make(i.user, i.relay->Port()))
                return bench::Fail(me, "board-sim did not start");
            i.serve.Start(i.folder.dir.path(), i.times);
        }
        if (!bench::Wait(
                [&] {
                    for (const Idle& i : idles)
                        if (!i.serve.LoggedIn())
                            return false;
                    return true;
                },
                60000))
            return bench::Fail(me, "kivotec-serve did not log in");
        // The login's own traffic settles first.
        bench::Wait([] { return false; }, 5000);
        for (Idle& i : idles) {
            i.cpu = bench::ChildCpuMs(i.serve.process.processId());
            i.pings = i.relay->FromClients().count(kPing);
        }
        bench::Wait([] { return false; }, idleSeconds * 1000);
        std::printf("%d s idle, connected, three kivotec-serve side by side\n", idleSeconds);
        for (Idle& i : idles) {
            i.cpu = bench::ChildCpuMs(i.serve.process.processId()) - i.cpu;
            i.pings = i.relay->FromClients().count(kPing) - i.pings;
            std::printf("  %-21s: %.2f ms CPU a minute, %lld pings\n", i.what,
                i.cpu * 60.0 / idleSeconds, static_cast<long long>(i.pings));
        }
        const double off = idles[1].cpu * 60.0 / idleSeconds;
        const double shipped = idles[0].cpu * 60.0 / idleSeconds;
        const double fast = idles[2].cpu * 60.0 / idleSeconds;
        const double perPing
            = idles[2].pings ? (idles[2].cpu - idles[1].cpu) / double(idles[2].pings) : 0;
        std::printf("  shipped against off    : %+.2f ms a minute (%.2f x)\n", shipped - off,
            off > 0 ? shipped / off : 0.0);
        std::printf("  one ping (every second against off): %.3f ms CPU; at one a minute %.3f ms "
                    "a minute (%.2f x off for every second)\n",
            perPing, perPing, off > 0 ? fast / off : 0.0);
        if (idles[0].pings == 0 || idles[1].pings != 0 || idles[2].pings == 0)
            result = 1;
    }
    QProcess::execute(QStringLiteral(KIVOTEC_SOURCE_DIR "/scripts/xmpp-server.sh"),
        { QStringLiteral("stop"), serverDir.path() });
    return result;
}
