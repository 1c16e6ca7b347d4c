// SPDX-License-Identifier: GPL-3.0-or-later
// The wait for a board's reply, in slices short enough to see a stop asked for meanwhile.
#pragma once

class ComPort;
class SerialLink;

// How soon an exchange sees that its link has given it up (SerialLink::ExchangeAbandoned).
constexpr int kAbandonCheckMs = 50;

// True as soon as received bytes are waiting; false when none came within timeoutMs or the link
// gave the exchange up (looked at every kAbandonCheckMs when the link CanAbandon). Errors of the
// port are raised as EComPort, as its own wait raises them.
bool WaitForReply(ComPort& port, const SerialLink& link, int timeoutMs);
