// SPDX-License-Identifier: GPL-3.0-or-later
// Waiting for a reply in slices.
#include "device/reply_wait.h"

#include "device/serial_link.h"
#include "platform/com_port.h"

#include <QDeadlineTimer>
#include <algorithm>

bool WaitForReply(ComPort& port, const SerialLink& link, int timeoutMs)
{
    if (!link.CanAbandon())
        return port.WaitForRxChar(timeoutMs);
    // Each slice sleeps in the port's own wait and ends the moment a byte is in.
    const QDeadlineTimer deadline(std::max(timeoutMs, 0));
    while (!link.ExchangeAbandoned()) {
        const qint64 left = deadline.remainingTime();
        if (port.WaitForRxChar(int(std::min<qint64>(left, kAbandonCheckMs))))
            return true;
        if (left <= kAbandonCheckMs)
            return false;
    }
    return false;
}
