// SPDX-License-Identifier: GPL-3.0-or-later
// Benchmark: kivotec-serve answering one slixmpp contact's state requests through a Prosody of
// its own and a frozen board-sim, against the same contact pinging a slixmpp echo bot through
// the same Prosody, in turns. Then the server connected and left alone.
// Usage: bench_serve [REQUESTS [PACED [IDLE_SECONDS]]]   (defaults 10000, 10000 at 10 a second, 60)
#include "tools/bench_support.h"
#include "xmpp/password_scramble.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>
#include <cstdio>
#include <functional>

#ifndef KIVOTEC_SOURCE_DIR
#error "KIVOTEC_SOURCE_DIR must name the source tree"
#endif

namespace {

// The shares of the full-speed requests asked of each side in one turn.
constexpr int kTurns = 10;

// The next JSON line of the asking contact whose "event" is name.
QJsonObject Event(QProcess& p, const QString& name, int msecs)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < msecs) {
        while (p.canReadLine()) {
            const QJsonObject e = QJsonDocument::fromJson(p.readLine()).object();
            if (e[u"event"].toString() == name)
                return e;
        }
        if (!p.waitForReadyRead(1000) && p.state() == QProcess::NotRunning)
            break;
    }
    return {};
}

struct Run
{
    QList<double> rtts;
    int lost = 0;
};

