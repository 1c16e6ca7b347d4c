// SPDX-License-Identifier: GPL-3.0-or-later
#include "server/reconnect.h"

Reconnect::Reconnect(std::function<double()> random, QObject* parent)
    : QObject(parent)
    , m_backoff(std::move(random))
{
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &Reconnect::Due);
}

bool Reconnect::Schedule()
{
    if (m_timer.isActive())
        return false;
    m_delayMs = m_backoff.NextDelayMs();
    m_timer.start(m_delayMs);
    return true;
}

int Reconnect::SecondsLeft() const
{
    if (!m_timer.isActive())
        return 0;
    return (m_timer.remainingTime() + 999) / 1000;
}

void Reconnect::Succeeded()
{
    m_timer.stop();
    m_backoff.Reset();
}
