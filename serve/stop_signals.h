// SPDX-License-Identifier: GPL-3.0-or-later
// SIGTERM, SIGINT and SIGHUP for kivotec-serve. The handler never blocks, whatever the number of
// signals: it sets a flag and wakes the event loop through a non-blocking socket pair, so a burst
// of any size ends in one reload, and a stop is seen even by a board exchange that is waiting.
#pragma once

#include <QObject>
#include <QTimer>

class QSocketNotifier;

class StopSignals : public QObject
{
    Q_OBJECT
public:
    explicit StopSignals(QObject* parent = nullptr);
    ~StopSignals() override;

    // False when the wake-up pair could not be made; the signals then keep their defaults.
    bool Install();

    // SIGTERM or SIGINT has come; safe to ask at any time, also inside a board exchange.
    static bool StopRequested();

    // A burst of SIGHUPs is taken as one: the reload comes this long after the last of them.
    static constexpr int kReloadQuietMs = 200;

signals:
    // Once for a burst of SIGHUPs, however long.
    void reloadRequested();
    void stopRequested();

private:
    void Woken();

    QSocketNotifier* m_notifier = nullptr;
    QTimer m_reload;
};