bool Ask(QProcess& contact, const QString& to, int count, double rate, Run& into)
{
    contact.write(QStringLiteral("run %1 %2 %3\n").arg(to).arg(count).arg(rate).toUtf8());
    const QJsonObject e = Event(contact, QStringLiteral("done"), 3600 * 1000);
    if (e.isEmpty())
        return false;
    for (const QJsonValue& v : e[u"rtt_ms"].toArray())
        into.rtts.append(v.toDouble());
    into.lost += e[u"lost"].toInt();
    return true;
}

}

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const int requests = argc > 1 ? std::max(kTurns, atoi(argv[1])) : 10000;
    const int paced = argc > 2 ? std::max(1, atoi(argv[2])) : 10000;
    const int idleSeconds = argc > 3 ? std::max(1, atoi(argv[3])) : 60;
    const QString tools = QCoreApplication::applicationDirPath();
    const QString source = QStringLiteral(KIVOTEC_SOURCE_DIR);
    const QString contactScript = source + QStringLiteral("/tools/bench_serve_contact.py");

    QTemporaryDir dir;
    QDir(dir.path()).mkdir(QStringLiteral("xmpp"));

    QProcess sim;
    sim.start(tools + QStringLiteral("/board-sim/board-sim"),
        { QStringLiteral("--frozen"), QStringLiteral("--exit-with-parent") });
    const QString port = sim.waitForStarted() ? bench::ReadLine(sim, "/", 60000) : QString();
    if (port.isEmpty()) {
        std::fprintf(stderr, "board-sim did not start\n");
        return 1;
    }

    QProcess server;
    server.start(source + QStringLiteral("/scripts/xmpp-server.sh"),
        { QStringLiteral("start"), dir.filePath(QStringLiteral("xmpp")), QStringLiteral("tls") });
    const QString xmppPort = bench::ReadLine(server, "port=", 60000);
    QFile fingerprint(dir.filePath(QStringLiteral("xmpp/fingerprint")));
    if (xmppPort.isEmpty() || !fingerprint.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "the XMPP server did not start\n");
        return 1;
    }

    QFile configport(dir.filePath(QStringLiteral("configport.ini")));
    QFile config(dir.filePath(QStringLiteral("Konfiguracja.ini")));
    if (!configport.open(QIODevice::WriteOnly) || !config.open(QIODevice::WriteOnly))
        return 1;
    configport.write("[Serial]\r\nPort=/" + port.toLocal8Bit() + "\r\n");
    config.write("[XMPP]\r\nusername=alice\r\nserver=localhost\r\nport=" + xmppPort.toLatin1()
        + "\r\ntrusted_cert=" + fingerprint.readAll().trimmed()
        + "\r\npassword=" + ScramblePassword(QStringLiteral("alice-secret")).toLatin1()
        + "\r\n[Access]\r\nbob@localhost=control\r\n");
    configport.close();
    config.close();

    QProcess serve;
    QByteArray serveLog;
    QObject::connect(&serve, &QProcess::readyReadStandardError,
        [&] { serveLog += serve.readAllStandardError(); });
    serve.start(tools + QStringLiteral("/../serve/kivotec-serve"),
        { QStringLiteral("--home"), dir.path() });
    if (!bench::Wait([&] { return serveLog.contains("info: zalogowano jako"); }, 60000,
            QEventLoop::AllEvents, 50, 5)) {
        std::fprintf(stderr, "kivotec-serve did not log in:\n%s\n", serveLog.constData());
        return 1;
    }
    const qint64 pid = serve.processId();

    QProcess echo;
    echo.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    echo.start(
        QStringLiteral("/usr/bin/python3"), { contactScript, QStringLiteral("echo"), xmppPort });
    QProcess contact;
    contact.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    contact.start(
        QStringLiteral("/usr/bin/python3"), { contactScript, QStringLiteral("ask"), xmppPort });
    if (Event(echo, QStringLiteral("ready"), 60000).isEmpty()
        || Event(contact, QStringLiteral("ready"), 60000).isEmpty()) {
        std::fprintf(stderr, "the slixmpp clients did not log in\n");
        return 1;
    }
    contact.write("subscribe alice@localhost\nwait-online alice@localhost/Serwer/\n");
    const QString board = Event(contact, QStringLiteral("online"), 60000)[u"from"].toString();
    if (board.isEmpty()) {
        std::fprintf(stderr, "kivotec-serve did not come online for the contact:\n%s\n",
            serveLog.constData());
        return 1;
    }
    const QString bot = QStringLiteral("carol@localhost/echo");

    const long rssStart = bench::RssKiB(pid);
    // Buffers that grow to their working size at the first requests are not growth.
    Run warm;
    if (!Ask(contact, board, 200, 0, warm) || !Ask(contact, bot, 200, 0, warm))
        return 1;
    const long rssWarm = bench::RssKiB(pid);

    Run served, echoed;
    double serveCpu = 0;
    for (int turn = 0; turn < kTurns; ++turn) {
        const double before = bench::ChildCpuMs(pid, 0);
        if (!Ask(contact, board, requests / kTurns, 0, served))
            return 1;
        serveCpu += bench::ChildCpuMs(pid, 0) - before;
        if (!Ask(contact, bot, requests / kTurns, 0, echoed))
            return 1;
    }
    const long rssFull = bench::RssKiB(pid);

    Run slow;
    const double slowBefore = bench::ChildCpuMs(pid, 0);
    if (!Ask(contact, board, paced, 10, slow))
        return 1;
    const double slowCpu = bench::ChildCpuMs(pid, 0) - slowBefore;
    const long rssPaced = bench::RssKiB(pid);

    const double idleBefore = bench::ChildCpuMs(pid, 0);
    QThread::sleep(idleSeconds);
    const double idleCpu = bench::ChildCpuMs(pid, 0) - idleBefore;
    const long rssIdle = bench::RssKiB(pid);

    const int fullCount = (requests / kTurns) * kTurns;
    const double serveMedian = bench::Median(served.rtts, -1);
    const double echoMedian = bench::Median(echoed.rtts, -1);
    std::printf("kivotec-serve, one slixmpp contact, frozen board-sim, Prosody with TLS\n");
    std::printf("full speed: %d requests (%d lost), CPU %.3f ms a request\n", fullCount,
        served.lost, serveCpu / fullCount);
    std::printf("  median round trip %.2f ms, slixmpp echo bot %.2f ms (%d lost): %.2f x\n",
        serveMedian, echoMedian, echoed.lost, serveMedian / echoMedian);
    std::printf("10 a second: %d requests (%d lost), CPU %.3f ms a request, median round trip "
                "%.2f ms\n",
        paced, slow.lost, slowCpu / paced, bench::Median(slow.rtts, -1));
    std::printf("resident memory KiB: connected %ld, after 400 warm-up %ld, after full speed %ld, "
                "after 10 a second %ld, after idle %ld\n",
        rssStart, rssWarm, rssFull, rssPaced, rssIdle);
    std::printf("  growth over the requests (from warm-up): %.2f %%, from connected: %.2f %%\n",
        100.0 * double(rssPaced - rssWarm) / double(rssWarm),
        100.0 * double(rssPaced - rssStart) / double(rssStart));
    std::printf("idle %d s connected: CPU %.2f ms\n", idleSeconds, idleCpu);

    contact.write("quit\n");
    contact.waitForFinished(5000);
    echo.kill();
    echo.waitForFinished(5000);
    serve.terminate();
    serve.waitForFinished(5000);
    sim.kill();
    sim.waitForFinished(5000);
    QProcess::execute(source + QStringLiteral("/scripts/xmpp-server.sh"),
        { QStringLiteral("stop"), dir.filePath(QStringLiteral("xmpp")) });
    return 0;
}
