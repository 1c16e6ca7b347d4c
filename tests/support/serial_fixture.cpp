// SPDX-License-Identifier: GPL-3.0-or-later
// The far ends of a serial line for the tests.
#include "tests/support/serial_fixture.h"

#include <QDeadlineTimer>
#include <QFile>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/inotify.h>
#include <termios.h>
#include <unistd.h>

BoardSimProcess::~BoardSimProcess()
{
    if (m_process.state() != QProcess::NotRunning) {
        m_process.terminate();
        if (!m_process.waitForFinished(kSerialSafetyMs))
            m_process.kill();
        m_process.waitForFinished(kSerialSafetyMs);
    }
}

bool BoardSimProcess::Start(const QStringList& args)
{
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_process.start(QStringLiteral(KIVOTEC_BOARD_SIM),
        QStringList(args) << QStringLiteral("--exit-with-parent"));
    if (!m_process.waitForStarted(kSerialSafetyMs)) {
        m_error = QStringLiteral("cannot start ") + QStringLiteral(KIVOTEC_BOARD_SIM);
        return false;
    }
    QDeadlineTimer deadline(kSerialSafetyMs);
    while (!m_process.canReadLine()) {
        if (m_process.state() == QProcess::NotRunning || deadline.hasExpired()) {
            m_error = QStringLiteral("board-sim printed no terminal path");
            return false;
        }
        m_process.waitForReadyRead(100);
    }
    m_path = QString::fromLocal8Bit(m_process.readLine()).trimmed();
    return true;
}

void BoardSimProcess::Kill()
{
    if (m_process.state() == QProcess::NotRunning)
        return;
    m_process.kill();
    m_process.waitForFinished(kSerialSafetyMs);
}

BoardCommandLog::BoardCommandLog(const QString& folder)
    : m_path(folder + QStringLiteral("/commands.log"))
{
}

QStringList BoardCommandLog::Args() const { return { QStringLiteral("--log"), m_path }; }

QStringList BoardCommandLog::NewCommands()
{
    QFile file(m_path);
    // Not there yet: nothing has reached the board.
    const QByteArray all = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    const QByteArray added = all.mid(m_seen);
    m_seen = all.size();
    return QString::fromLatin1(added).split(u'\n', Qt::SkipEmptyParts);
}

bool BoardCommandLog::WaitForLines(int lines, int timeoutMs) const
{
    const int watch = inotify_init1(IN_CLOEXEC);
    if (watch < 0)
        return false;
    // Watched before the first look, so a line written in between still wakes the wait.
    const bool watching
        = inotify_add_watch(watch, QFile::encodeName(m_path).constData(), IN_MODIFY) >= 0;
    const QDeadlineTimer deadline(timeoutMs);
    bool enough = false;
    while (watching && !enough) {
        QFile file(m_path);
        enough = file.open(QIODevice::ReadOnly) && file.readAll().count('\n') >= lines;
        if (enough)
            break;
        pollfd pfd { watch, POLLIN, 0 };
        const int left = int(deadline.remainingTime());
        if (left <= 0)
            break;
        if (::poll(&pfd, 1, left) < 0 && errno != EINTR)
            break;
        char events[4096];
        if (pfd.revents & POLLIN)
            (void)::read(watch, events, sizeof events);
    }
    ::close(watch);
    return enough;
}

ScriptedBoard::ScriptedBoard()
{
    char name[256] = {};
    if (openpty(&m_master, &m_slave, name, nullptr, nullptr) != 0 || pipe(m_wake) != 0) {
        m_master = -1;
        return;
    }
    // Raw, as a board's line is, but with the system's control characters (XON, XOFF) kept.
    termios tio {};
    tcgetattr(m_slave, &tio);
    cfmakeraw(&tio);
    tcsetattr(m_slave, TCSANOW, &tio);
    m_path = QString::fromLocal8Bit(name);
}

ScriptedBoard::~ScriptedBoard()
{
    HangUp();
    for (int fd : m_wake) {
        if (fd >= 0)
            close(fd);
    }
}

void ScriptedBoard::Run(std::vector<Step> steps)
{
    m_thread = std::thread([this, steps = std::move(steps)]() { Loop(steps); });
}

QByteArray ScriptedBoard::Received() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_received;
}

bool ScriptedBoard::LineModes(termios& modes) const
{
    return m_slave >= 0 && tcgetattr(m_slave, &modes) == 0;
}

void ScriptedBoard::HangUp()
{
    if (m_thread.joinable()) {
        const char c = 'x';
        [[maybe_unused]] const ssize_t n = write(m_wake[1], &c, 1);
        m_thread.join();
    }
    if (m_master >= 0)
        close(m_master);
    if (m_slave >= 0)
        close(m_slave);
    m_master = m_slave = -1;
}

void ScriptedBoard::Loop(std::vector<Step> steps)
{
    QByteArray pending;
    size_t next = 0;
    // Sleeps in poll so that HangUp can end a gap at once; false once told to stop.
    auto wait = [this](int fd, int ms) {
        pollfd fds[2] = { { m_wake[0], POLLIN, 0 }, { fd, POLLIN, 0 } };
        const int r = poll(fds, fd >= 0 ? 2 : 1, ms);
        if (r > 0 && (fds[0].revents & POLLIN))
            return -1;
        return r;
    };
    while (true) {
        if (wait(m_master, -1) < 0)
            return;
        char buf[512];
        const ssize_t n = read(m_master, buf, sizeof buf);
        if (n <= 0) {
            if (n < 0 && errno != EINTR && errno != EAGAIN && errno != EIO)
                return;
            // The slave end is held open by us, so no hang-up comes from there; just go on.
            continue;
        }
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_received.append(buf, n);
        }
        pending.append(buf, n);
        while (next < steps.size()) {
            const qsizetype at = pending.indexOf(steps[next].command);
            if (at < 0)
                break;
            pending.remove(0, at + steps[next].command.size());
            const Step& step = steps[next++];
            for (qsizetype i = 0; i < step.pieces.size(); ++i) {
                const int pause = i > 0 ? step.gapMs : step.delayMs;
                if (pause > 0 && wait(-1, pause) < 0)
                    return;
                const QByteArray& piece = step.pieces[i];
                qsizetype done = 0;
                while (done < piece.size()) {
                    const ssize_t w
                        = write(m_master, piece.constData() + done, size_t(piece.size() - done));
                    if (w < 0 && errno == EINTR)
                        continue;
                    if (w <= 0)
                        return;
                    done += w;
                }
            }
        }
    }
}

bool RecordingLink::AgentRequest(const QString& jid, const QString& command, QString& reply)
{
    events.append(QStringLiteral("agent ") + jid + QLatin1Char(' ') + command);
    return agent ? agent(jid, command, reply) : false;
}

bool MakeDemoFolder(const QString& folder, const QString& port)
{
    return QProcess::execute(
               QStringLiteral(KIVOTEC_SOURCE_DIR "/scripts/make-demo-folder.sh"), { folder, port })
        == 0;
}
