// SPDX-License-Identifier: GPL-3.0-or-later
// Strangers' refusals (subscription requests and commands from JIDs with no right) come in any
// number: an attacker's own server makes JIDs at will. The first few of each minute are recorded
// one by one, the rest counted and recorded as one summary once the minute is over, so that no
// flood can push an output command's line out of the kept audit files.
#pragma once

#include <QSet>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>

class RefusalLimit
{
public:
    static constexpr int kLinesPerWindow = 5;
    static constexpr int64_t kWindowMs = 60 * 1000;
    // JIDs named in a summary.
    static constexpr int kNamed = 3;
    // Distinct JIDs told apart in one window; past it a summary says "more than".
    static constexpr int kDistinctKept = 1000;

    struct Summary
    {
        int64_t count = 0;
        int jids = 0;
        bool moreJids = false;
        QStringList named;
    };

    // nowMs on a steady clock. True: record this refusal in full; false: it was counted.
    bool Take(const QString& bareJid, int64_t nowMs);
    // The window has ended with refusals counted in it; Flush gives its summary.
    bool Ended(int64_t nowMs) const;
    // What was counted, and a new window from the next refusal; nothing when nothing was.
    std::optional<Summary> Flush();
    // Where the current window ends.
    int64_t WindowEndMs() const { return m_start + kWindowMs; }

private:
    int64_t m_start = -1;
    int m_written = 0;
    Summary m_counted;
    QSet<QString> m_jids;
};

// The summary's text in the audit log: "<count> from <n> JIDs: a, b, c, ...".
QString RefusalSummaryText(const RefusalLimit::Summary& s);
