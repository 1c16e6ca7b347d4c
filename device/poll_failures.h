// SPDX-License-Identifier: GPL-3.0-or-later
// PollFailures: consecutive polls without a good reply, counted up to 3.
#pragma once

class PollFailures
{
public:
    static constexpr unsigned Limit = 3;

    void Success() { m_count = 0; }
    // True when the count stood at the limit already: from the fourth failure in a row on, the
    // client-mode receive indicator is cleared.
    bool Failure()
    {
        if (m_count < Limit) {
            ++m_count;
            return false;
        }
        return true;
    }
    unsigned Count() const { return m_count; }

private:
    unsigned m_count = 0;
};
