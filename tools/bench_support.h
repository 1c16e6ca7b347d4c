// SPDX-License-Identifier: GPL-3.0-or-later
// Small helpers the benchmarks and picture takers share: starting board-sim, the clocks they
// read, waiting on the event loop, reading a child's lines, medians.
#pragma once

#include <QByteArray>
#include <QEventLoop>
#include <QList>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <chrono>
#include <functional>
#include <vector>

namespace bench {

// board-sim started with --exit-with-parent, the path of its terminal read from its first line.
struct Sim
{
    QProcess process;
    QString path;

    bool Start(const QString& program, const QStringList& args);
    ~Sim();
};

double Ms(std::chrono::steady_clock::duration d);
double Micros(std::chrono::steady_clock::duration d);

// CPU time of this process, of the calling thread.
double CpuMs();
double CpuMicros();
double ThreadCpuMs();

// CPU time of another process, all its threads, from the scheduler's nanosecond counts in /proc
// (its user and system times count in clock ticks of 10 ms, too coarse for a program at rest);
// ifGone when it has no threads left.
double ChildCpuMs(qint64 pid, double ifGone = -1);
// The ids of a process's threads now, as /proc names them.
QStringList Threads(qint64 pid);

// Resident set size in KiB, -1 when unknown.
long RssKiB(qint64 pid);
// Its proportional set size: what is resident, each shared page divided among the processes that
// map it (/proc/PID/smaps_rollup), in KiB; -1 when unknown.
long PssKiB(qint64 pid);
// The most it has been since the process started or since ResetPeakRss, in KiB.
long PeakRssKiB(qint64 pid);
bool ResetPeakRss(qint64 pid);

// Runs the event loop until done or msecs have passed, each round taking events for at most
// sliceMs and then sleeping sleepMs.
bool Wait(const std::function<bool()>& done, int msecs,
    QEventLoop::ProcessEventsFlags flags = QEventLoop::AllEvents, int sliceMs = 50,
    int sleepMs = 0);

// Runs the event loop, asleep while nothing happens, until done (looked at every checkMs) or
// msecs have passed: for a benchmark that measures its own CPU time meanwhile.
bool WaitIdle(const std::function<bool()>& done, int msecs, int checkMs = 10);

// The rest of the first line of p starting with prefix; empty when none comes within msecs or
// p ends first.
QString ReadLine(QProcess& p, const QByteArray& prefix, int msecs = 30000);

double Median(std::vector<double> v, double ifEmpty = 0);
double Median(QList<double> v, double ifEmpty = 0);

// False when the file cannot be written whole.
bool Write(const QString& name, const QByteArray& bytes);

// An XMPP server started by one of the scripts (start DIR [ARGS...]) into dir, waited for up to
// two minutes: the port it listens on and its certificate's fingerprint. False when it did not
// start.
bool StartXmppServer(const QString& script, const QString& dir, const QStringList& args,
    QByteArray& port, QByteArray& fingerprint);

// Konfiguracja.ini of the current folder for user at localhost:port, trusting fingerprint.
void WriteXmppSettings(
    const QByteArray& user, const QByteArray& port, const QByteArray& fingerprint);

// Before the QApplication of a benchmark with windows: the offscreen platform where there is no
// display, and Qt's messages on stderr without the one the offscreen platform gives for every
// modal window (that it cannot raise it).
void WindowsWithoutDisplay();

// Says what went wrong on stderr, as "program: what", and gives the exit code 1.
int Fail(const char* program, const char* what);

}
