// SPDX-License-Identifier: GPL-3.0-or-later
// A client-mode poll through two main windows and a real XMPP server (B -> server -> A ->
// board-sim -> A -> server -> B) against a serial poll of the same board-sim on A, taken in
// turns in one run: the median of each and what the XMPP path adds.
//   bench_remote_poll [rounds=300] [prosody|ejabberd]
#include "app/tform1.h"
#include "app/window_set.h"
#include "device/device_exchange.h"
#include "platform/client_socket.h"
#include "platform/com_port.h"
#include "platform/widgets/message_box.h"
#include "platform/widgets/tpanel.h"
#include "roster/tfrroster.h"
#include "tools/bench_support.h"
#include "xmpp/xmpp.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

int main(int argc, char* argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("KIVOTEC_NO_KEYRING", "1");
    QApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(1, atoi(argv[1])) : 300;
    const QString kind = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QStringLiteral("prosody");
    const QString script = QStringLiteral(KIVOTEC_SOURCE_DIR "/scripts/")
        + (kind == QLatin1String("ejabberd") ? QStringLiteral("ejabberd-server.sh")
                                             : QStringLiteral("xmpp-server.sh"));

    QTemporaryDir serverDir;
    QByteArray port, fingerprint;
    if (!bench::StartXmppServer(
            script, serverDir.path(), { QStringLiteral("tls") }, port, fingerprint))
        return bench::Fail("bench_remote_poll", "the XMPP server did not start");

    QProcess sim;
    sim.start(QCoreApplication::applicationDirPath() + QStringLiteral("/board-sim/board-sim"),
        { QStringLiteral("--frozen"), QStringLiteral("--exit-with-parent") });
    if (!sim.waitForStarted()
        || !bench::Wait(
            [&sim] { return sim.canReadLine(); }, 60000, QEventLoop::WaitForMoreEvents, 20))
        return bench::Fail("bench_remote_poll", "board-sim did not start");
    const QByteArray tty = sim.readLine().trimmed();

    QTemporaryDir work;
    QDir::setCurrent(work.path());
    auto settings = [&](const char* user) { bench::WriteXmppSettings(user, port, fingerprint); };
    bench::Write(QStringLiteral("configport.ini"), "[Serial]\r\nPort=" + tty + "\r\n");
    // Both subscription questions are approved.
    SetMessageBoxHook([](const MessageBoxRecord& box) {
        if (box.buttons == MbButtons::YesNoCancel)
            return MbAnswer::Yes;
        std::fprintf(stderr, "bench_remote_poll: box: %s\n", qPrintable(box.text));
        return MbAnswer::Ok;
    });

    settings("alice");
    WindowSet windowsA;
    XMPP& clientA = windowsA.client;
    TForm1& a = *windowsA.form;
    clientA.Password = QStringLiteral("alice-secret");
    settings("bob");
    WindowSet windowsB;
    XMPP& clientB = windowsB.client;
    TForm1& b = *windowsB.form;
    clientB.Password = QStringLiteral("bob-secret");

    a.SerialMode->trigger();
    if (!a.Serial->Connected())
        return bench::Fail("bench_remote_poll", "A could not open board-sim's terminal");
    emit a.PlServer->Click();
    // B's roster window opens once it is logged in, as the application's does; the agent is
    // named below instead of chosen there.
    QTimer rosterCloser;
    QObject::connect(&rosterCloser, &QTimer::timeout, [&windowsB] {
        if (windowsB.roster->isVisible())
            windowsB.roster->reject();
    });
    rosterCloser.start(20);
    b.XMPPMode->trigger();
    if (!bench::Wait([&] { return clientA.Authenticated && clientB.Authenticated; }, 60000,
            QEventLoop::WaitForMoreEvents, 20))
        return bench::Fail("bench_remote_poll", "no login");
    clientB.SendPresenceTo(QStringLiteral("subscribe"), QStringLiteral("alice@localhost"), {});
    if (!bench::Wait([&] { return clientA.InRoster(QStringLiteral("bob@localhost")); }, 60000,
            QEventLoop::WaitForMoreEvents, 20))
        return bench::Fail("bench_remote_poll", "A did not approve B");
    b.PlRemoteJID->SetCaption(clientA.Jid);
    b.Timer1->stop();

    FrameBuffer data {};
    auto serialPoll
        = [&] { return DeviceExchange(*a.Serial, a, QStringLiteral("at+state?"), data); };
    auto remotePoll = [&] {
        const uint8_t n = DeviceExchange(*b.Serial, b, QStringLiteral("at+state?"), data);
        b.Timer1->stop();
        return n;
    };
    // The first rounds warm up both paths (TLS session, the server's routes).
    for (int i = 0; i < 20; ++i) {
        if (!serialPoll() || !remotePoll())
            return bench::Fail("bench_remote_poll", "a warm-up poll went unanswered");
    }
    std::vector<double> serial, remote;
    int lost = 0;
    QElapsedTimer clock;
    for (int i = 0; i < rounds; ++i) {
        clock.start();
        lost += serialPoll() == 0;
        serial.push_back(clock.nsecsElapsed() / 1e6);
        clock.start();
        lost += remotePoll() == 0;
        remote.push_back(clock.nsecsElapsed() / 1e6);
        // Whatever else arrived (presences) is handled between polls, as between timer ticks.
        QCoreApplication::processEvents();
    }
    const double s = bench::Median(serial);
    const double r = bench::Median(remote);
    std::printf(
        "server %s, %d rounds in turns, %d polls unanswered\n", qPrintable(kind), rounds, lost);
    std::printf("serial poll on A (board-sim):          median %.3f ms\n", s);
    std::printf("client poll B -> A -> board-sim -> B:  median %.3f ms\n", r);
    std::printf("XMPP path adds %.3f ms (%.2f x the serial poll)\n", r - s, s > 0 ? r / s : 0);

    a.MnDisconnectClick();
    b.MnDisconnectClick();
    bench::Wait([&] { return !a.XMPPSocket->Active() && !b.XMPPSocket->Active(); }, 5000,
        QEventLoop::WaitForMoreEvents, 20);
    QProcess::execute(script, { QStringLiteral("stop"), serverDir.path() });
    sim.terminate();
    sim.waitForFinished(5000);
    return lost == 0 ? 0 : 1;
}
