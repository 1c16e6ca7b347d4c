// SPDX-License-Identifier: GPL-3.0-or-later
// The wait before the next attempt to reach a server that went away: doubling from a second up
// to a minute, each wait drawn a little apart so that many boards do not knock all at once.
#pragma once

#include <functional>

class Backoff
{
public:
    // random gives a number in [0, 1); the system's generator when left empty.
    explicit Backoff(std::function<double()> random = {});

    // The wait before the next attempt, in milliseconds: 1 s, 2 s, 4 s ... 60 s, each within
    // 20 % either side (never above 60 s).
    int NextDelayMs();
    // After a success: the next wait is short again.
    void Reset() { m_attempt = 0; }

    static constexpr int kFirstMs = 1000;
    static constexpr int kLastMs = 60000;

private:
    std::function<double()> m_random;
    int m_attempt = 0;
};
