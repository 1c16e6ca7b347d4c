// SPDX-License-Identifier: GPL-3.0-or-later
#include "tools/bench_support.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <ctime>

namespace bench {

bool Sim::Start(const QString& program, const QStringList& args)
{
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(program, QStringList(args) << QStringLiteral("--exit-with-parent"));
    if (!process.waitForStarted(10000))
        return false;
    while (!process.canReadLine()) {
        if (process.state() == QProcess::NotRunning || !process.waitForReadyRead(10000))
            return false;
    }
    path = QString::fromLocal8Bit(process.readLine()).trimmed();
    return true;
}

Sim::~Sim()
{
    process.terminate();
    process.waitForFinished(10000);
}

double Ms(std::chrono::steady_clock::duration d)
{
    return std::chrono::duration<double, std::milli>(d).count();
}

double Micros(std::chrono::steady_clock::duration d)
{
    return std::chrono::duration<double, std::micro>(d).count();
}

namespace {

    timespec Clock(clockid_t id)
    {
        timespec ts {};
        clock_gettime(id, &ts);
        return ts;
    }

}

double CpuMs()
{
    const timespec ts = Clock(CLOCK_PROCESS_CPUTIME_ID);
    return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
}

double CpuMicros()
{
    const timespec ts = Clock(CLOCK_PROCESS_CPUTIME_ID);
    return double(ts.tv_sec) * 1e6 + double(ts.tv_nsec) / 1e3;
}

double ThreadCpuMs()
{
    const timespec ts = Clock(CLOCK_THREAD_CPUTIME_ID);
    return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
}

QStringList Threads(qint64 pid)
{
    return QDir(QStringLiteral("/proc/%1/task").arg(pid))
        .entryList(QDir::Dirs | QDir::NoDotAndDotDot);
}

double ChildCpuMs(qint64 pid, double ifGone)
{
    double ms = 0;
    const QString tasks = QStringLiteral("/proc/%1/task").arg(pid);
    const QStringList threads = Threads(pid);
    if (threads.isEmpty())
        return ifGone;
    for (const QString& t : threads) {
        QFile stat(tasks + QLatin1Char('/') + t + QStringLiteral("/schedstat"));
        if (stat.open(QIODevice::ReadOnly))
            ms += double(stat.readAll().split(' ').value(0).toLongLong()) / 1e6;
    }
    return ms;
}

namespace {

    long StatusKiB(qint64 pid, const QByteArray& field)
    {
        QFile status(QStringLiteral("/proc/%1/status").arg(pid));
        if (!status.open(QIODevice::ReadOnly))
            return -1;
        for (const QByteArray& line : status.readAll().split('\n'))
            if (line.startsWith(field))
                return line.mid(field.size()).trimmed().split(' ').first().toLong();
        return -1;
    }

}

long RssKiB(qint64 pid) { return StatusKiB(pid, "VmRSS:"); }

long PssKiB(qint64 pid)
{
    QFile rollup(QStringLiteral("/proc/%1/smaps_rollup").arg(pid));
    if (!rollup.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : rollup.readAll().split('\n'))
        if (line.startsWith("Pss:"))
            return line.mid(4).trimmed().split(' ').first().toLong();
    return -1;
}

long PeakRssKiB(qint64 pid) { return StatusKiB(pid, "VmHWM:"); }

bool ResetPeakRss(qint64 pid)
{
    // "5" sets the peak to what is resident now (Linux 4.0 and later).
    QFile clear(QStringLiteral("/proc/%1/clear_refs").arg(pid));
    return clear.open(QIODevice::WriteOnly) && clear.write("5") == 1;
}

bool Wait(const std::function<bool()>& done, int msecs, QEventLoop::ProcessEventsFlags flags,
    int sliceMs, int sleepMs)
{
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > msecs)
            return false;
        QCoreApplication::processEvents(flags, sliceMs);
        if (sleepMs > 0)
            QThread::msleep(sleepMs);
    }
    return true;
}

bool WaitIdle(const std::function<bool()>& done, int msecs, int checkMs)
{
    if (done())
        return true;
    QEventLoop loop;
    QElapsedTimer t;
    t.start();
    QTimer check;
    bool met = false;
    QObject::connect(&check, &QTimer::timeout, &loop, [&] {
        met = done();
        if (met || t.elapsed() > msecs)
            loop.quit();
    });
    check.start(checkMs);
    loop.exec();
    return met;
}

QString ReadLine(QProcess& p, const QByteArray& prefix, int msecs)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < msecs) {
        while (p.canReadLine()) {
            const QByteArray line = p.readLine().trimmed();
            if (line.startsWith(prefix))
                return QString::fromLocal8Bit(line.mid(prefix.size()));
        }
        if (!p.waitForReadyRead(1000) && p.state() == QProcess::NotRunning && !p.canReadLine())
            break;
    }
    return QString();
}

double Median(std::vector<double> v, double ifEmpty)
{
    if (v.empty())
        return ifEmpty;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

double Median(QList<double> v, double ifEmpty)
{
    return Median(std::vector<double>(v.begin(), v.end()), ifEmpty);
}

bool Write(const QString& name, const QByteArray& bytes)
{
    QFile f(name);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

bool StartXmppServer(const QString& script, const QString& dir, const QStringList& args,
    QByteArray& port, QByteArray& fingerprint)
{
    QProcess start;
    start.start(script, QStringList { QStringLiteral("start"), dir } + args);
    if (!start.waitForFinished(120000) || start.exitCode() != 0)
        return false;
    // "port=N" on the first line; what follows is for a person.
    port = start.readAllStandardOutput().split('\n').value(0).trimmed().split('=').value(1);
    QFile fp(QDir(dir).filePath(QStringLiteral("fingerprint")));
    fp.open(QIODevice::ReadOnly);
    fingerprint = fp.readAll().trimmed();
    return true;
}

void WriteXmppSettings(
    const QByteArray& user, const QByteArray& port, const QByteArray& fingerprint)
{
    Write(QStringLiteral("Konfiguracja.ini"),
        "[XMPP]\r\nusername=" + user + "\r\nserver=localhost\r\nport=" + port
            + "\r\ntrusted_cert=" + fingerprint + "\r\n");
}

void WindowsWithoutDisplay()
{
    qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& text) {
        if (!text.contains(QLatin1String("does not support raise")))
            std::fprintf(stderr, "%s%s\n", type == QtDebugMsg ? "" : "warning: ", qPrintable(text));
    });
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
}

int Fail(const char* program, const char* what)
{
    std::fprintf(stderr, "%s: %s\n", program, what);
    return 1;
}

}
