// SPDX-License-Identifier: GPL-3.0-or-later
// A D-Bus session bus of the test's own (a dbus-daemon that starts no service by itself), and the
// recording notification service (tests/helpers/notification_recorder) on it.
#pragma once

#include <QJsonObject>
#include <QList>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

// Generous, as the other fixtures' waits: a loaded machine starts processes slowly.
constexpr int kBusWait = 30000;

class PrivateSessionBus
{
public:
    ~PrivateSessionBus();
    // Started, and DBUS_SESSION_BUS_ADDRESS set to it for this process and what it starts: before
    // anything in the process has looked for the session bus.
    bool Start();
    const QString& Address() const { return m_address; }

private:
    QTemporaryDir m_dir;
    QProcess m_daemon;
    QString m_address;
};

class NotificationRecorder
{
public:
    ~NotificationRecorder();
    // True once it has the service's name on the session bus.
    bool Start();
    // Every Notify so far, in order.
    QList<QJsonObject> Notices();
    bool WaitForCount(int count, int timeoutMs = kBusWait);
    QStringList Summaries();

private:
    void Read();

    QProcess m_process;
    QList<QJsonObject> m_notices;
    bool m_ready = false;
};
