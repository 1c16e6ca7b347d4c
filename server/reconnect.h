// SPDX-License-Identifier: GPL-3.0-or-later
// When to try a lost XMPP connection again: the backoff's wait on a timer, one wait at a time,
// shared by kivotec-serve and the main window so that both knock on a server alike.
#pragma once

#include "server/backoff.h"

#include <QObject>
#include <QTimer>
#include <functional>

class Reconnect : public QObject
{
    Q_OBJECT
public:
    explicit Reconnect(std::function<double()> random = {}, QObject* parent = nullptr);

    // Starts the next wait; false while one is running already (a loss reported twice, as an
    // error and then a disconnect, waits once).
    bool Schedule();
    bool Pending() const { return m_timer.isActive(); }
    // The wait last started, in milliseconds.
    int DelayMs() const { return m_delayMs; }
    // Whole seconds left of the wait, rounded up; 0 when none is running.
    int SecondsLeft() const;
    // The connection was given up on, or an attempt starts now by other means.
    void Cancel() { m_timer.stop(); }
    // Logged in: the next loss starts from the shortest wait again.
    void Succeeded();

signals:
    void Due();

private:
    Backoff m_backoff;
    QTimer m_timer;
    int m_delayMs = 0;
};
