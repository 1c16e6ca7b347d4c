// SPDX-License-Identifier: GPL-3.0-or-later
// Opening the pseudo-terminal in raw mode and managing the link that names it.
#include "tools/board-sim/pty.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

namespace boardsim {

namespace {
    std::string SystemError(const std::string& what) { return what + ": " + std::strerror(errno); }
}

PseudoTerminal::~PseudoTerminal()
{
    if (m_slave >= 0)
        close(m_slave);
    if (m_master >= 0)
        close(m_master);
}

bool PseudoTerminal::Open(std::string& error)
{
    m_master = posix_openpt(O_RDWR | O_NOCTTY);
    if (m_master < 0) {
        error = SystemError("posix_openpt");
        return false;
    }
    if (grantpt(m_master) != 0 || unlockpt(m_master) != 0) {
        error = SystemError("grantpt/unlockpt");
        return false;
    }
    char name[256];
    if (ptsname_r(m_master, name, sizeof name) != 0) {
        error = SystemError("ptsname_r");
        return false;
    }
    m_slavePath = name;
    m_slave = open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (m_slave < 0) {
        error = SystemError(std::string("open ") + name);
        return false;
    }
    // A board's line neither echoes nor turns CR into LF; the client may set its own modes later.
    termios tio;
    if (tcgetattr(m_slave, &tio) != 0) {
        error = SystemError("tcgetattr");
        return false;
    }
    cfmakeraw(&tio);
    tio.c_cc[VMIN] = 1;
    tio.c_cc[VTIME] = 0;
    if (tcsetattr(m_slave, TCSANOW, &tio) != 0) {
        error = SystemError("tcsetattr");
        return false;
    }
    const int flags = fcntl(m_master, F_GETFL);
    if (flags < 0 || fcntl(m_master, F_SETFL, flags | O_NONBLOCK) != 0
        || fcntl(m_master, F_SETFD, FD_CLOEXEC) != 0) {
        error = SystemError("fcntl");
        return false;
    }
    return true;
}

bool MakeLink(const std::string& path, const std::string& target, std::string& error)
{
    struct stat st;
    if (lstat(path.c_str(), &st) == 0) {
        if (!S_ISLNK(st.st_mode)) {
            error = path + " exists and is not a symbolic link; not replacing it";
            return false;
        }
    } else if (errno != ENOENT) {
        error = SystemError(path);
        return false;
    }
    // Made beside it and renamed over it, so the path never is missing or half made.
    const std::string temp = path + ".board-sim-" + std::to_string(getpid());
    unlink(temp.c_str());
    if (symlink(target.c_str(), temp.c_str()) != 0) {
        error = SystemError("symlink " + temp);
        return false;
    }
    if (rename(temp.c_str(), path.c_str()) != 0) {
        error = SystemError("rename to " + path);
        unlink(temp.c_str());
        return false;
    }
    return true;
}

void RemoveLink(const std::string& path, const std::string& target)
{
    char buf[4096];
    const ssize_t n = readlink(path.c_str(), buf, sizeof buf - 1);
    if (n < 0)
        return;
    buf[n] = '\0';
    if (target == buf)
        unlink(path.c_str());
}

} // namespace boardsim
