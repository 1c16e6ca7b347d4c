// SPDX-License-Identifier: GPL-3.0-or-later
// The command line, the stop signals and the parent's end.
#include "tools/board-sim/process.h"

#include "tools/board-sim/config.h"

#include <cstring>
#include <unistd.h>
#ifdef __linux__
#include <sys/prctl.h>
#endif

namespace boardsim {

namespace {

    volatile sig_atomic_t g_stop = 0;

    void OnSignal(int) { g_stop = 1; }

} // namespace

OptionReader::OptionReader(int argc, char** argv)
    : m_argc(argc)
    , m_argv(argv)
{
}

bool OptionReader::Next()
{
    if (m_next >= m_argc)
        return false;
    m_name = m_argv[m_next++];
    m_value.clear();
    m_hasValue = false;
    const size_t eq = m_name.find('=');
    if (IsOption() && eq != std::string::npos) {
        m_value = m_name.substr(eq + 1);
        m_name = m_name.substr(0, eq);
        m_hasValue = true;
    }
    return true;
}

bool OptionReader::Value(std::string& out)
{
    if (!m_hasValue) {
        if (m_next >= m_argc) {
            m_error = m_name + " needs a value";
            return false;
        }
        m_value = m_argv[m_next++];
        m_hasValue = true;
    }
    out = m_value;
    return true;
}

bool OptionReader::Number(int& out, long long lo, long long hi)
{
    std::string text;
    if (!Value(text))
        return false;
    long long v = 0;
    if (!ParseNumber(text, lo, hi, v)) {
        m_error = m_name + " takes a number from " + std::to_string(lo) + " to "
            + std::to_string(hi) + ", not \"" + text + "\"";
        return false;
    }
    out = int(v);
    return true;
}

bool OptionReader::Flag(bool& out)
{
    if (m_hasValue) {
        m_error = m_name + " takes no value";
        return false;
    }
    out = true;
    return true;
}

bool OptionReader::Unknown()
{
    m_error = "unknown option \"" + m_name + "\"";
    return false;
}

sigset_t CatchStopSignals()
{
    sigset_t stopSignals, waitMask;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGHUP);
    sigprocmask(SIG_BLOCK, &stopSignals, &waitMask);
    sigdelset(&waitMask, SIGTERM);
    sigdelset(&waitMask, SIGINT);
    sigdelset(&waitMask, SIGHUP);
    struct sigaction sa;
    std::memset(&sa, 0, sizeof sa);
    sa.sa_handler = OnSignal;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGTERM, &sa, nullptr);
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGHUP, &sa, nullptr);
    signal(SIGPIPE, SIG_IGN);
    return waitMask;
}

bool StopRequested() { return g_stop != 0; }

void EndWithParent()
{
#ifdef __linux__
    const pid_t parent = getppid();
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (getppid() != parent)
        g_stop = 1;
#endif
}

} // namespace boardsim
