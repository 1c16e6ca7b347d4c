// SIGTERM, SIGINT and SIGHUP for kivotec-serve. The handler never blocks, whatever the number of
// signals: it sets a flag and wakes the event loop through a non-blocking socket pair, so a burst
// of any size ends in one reload, and a stop is seen even by a board exchange that is waiting.
#pragma once

#include <QObject>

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

signals:
    // Once per wake-up, however many SIGHUPs came before it.
    void reloadRequested();
    void stopRequested();

private:
    void Woken();

    QSocketNotifier* m_notifier = nullptr;
};
