// SPDX-License-Identifier: GPL-3.0-or-later
// What the serial exchanges need of whoever holds the port: where a failed write is told, the
// poll timer an exchange pauses, and whether an exchange under way is to be given up.
#pragma once

#include <QString>

class SerialLink
{
public:
    virtual ~SerialLink() = default;

    // A modal warning box without owner window, caption "Błąd portu szeregowego"; a front end
    // without a window logs it.
    virtual void ShowSerialPortError(const QString& text) = 0;

    // Timer1: a failed write stops it, the HC-12 exchanges pause it. A front end that does not
    // poll the board has nothing to stop.
    virtual void StartPolling() { }
    virtual void StopPolling() { }

    // A stop asked for from outside while an exchange runs (kivotec-serve's SIGTERM): the
    // serial exchange under way is given up within kAbandonCheckMs, as if the board had not
    // answered, and none is begun. The waits look only when CanAbandon says a stop may come:
    // a link that never gives up is waited for in one piece.
    virtual bool CanAbandon() const { return false; }
    virtual bool ExchangeAbandoned() const { return false; }
};
