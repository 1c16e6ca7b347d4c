// SPDX-License-Identifier: GPL-3.0-or-later
// Counting strangers' refusals past a few lines a minute.
#include "server/refusal_limit.h"

bool RefusalLimit::Take(const QString& bareJid, int64_t nowMs)
{
    // A window with refusals counted goes on until Flush has taken them.
    if (m_start < 0 || (nowMs >= m_start + kWindowMs && m_counted.count == 0)) {
        m_start = nowMs;
        m_written = 0;
    }
    if (m_written < kLinesPerWindow) {
        ++m_written;
        return true;
    }
    ++m_counted.count;
    if (!m_jids.contains(bareJid)) {
        if (m_jids.size() < kDistinctKept)
            m_jids.insert(bareJid);
        else
            m_counted.moreJids = true;
    }
    if (m_counted.named.size() < kNamed && !m_counted.named.contains(bareJid))
        m_counted.named.append(bareJid);
    return false;
}

bool RefusalLimit::Ended(int64_t nowMs) const
{
    return m_counted.count > 0 && nowMs >= m_start + kWindowMs;
}

std::optional<RefusalLimit::Summary> RefusalLimit::Flush()
{
    if (m_counted.count == 0)
        return std::nullopt;
    Summary s = m_counted;
    s.jids = int(m_jids.size());
    m_counted = Summary();
    m_jids.clear();
    m_start = -1;
    m_written = 0;
    return s;
}

QString RefusalSummaryText(const RefusalLimit::Summary& s)
{
    QString text = QString::number(s.count) + QStringLiteral(" from ")
        + (s.moreJids ? QStringLiteral("over ") : QString()) + QString::number(s.jids)
        + (s.jids == 1 && !s.moreJids ? QStringLiteral(" JID: ") : QStringLiteral(" JIDs: "))
        + s.named.join(QStringLiteral(", "));
    if (s.jids > s.named.size() || s.moreJids)
        text += QStringLiteral(", ...");
    return text;
}
