// SPDX-License-Identifier: GPL-3.0-or-later
// The far ends of a serial line for the tests: the board simulator on its pseudo-terminal, a
// scripted board on one of our own, and a main window reduced to what the device link asks of it.
#pragma once

#include "device/device_link.h"
#include "platform/com_port.h"

#include <QByteArray>
#include <QByteArrayList>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <atomic>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

// A safety net against a hung helper only; nothing checked depends on how fast anything runs.
constexpr int kSerialSafetyMs = 30000;

// The demo's INI files and chart script for a board on port, by scripts/make-demo-folder.sh.
bool MakeDemoFolder(const QString& folder, const QString& port);

// tools/board-sim in a process of its own.
class BoardSimProcess
{
public:
    ~BoardSimProcess();
    // Starts it and reads the terminal path it prints.
    bool Start(const QStringList& args);
    // SIGKILL: no chance to tidy up, as when the board's cable is pulled.
    void Kill();
    const QString& Path() const { return m_path; }
    const QString& Error() const { return m_error; }
    // For a kill from another thread, which must not touch the QProcess itself.
    qint64 Pid() const { return m_process.processId(); }

private:
    QProcess m_process;
    QString m_path;
    QString m_error;
};

// The commands that reached a board-sim started with Args(), one a line, taken as they come.
class BoardCommandLog
{
public:
    // The log file in that folder.
    explicit BoardCommandLog(const QString& folder);
    // "--log" and the file, for BoardSimProcess::Start.
    QStringList Args() const;
    const QString& Path() const { return m_path; }
    // What was added to the log since the last call.
    QStringList NewCommands();
    // Blocks until the log holds at least lines commands in all, or timeoutMs pass; woken by the
    // file's changes. Runs no event loop and touches nothing of this object but the path, so a
    // thread of its own can wait while the main one is inside an exchange: board-sim logs a
    // command as it takes it, before any answer.
    bool WaitForLines(int lines, int timeoutMs = kSerialSafetyMs) const;

private:
    QString m_path;
    qsizetype m_seen = 0;
};

// A board of our own on a pseudo-terminal pair: it waits for each expected command and answers
// with the given pieces, delayMs late and gapMs apart. What it received is kept.
class ScriptedBoard
{
public:
    struct Step
    {
        QByteArray command; // answered once the bytes received so far end with it
        QByteArrayList pieces; // nothing: the command goes unanswered
        int gapMs = 0;
        int delayMs = 0; // before the first piece
    };

    ScriptedBoard();
    ~ScriptedBoard();
    bool IsValid() const { return m_master >= 0; }
    // The path the port opens.
    const QString& Path() const { return m_path; }

    void Run(std::vector<Step> steps);
    // Every byte the board received so far.
    QByteArray Received() const;
    // The modes the port set on the line.
    bool LineModes(struct termios& modes) const;
    // Ends the far end: the port's line is hung up.
    void HangUp();

private:
    void Loop(std::vector<Step> steps);

    int m_master = -1;
    int m_slave = -1;
    int m_wake[2] = { -1, -1 };
    QString m_path;
    std::thread m_thread;
    mutable std::mutex m_mutex;
    QByteArray m_received;
};

// The main window's part: mode marks, the chosen agent and a record of what was asked of it.
class RecordingLink : public DeviceLink
{
public:
    bool serialMode = true;
    bool xmppMode = false;
    QString remoteJID;
    // The agent's answer; unset: no answer.
    std::function<bool(const QString& jid, const QString& command, QString& reply)> agent;
    // "stop", "start", "error: <text>", "agent <jid> <command>", in order.
    QStringList events;

    bool SerialModeMarked() const override { return serialMode; }
    bool XMPPModeMarked() const override { return xmppMode; }
    QString RemoteJID() const override { return remoteJID; }
    void StartPolling() override { events.append(QStringLiteral("start")); }
    void StopPolling() override { events.append(QStringLiteral("stop")); }
    void ShowSerialPortError(const QString& text) override
    {
        events.append(QStringLiteral("error: ") + text);
    }
    bool AgentRequest(const QString& jid, const QString& command, QString& reply) override;
};

// The port opened on a far end's path (the simulator's or a scripted board's), with the main
// window's part beside it: what every exchange over the line is given.
struct LinkedPort
{
    ComPort port;
    RecordingLink link;

    explicit LinkedPort(const QString& path)
    {
        port.SetPort(path);
        port.Open();
    }
};
