// SPDX-License-Identifier: GPL-3.0-or-later
// Timed polls of a board on a terminal, through DeviceExchange and with plain system calls.
#include "tools/serial_polls.h"

#include "device/device_exchange.h"
#include "platform/com_port.h"
#include "tools/bench_support.h"
#include "tools/serial_only_link.h"

#include <QFile>
#include <chrono>
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

namespace {

// "at+state?" and the 16-byte frame it is answered with.
constexpr char kRequest[] = "at+state?";
constexpr ssize_t kRequestBytes = sizeof kRequest - 1;
constexpr int kFrameBytes = 16;
constexpr int kFrameDataBytes = 14;

}

bool TimedPolls(const QString& path, int polls, std::vector<double>& micros)
{
    ComPort port;
    port.SetPort(path);
    port.Open();
    SerialOnly link;
    for (int i = 0; i < polls; ++i) {
        FrameBuffer data;
        const auto start = std::chrono::steady_clock::now();
        const int n = DeviceExchange(port, link, QStringLiteral("at+state?"), data);
        micros.push_back(bench::Micros(std::chrono::steady_clock::now() - start));
        if (n != kFrameDataBytes)
            return false;
    }
    port.Close();
    return true;
}

bool TimedRawPolls(const QString& path, int polls, std::vector<double>& micros)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (fd < 0)
        return false;
    termios tio;
    tcgetattr(fd, &tio);
    cfmakeraw(&tio);
    tcsetattr(fd, TCSANOW, &tio);
    bool ok = true;
    for (int i = 0; i < polls && ok; ++i) {
        const auto start = std::chrono::steady_clock::now();
        ok = ::write(fd, kRequest, kRequestBytes) == kRequestBytes;
        int got = 0;
        while (ok && got < kFrameBytes) {
            pollfd pfd { fd, POLLIN, 0 };
            ok = ::poll(&pfd, 1, 2000) > 0;
            char buf[64];
            const ssize_t n = ok ? ::read(fd, buf, sizeof buf) : 0;
            if (n > 0)
                got += int(n);
        }
        micros.push_back(bench::Micros(std::chrono::steady_clock::now() - start));
    }
    ::close(fd);
    return ok;
}
