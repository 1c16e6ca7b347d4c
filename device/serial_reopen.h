// SPDX-License-Identifier: GPL-3.0-or-later
// A serial port that goes away (a USB adapter pulled out: a read or write error, its device node
// gone) is closed and opened again every RetryMs until it is back; a /dev/serial/by-id/ path comes
// back under the same name. kivotec-serve and the main window reopen their ports alike with it.
#pragma once

#include <QObject>
#include <QString>
#include <QTimer>

class ComPort;

class SerialReopen : public QObject
{
    Q_OBJECT
public:
    static constexpr int RetryMs = 2000;

    explicit SerialReopen(ComPort& port, QObject* parent = nullptr);

    // From now on every RetryMs: the open port's device node is looked for, a lost port opened
    // again once its node is there.
    void Watch();
    // No more looks or attempts (the port was closed on purpose, the program ends); a loss is
    // forgotten. The port is left as it is.
    void Stop();
    bool Watching() const { return m_timer.isActive(); }

    // Opens the port now. A failure, also one raised by the port's AfterOpen (an HC-12 query cut
    // short), closes it again and counts as a loss: OpenFailed when none was known yet.
    bool Open();
    // The line has failed (a read or write error): the port is closed; Lost for the first
    // failure of a loss only.
    void Fail(const QString& why);
    bool IsLost() const { return m_lost; }
    // Inside the closes and opens made here, so that the port's AfterOpen and AfterClose can tell
    // them from the user's.
    bool Reopening() const { return m_reopening; }

signals:
    void Lost(const QString& why);
    void OpenFailed(const QString& why);
    void Back();

private:
    void Check();
    void CloseQuietly();

    ComPort& m_port;
    QTimer m_timer;
    bool m_lost = false;
    bool m_reopening = false;
};
