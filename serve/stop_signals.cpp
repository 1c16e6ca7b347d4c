// SPDX-License-Identifier: GPL-3.0-or-later
// The signal handler's flags and the wake-up of the event loop.
#include "serve/stop_signals.h"

#include <QSocketNotifier>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

int g_wake[2] = { -1, -1 };
// Lock-free, so the handler may set them.
std::atomic<bool> g_stop { false };
std::atomic<bool> g_reload { false };
static_assert(std::atomic<bool>::is_always_lock_free);

void OnSignal(int number)
{
    const int saved = errno;
    if (number == SIGHUP)
        g_reload.store(true);
    else
        g_stop.store(true);
    // Full means a wake-up is pending already: the flags carry the rest.
    const char byte = 0;
    [[maybe_unused]] const ssize_t written = ::write(g_wake[1], &byte, 1);
    errno = saved;
}

}

StopSignals::StopSignals(QObject* parent)
    : QObject(parent)
{
    m_reload.setSingleShot(true);
    m_reload.setInterval(kReloadQuietMs);
    connect(&m_reload, &QTimer::timeout, this, [this] {
        if (!g_stop.load())
            emit reloadRequested();
    });
}

StopSignals::~StopSignals()
{
    if (g_wake[0] < 0)
        return;
    struct sigaction action = {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    for (int number : { SIGTERM, SIGINT, SIGHUP })
        sigaction(number, &action, nullptr);
}

bool StopSignals::Install()
{
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, g_wake) != 0)
        return false;
    m_notifier = new QSocketNotifier(g_wake[0], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &StopSignals::Woken);
    struct sigaction action = {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int number : { SIGTERM, SIGINT, SIGHUP })
        sigaction(number, &action, nullptr);
    return true;
}

bool StopSignals::StopRequested() { return g_stop.load(); }

void StopSignals::Woken()
{
    char bytes[256];
    while (::read(g_wake[0], bytes, sizeof bytes) > 0) { }
    // Taken after the pair is empty: a signal after this read wakes the loop again.
    if (g_reload.exchange(false))
        m_reload.start();
    if (g_stop.load()) {
        m_reload.stop();
        emit stopRequested();
    }
}
