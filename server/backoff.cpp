// SPDX-License-Identifier: GPL-3.0-or-later
// Exponential backoff with jitter.
#include "server/backoff.h"

#include <QRandomGenerator>
#include <algorithm>

Backoff::Backoff(std::function<double()> random)
    : m_random(std::move(random))
{
    if (!m_random)
        m_random = [] { return QRandomGenerator::global()->generateDouble(); };
}

int Backoff::NextDelayMs()
{
    const int base = m_attempt >= 6 ? kLastMs : std::min(kLastMs, kFirstMs << m_attempt);
    if (m_attempt < 6)
        ++m_attempt;
    const double jittered = base * (0.8 + 0.4 * m_random());
    return std::clamp(static_cast<int>(jittered), 1, kLastMs);
}
