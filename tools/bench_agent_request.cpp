// SPDX-License-Identifier: GPL-3.0-or-later
// The agent request's round trip through a real Prosody beside a raw round trip of the same
// message between two plain logged-in sockets, and the CPU time of a request that waits the
// whole time for nothing.
//   bench_agent_request [rounds=200] [path of scripts/xmpp-server.sh]
#include "platform/client_socket.h"
#include "tools/bench_support.h"
#include "xmpp/xmpp.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <ctime>
#include <vector>

namespace {

enum Mode { Xmpp, Raw, Silent };

const QByteArray kCommand = "at+state?";
const QByteArray kFrame = "DAECAwQFBgcICQoLDA==";

struct Link
{
    ClientSocket socket;
    XMPP xmpp;
    bool online = false;
    bool failed = false;

    Link(quint16 port, const QString& user, const QString& resource, const QString& fingerprint)
    {
        socket.SetHost("127.0.0.1");
        socket.SetPort(port);
        xmpp.Server = "localhost";
        xmpp.UserName = user;
        xmpp.Password = user + "-secret";
        xmpp.Resource = resource;
        xmpp.TrustedCert = fingerprint;
        xmpp.Socket = &socket;
        QObject::connect(&socket, &ClientSocket::OnConnect, [this] { xmpp.OpenStream(); });
        QObject::connect(&socket, &ClientSocket::OnDisconnect, [this] { failed = true; });
    }
    void Events()
    {
        TPL e;
        if (xmpp.TakeEvent("stream_opened", e))
            xmpp.Authenticate();
        if (xmpp.TakeEvent("auth_success", e))
            online = true;
        if (xmpp.TakeEvent("auth_fail", e))
            failed = true;
    }
    bool LogIn()
    {
        socket.Open();
        const QDeadlineTimer deadline(60000);
        while (!online && !failed && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        return online;
    }
};

// Bob answers in another thread, through our client or straight on his socket.
class Answerer : public QThread
{
public:
    Answerer(quint16 port, const QString& fingerprint)
        : m_port(port)
        , m_fingerprint(fingerprint)
    {
    }
    std::atomic<int> mode { Xmpp };
    std::atomic<int> state { 0 };

protected:
    void run() override
    {
        Link bob(m_port, "bob", "agent", m_fingerprint);
        QByteArray raw;
        bob.xmpp.SetEventHandler([&] {
            bob.Events();
            TPL e;
            if (bob.xmpp.TakeEvent("message", e) && mode == Xmpp)
                bob.xmpp.SendMessageTo(e.from, QString(), QString::fromLatin1(kFrame), "chat");
        });
        QObject::connect(&bob.socket, &ClientSocket::OnRead, [&] {
            if (mode == Raw && bob.online) {
                raw += bob.socket.ReceiveText();
                if (raw.contains("</message>")) {
                    raw.clear();
                    bob.socket.SendText("<message type=\"chat\" to=\"alice@localhost/bench\" "
                                        "><subject></subject><body>"
                        + kFrame + "</body></message>");
                }
                return;
            }
            bob.xmpp.Parse(bob.socket.ReceiveText());
        });
        state = bob.LogIn() ? 1 : 2;
        exec();
    }

private:
    quint16 m_port;
    QString m_fingerprint;
};

QString FindScript(const QString& given)
{
    if (!given.isEmpty())
        return given;
    for (QString dir : { QDir::currentPath(), QCoreApplication::applicationDirPath() }) {
        for (QDir d(dir); !d.isRoot(); d.cdUp()) {
            if (QFileInfo::exists(d.filePath("scripts/xmpp-server.sh")))
                return d.filePath("scripts/xmpp-server.sh");
        }
    }
    return QString();
}

}

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(1, atoi(argv[1])) : 200;
    const QString script = FindScript(argc > 2 ? QString::fromLocal8Bit(argv[2]) : QString());
    if (script.isEmpty()) {
        std::fprintf(stderr, "scripts/xmpp-server.sh not found; give its path\n");
        return 2;
    }
    QTemporaryDir dir;
    QProcess start;
    start.start(script, { "start", dir.path(), "tls" });
    if (!start.waitForFinished(120000) || start.exitCode() != 0) {
        std::fprintf(stderr, "%s", start.readAllStandardError().constData());
        return 1;
    }
    const quint16 port = quint16(QString::fromUtf8(start.readAllStandardOutput())
                                     .section('\n', 0, 0)
                                     .section('=', 1)
                                     .toUInt());
    QFile f(dir.filePath("fingerprint"));
    f.open(QIODevice::ReadOnly);
    const QString fingerprint = QString::fromLatin1(f.readAll()).trimmed();

    Answerer bob(port, fingerprint);
    bob.start();
    Link alice(port, "alice", "bench", fingerprint);
    alice.xmpp.SetEventHandler([&] { alice.Events(); });
    QObject::connect(&alice.socket, &ClientSocket::OnRead,
        [&] { alice.xmpp.Parse(alice.socket.ReceiveText()); });
    const bool in = alice.LogIn();
    while (bob.state == 0)
        QThread::msleep(10);
    if (!in || bob.state != 1) {
        std::fprintf(stderr, "login failed\n");
        return 1;
    }
    // Let the presences of both logins settle before timing anything.
    QDeadlineTimer settle(500);
    while (!settle.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);

    const QString agent = "bob@localhost/agent";
    std::vector<double> request;
    std::vector<double> raw;
    const QByteArray message = "<message type=\"chat\" to=\"bob@localhost/agent\" ><subject>"
                               "</subject><body>"
        + kCommand + "</body></message>";
    int failures = 0;
    for (int i = 0; i < rounds; ++i) {
        // Alternate, so that both see the same server and machine load.
        bob.mode = Xmpp;
        QElapsedTimer t;
        t.start();
        QString reply;
        if (!alice.xmpp.AgentRequest(agent, QString::fromLatin1(kCommand), reply)
            || reply != QLatin1String(kFrame))
            ++failures;
        request.push_back(t.nsecsElapsed() / 1e3);
        QCoreApplication::processEvents();

        bob.mode = Raw;
        t.restart();
        alice.socket.SendText(message);
        QByteArray got;
        while (!got.contains("</message>") && alice.socket.WaitForData(3000))
            got += alice.socket.ReceiveText();
        raw.push_back(t.nsecsElapsed() / 1e3);
        if (!got.contains(kFrame))
            ++failures;
    }

    bob.mode = Silent;
    QElapsedTimer wall;
    wall.start();
    const double cpu0 = bench::ThreadCpuMs();
    QString nothing;
    const bool answered = alice.xmpp.AgentRequest(agent, QString::fromLatin1(kCommand), nothing);
    const double cpu = bench::ThreadCpuMs() - cpu0;
    const qint64 waited = wall.elapsed();

    const double mReq = bench::Median(request);
    const double mRaw = bench::Median(raw);
    std::printf("rounds: %d, failures: %d\n", rounds, failures);
    std::printf("AgentRequest round trip: median %.0f us\n", mReq);
    std::printf("raw socket round trip:   median %.0f us\n", mRaw);
    std::printf("ratio: %.2f (goal under 2)\n", mReq / mRaw);
    std::printf("request waiting for nothing: %s after %lld ms, %.2f ms CPU (goal under 10)\n",
        answered ? "answered?!" : "false", static_cast<long long>(waited), cpu);

    bob.quit();
    bob.wait();
    QProcess::execute(script, { "stop", dir.path() });
    return failures || answered ? 1 : 0;
}
