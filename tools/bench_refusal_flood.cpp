// SPDX-License-Identifier: GPL-3.0-or-later
// Benchmark: the audit bytes kivotec-serve writes for a flood of refused subscriptions from
// strangers (accounts on a Prosody of its own, slixmpp, each asking again as soon as it is
// refused), at full speed and at a set pace; beside the bytes the same refusals take one line
// each, the line measured in the same run. The summaries come when their minute is over, so a
// run lasts a minute or more.
// Usage: bench_refusal_flood [REQUESTS [STRANGERS [RATE]]]   (defaults 10000, 50, 120 a second;
// RATE 0 skips the paced run)
#include "tools/bench_support.h"
#include "xmpp/password_scramble.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <cstdio>

#ifndef KIVOTEC_SOURCE_DIR
#error "KIVOTEC_SOURCE_DIR must name the source tree"
#endif

namespace {

const QStringList kKept { "audit.log.3", "audit.log.2", "audit.log.1", "audit.log" };

QStringList AuditLines(const QString& home)
{
    QStringList lines;
    for (const QString& name : kKept) {
        QFile f(QDir(home).filePath(name));
        if (f.open(QIODevice::ReadOnly))
            lines << QString::fromUtf8(f.readAll()).split(u'\n', Qt::SkipEmptyParts);
    }
    return lines;
}

qint64 AuditBytes(const QString& home)
{
    qint64 bytes = 0;
    for (const QString& name : kKept)
        bytes += QFileInfo(QDir(home).filePath(name)).size();
    return bytes;
}

// Refusals the lines account for: a line each, a summary its count.
qint64 Accounted(const QStringList& lines)
{
    static const QRegularExpression summary(QStringLiteral(" - refused-summary (\\d+) from "));
    qint64 count = 0;
    for (const QString& line : lines) {
        if (line.contains(QStringLiteral(" refused subscribe")))
            ++count;
        else if (const QRegularExpressionMatch m = summary.match(line); m.hasMatch())
            count += m.captured(1).toLongLong();
    }
    return count;
}

QByteArray Said(QProcess& p, const QByteArray& event, int msecs)
{
    QByteArray said;
    bench::Wait(
        [&] {
            said += p.readAllStandardOutput();
            return said.contains(event) || p.state() == QProcess::NotRunning;
        },
        msecs, QEventLoop::AllEvents, 50);
    return said;
}

}

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int requests = argc > 1 ? std::max(100, std::atoi(argv[1])) : 10000;
    const int strangers = argc > 2 ? std::max(1, std::atoi(argv[2])) : 50;
    const double rate = argc > 3 ? std::atof(argv[3]) : 120;
    const char* program = "bench_refusal_flood";
    const QString tools = QCoreApplication::applicationDirPath();
    const QString source = QStringLiteral(KIVOTEC_SOURCE_DIR);

    QTemporaryDir dir;
    const QString xmppDir = dir.filePath(QStringLiteral("xmpp"));
    QDir().mkdir(xmppDir);
    QProcess start;
    start.start(source + QStringLiteral("/scripts/xmpp-server.sh"),
        { QStringLiteral("start"), xmppDir, QStringLiteral("tls") });
    if (!start.waitForFinished(120000) || start.exitCode() != 0)
        return bench::Fail(program, "the XMPP server did not start");
    const QByteArray port = start.readAllStandardOutput().split('\n').value(0).mid(5);
    QFile fingerprint(QDir(xmppDir).filePath(QStringLiteral("fingerprint")));
    fingerprint.open(QIODevice::ReadOnly);
    const QByteArray trusted = fingerprint.readAll().trimmed();
    QStringList users;
    for (int i = 0; i < strangers; ++i) {
        users << QStringLiteral("stranger%1").arg(i);
        if (QProcess::execute(QStringLiteral("prosodyctl"),
                { QStringLiteral("--config"), QDir(xmppDir).filePath("prosody.cfg.lua"),
                    QStringLiteral("register"), users.last(), QStringLiteral("localhost"),
                    users.last() + QStringLiteral("-secret") })
            != 0)
            return bench::Fail(program, "cannot register the strangers");
    }

    bench::Sim sim;
    if (!sim.Start(tools + QStringLiteral("/board-sim/board-sim"), { QStringLiteral("--frozen") }))
        return bench::Fail(program, "board-sim did not start");
    const QString home = dir.filePath(QStringLiteral("home"));
    QDir().mkdir(home);
    bench::Write(QDir(home).filePath(QStringLiteral("configport.ini")),
        "[Serial]\r\nPort=" + sim.path.toLocal8Bit() + "\r\n");
    bench::Write(QDir(home).filePath(QStringLiteral("Konfiguracja.ini")),
        "[XMPP]\r\nusername=alice\r\nserver=localhost\r\nport=" + port
            + "\r\ntrusted_cert=" + trusted
            + "\r\npassword=" + ScramblePassword(QStringLiteral("alice-secret")).toLatin1()
            + "\r\n[Access]\r\nbob@localhost=control\r\n");
    QProcess serve;
    QByteArray serveLog;
    QObject::connect(&serve, &QProcess::readyReadStandardError,
        [&] { serveLog += serve.readAllStandardError(); });
    serve.start(
        tools + QStringLiteral("/../serve/kivotec-serve"), { QStringLiteral("--home"), home });
    if (!bench::Wait([&] { return serveLog.contains("info: zalogowano jako"); }, 60000))
        return bench::Fail(program, "kivotec-serve did not log in");

    std::printf("%d refused subscriptions from %d strangers, each asking again once refused, "
                "against kivotec-serve through Prosody (TLS)\n",
        requests, strangers);
    qint64 accounted = 0;
    QList<double> paces { 0.0 };
    if (rate > 0)
        paces << rate;
    for (const double pace : paces) {
        QProcess flood;
        flood.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        flood.start(QStringLiteral("/usr/bin/python3"),
            QStringList { source + QStringLiteral("/tests/fixtures/slixmpp_strangers.py"),
                QString::fromLatin1(port), QStringLiteral("alice@localhost"),
                QString::number(requests) }
                + users);
        if (!Said(flood, "\"ready\"", 120000).contains("\"ready\""))
            return bench::Fail(program, "the strangers did not log in");
        const qint64 bytesBefore = AuditBytes(home);
        const qint64 linesBefore = AuditLines(home).size();
        flood.write(pace > 0 ? QStringLiteral("rate %1\n").arg(pace).toLatin1() : "go\n");
        const QByteArray said = Said(flood, "\"done\"", 3600 * 1000);
        const QJsonObject done
            = QJsonDocument::fromJson(said.mid(said.lastIndexOf("{\"event\": \"done\""))).object();
        if (done.isEmpty())
            return bench::Fail(program, "the flood did not end");
        const qint64 target = accounted + done[u"refused"].toInteger();
        // The last summary is written when its minute is over.
        if (!bench::Wait([&] { return Accounted(AuditLines(home)) >= target; }, 180000,
                QEventLoop::AllEvents, 200))
            return bench::Fail(program, "the refusals were never all on record");
        accounted = target;
        const QStringList lines = AuditLines(home).mid(linesBefore);
        qint64 oneLine = 0;
        int full = 0;
        int summaries = 0;
        for (const QString& line : lines) {
            if (line.contains(QStringLiteral(" refused subscribe"))) {
                ++full;
                oneLine = line.toUtf8().size() + 1;
            } else if (line.contains(QStringLiteral(" refused-summary "))) {
                ++summaries;
            }
        }
        const qint64 bytes = AuditBytes(home) - bytesBefore;
        const qint64 unbounded = oneLine * done[u"refused"].toInteger();
        std::printf("%s: %lld refused in %.1f s; audit %lld bytes (%d lines in full, %d summaries; "
                    "goal < 10 KB) against %lld bytes a line each (%lld a line): %.4f x\n",
            pace > 0 ? qPrintable(QStringLiteral("%1 a second").arg(pace)) : "full speed",
            static_cast<long long>(done[u"refused"].toInteger()), done[u"seconds"].toDouble(),
            static_cast<long long>(bytes), full, summaries, static_cast<long long>(unbounded),
            static_cast<long long>(oneLine), unbounded > 0 ? double(bytes) / double(unbounded) : 0);
        flood.write("quit\n");
        flood.waitForFinished(30000);
    }
    serve.terminate();
    serve.waitForFinished(10000);
    QProcess::execute(
        source + QStringLiteral("/scripts/xmpp-server.sh"), { QStringLiteral("stop"), xmppDir });
    return 0;
}
