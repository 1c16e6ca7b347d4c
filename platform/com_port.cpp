// SPDX-License-Identifier: GPL-3.0-or-later
// The board's serial port over QSerialPort.
#include "platform/com_port.h"

#include "platform/ini_file.h"

#include <QDeadlineTimer>
#include <QSerialPort>
#include <algorithm>
#include <climits>
#ifdef Q_OS_UNIX
#include <cerrno>
#include <cstring>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>
#endif

namespace {

// A write that has not left within this time counts as failed, whatever the rate or flow.
constexpr int kWriteTimeoutMs = 2000;

QSerialPort::StopBits ToQt(StopBits stop)
{
    switch (stop) {
    case StopBits::OnePointFive:
        return QSerialPort::OneAndHalfStop;
    case StopBits::Two:
        return QSerialPort::TwoStop;
    case StopBits::One:
        break;
    }
    return QSerialPort::OneStop;
}

QSerialPort::Parity ToQt(Parity parity)
{
    switch (parity) {
    case Parity::Odd:
        return QSerialPort::OddParity;
    case Parity::Even:
        return QSerialPort::EvenParity;
    case Parity::Mark:
        return QSerialPort::MarkParity;
    case Parity::Space:
        return QSerialPort::SpaceParity;
    case Parity::None:
        break;
    }
    return QSerialPort::NoParity;
}

QSerialPort::FlowControl ToQt(FlowControl flow)
{
    switch (flow) {
    case FlowControl::Hardware:
        return QSerialPort::HardwareControl;
    case FlowControl::Software:
        return QSerialPort::SoftwareControl;
    // The original's "Custom" is whatever the line flags said; ours holds no such flags, so it
    // is no flow control, which is also what the application itself sets.
    case FlowControl::None:
    case FlowControl::Custom:
        break;
    }
    return QSerialPort::NoFlowControl;
}

QSerialPort::DataBits ToQtDataBits(int bits)
{
    switch (bits) {
    case 5:
        return QSerialPort::Data5;
    case 6:
        return QSerialPort::Data6;
    case 7:
        return QSerialPort::Data7;
    default:
        break;
    }
    return QSerialPort::Data8;
}

} // namespace

EComPort::EComPort(int code, const QString& message)
    : std::runtime_error(message.toStdString())
    , m_code(code)
{
}

QString EComPort::Message() const { return QString::fromStdString(what()); }

ComPort::ComPort(QObject* parent)
    : QObject(parent)
    , m_port(new QSerialPort(this))
{
    setObjectName(QStringLiteral("Serial"));
    // Qt reads whatever arrives into its own buffer whenever the event loop runs: unbounded, a
    // board that sends without end would fill the memory between two exchanges. Full, it leaves
    // the bytes to the system, which holds a few kilobytes and drops or holds back the rest.
    m_port->setReadBufferSize(kReadBufferBytes);
    connect(m_port, &QSerialPort::readyRead, this, [this]() {
        if (m_notify)
            emit RxChar();
    });
}

ComPort::~ComPort() = default;

void ComPort::Fail(int code, const QString& what) { Fail(code, what, m_port->errorString()); }

void ComPort::Fail(int code, const QString& what, const QString& reason)
{
    m_port->clearError();
    throw EComPort(
        code, what + QStringLiteral(" (") + m_settings.Port + QStringLiteral("): ") + reason);
}

void ComPort::LineFailed(const QString& what) { LineFailed(what, m_port->errorString()); }

void ComPort::LineFailed(const QString& what, const QString& reason)
{
    // A failed line stays failed (a hung-up terminal, an unplugged adapter) and its descriptor
    // stays readable for good, so Qt's read notifier would fire without end: the descriptor is
    // let go at once. The port still counts as open until Close, which tidies up as usual.
    m_port->close();
    m_port->clearError();
    m_lineLost = true;
    throw EComPort(ComError::ReadFailed,
        what + QStringLiteral(" (") + m_settings.Port + QStringLiteral("): ") + reason);
}

void ComPort::NotOpen(int code)
{
    throw EComPort(
        code, QStringLiteral("the port ") + m_settings.Port + QStringLiteral(" is not open"));
}

void ComPort::SetPort(const QString& name)
{
    m_settings.Port = name;
    RememberPort();
}

void ComPort::RememberPort()
{
    constexpr qsizetype kKept = 8;
    if (m_settings.Port.isEmpty())
        return;
    m_used.removeAll(m_settings.Port);
    m_used.prepend(m_settings.Port);
    if (m_used.size() > kKept)
        m_used.resize(kKept);
}

void ComPort::SetSettings(const ComPortSettings& settings)
{
    m_settings = settings;
    RememberPort();
    if (m_port->isOpen()) {
        Apply();
        m_port->clearError();
    }
}

void ComPort::Apply()
{
    m_port->setBaudRate(m_settings.EffectiveBaudRate());
    m_port->setDataBits(ToQtDataBits(m_settings.DataBits));
    m_port->setParity(ToQt(m_settings.Par));
    m_port->setStopBits(ToQt(m_settings.Stop));
    m_port->setFlowControl(ToQt(m_settings.Flow));
#ifdef Q_OS_UNIX
    // Qt lets any received byte end an XOFF; XON/XOFF flow as the application means it waits
    // for the XON, so noise on the line cannot restart the output early.
    termios modes;
    if (m_port->isOpen() && m_settings.Flow == FlowControl::Software
        && tcgetattr(int(m_port->handle()), &modes) == 0 && (modes.c_iflag & IXANY)) {
        modes.c_iflag &= ~tcflag_t(IXANY);
        tcsetattr(int(m_port->handle()), TCSANOW, &modes);
    }
#endif
}

void ComPort::Open()
{
    if (Connected())
        return;
    m_port->clearError();
    m_port->setPortName(m_settings.Port);
    Apply();
    if (!m_port->open(QIODevice::ReadWrite))
        Fail(ComError::OpenFailed, QStringLiteral("cannot open the port"));
    Apply();
    // Held inactive as the application wants them. A pseudo-terminal has no such lines and
    // refuses; that is no reason to give up the port.
    m_port->setDataTerminalReady(false);
    if (m_settings.Flow != FlowControl::Hardware)
        m_port->setRequestToSend(false);
    m_port->clearError();
    if (AfterOpen)
        AfterOpen();
}

void ComPort::Close()
{
    if (!Connected())
        return;
    m_lineLost = false;
    m_port->clearError();
    if (m_port->isOpen())
        m_port->close();
    // Closing puts the line's old modes back, which a port whose far end has gone (an unplugged
    // adapter, a pseudo-terminal whose master is closed) refuses; it is closed all the same.
    const QSerialPort::SerialPortError error = m_port->error();
    const bool failed = error != QSerialPort::NoError && error != QSerialPort::ResourceError;
    const QString reason = m_port->errorString();
    m_port->clearError();
    if (AfterClose)
        AfterClose();
    if (failed)
        throw EComPort(ComError::CloseFailed,
            QStringLiteral("closing the port (") + m_settings.Port + QStringLiteral("): ")
                + reason);
}

bool ComPort::Connected() const { return m_port->isOpen() || m_lineLost; }

void ComPort::ClearBuffer(bool input, bool output)
{
    QSerialPort::Directions dirs;
    if (input)
        dirs |= QSerialPort::Input;
    if (output)
        dirs |= QSerialPort::Output;
    if (!m_port->isOpen())
        NotOpen(ComError::ClearFailed);
    if (!dirs)
        return;
    // No clearError() first: clearing looks up a translated text every time, and a failed
    // clear() sets its own error over any older one.
    if (!m_port->clear(dirs))
        Fail(ComError::ClearFailed, QStringLiteral("cannot clear the buffers"));
}

#ifdef Q_OS_UNIX
namespace {

QString SystemError(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

// Waits for the descriptor to allow events, up to timeoutMs (never less than 0); the events
// that came, 0 after the time-out, -1 with errno set when the wait failed.
int WaitFor(int fd, short events, int timeoutMs)
{
    const QDeadlineTimer deadline(std::max(timeoutMs, 0));
    for (;;) {
        pollfd p { fd, events, 0 };
        const int n = ::poll(&p, 1, int(deadline.remainingTime()));
        if (n > 0)
            return p.revents;
        if (n == 0)
            return 0;
        if (errno != EINTR)
            return -1;
    }
}

} // namespace
#endif

// The exchange goes straight to the port's descriptor where there is one: QSerialPort's own
// write and wait register and drop socket notifiers with the event loop at every request, each
// one a wake-up of the loop, and its waits look at the port more than once. QSerialPort keeps
// what it does well, the opening and the line's settings; the bytes its read notifier takes in
// between two exchanges (a late reply, noise) are read from its buffer first.
void ComPort::Write(const uint8_t* bytes, int count)
{
    if (!m_port->isOpen())
        NotOpen(ComError::WriteFailed);
    if (count <= 0)
        return;
        // A write reported as failed must never reach the board later, when the line frees up while
        // the user reads the message: what is still queued is dropped.
#ifdef Q_OS_UNIX
    const int fd = int(m_port->handle());
    const auto failed = [&](const QString& reason) {
        ::tcflush(fd, TCOFLUSH);
        Fail(ComError::WriteFailed, QStringLiteral("write failed"), reason);
    };
    const QDeadlineTimer deadline(kWriteTimeoutMs);
    int done = 0;
    while (done < count) {
        const ssize_t n = ::write(fd, bytes + done, size_t(count - done));
        if (n > 0) {
            done += int(n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno != EAGAIN)
            failed(SystemError(errno));
        // The line holds the bytes back (flow control): they must leave within the time.
        const int ready = WaitFor(fd, POLLOUT, int(deadline.remainingTime()));
        if (ready < 0)
            failed(SystemError(errno));
        if (ready == 0)
            failed(QStringLiteral("the bytes did not leave in time"));
        if (!(ready & POLLOUT))
            failed(QStringLiteral("the line was hung up"));
    }
#else
    m_port->clearError();
    const auto failed = [this] {
        m_port->clear(QSerialPort::Output);
        Fail(ComError::WriteFailed, QStringLiteral("write failed"));
    };
    if (m_port->write(reinterpret_cast<const char*>(bytes), count) != count)
        failed();
    const QDeadlineTimer deadline(kWriteTimeoutMs);
    while (m_port->bytesToWrite() > 0) {
        if (deadline.hasExpired() || !m_port->waitForBytesWritten(int(deadline.remainingTime())))
            failed();
    }
#endif
}

bool ComPort::WaitForRxChar(int timeoutMs)
{
    if (m_notify)
        throw EComPort(ComError::WaitRefused,
            QStringLiteral("waiting refused while received-data notifications are on (")
                + m_settings.Port + QStringLiteral(")"));
    if (m_port->bytesAvailable() > 0)
        return true;
    if (m_lineLost)
        throw EComPort(ComError::ReadFailed,
            QStringLiteral("the line has failed (") + m_settings.Port + QStringLiteral(")"));
    if (!m_port->isOpen())
        NotOpen(ComError::WaitFailed);
#ifdef Q_OS_UNIX
    const int fd = int(m_port->handle());
    const int ready = WaitFor(fd, POLLIN, timeoutMs);
    if (ready < 0)
        Fail(ComError::WaitFailed, QStringLiteral("waiting failed"), SystemError(errno));
    if (ready & POLLNVAL)
        Fail(ComError::WaitFailed, QStringLiteral("waiting failed"),
            QStringLiteral("the port's descriptor is not open"));
    if (!(ready & (POLLHUP | POLLERR)))
        return (ready & POLLIN) != 0;
    // The far end hung up, or the line failed: what it sent before is still read, and then
    // nothing ever comes again.
    int waiting = 0;
    if (::ioctl(fd, FIONREAD, &waiting) == 0 && waiting > 0)
        return true;
    LineFailed(QStringLiteral("the line was hung up"), QStringLiteral("hang-up"));
#else
    m_port->clearError();
    if (m_port->waitForReadyRead(std::max(timeoutMs, 0)))
        return true;
    switch (m_port->error()) {
    case QSerialPort::TimeoutError:
        m_port->clearError();
        return false;
    case QSerialPort::ReadError:
    case QSerialPort::ResourceError:
        LineFailed(QStringLiteral("read failed"));
    case QSerialPort::NoError:
        // Readable but nothing to read: the far end hung up.
        LineFailed(QStringLiteral("the line was hung up"));
    default:
        break;
    }
    Fail(ComError::WaitFailed, QStringLiteral("waiting failed"));
#endif
}

int ComPort::InputCount()
{
    qint64 count = m_port->bytesAvailable();
#ifdef Q_OS_UNIX
    int waiting = 0;
    if (m_port->isOpen() && ::ioctl(int(m_port->handle()), FIONREAD, &waiting) == 0)
        count += waiting;
#else
    // Qt moves bytes from the system only inside its waits, so look without waiting.
    if (m_port->isOpen()) {
        m_port->waitForReadyRead(0);
        m_port->clearError();
        count = m_port->bytesAvailable();
    }
#endif
    return int(std::min<qint64>(count, INT_MAX));
}

int ComPort::Read(uint8_t* buffer, int count)
{
    if (!m_port->isOpen())
        NotOpen(ComError::ReadFailed);
    if (count <= 0)
        return 0;
#ifndef Q_OS_UNIX
    m_port->clearError();
#endif
    qint64 n = 0;
    if (m_port->bytesAvailable() > 0) {
        n = m_port->read(reinterpret_cast<char*>(buffer), count);
        if (n < 0)
            LineFailed(QStringLiteral("read failed"));
    }
#ifdef Q_OS_UNIX
    // One read takes what the system holds. The line is raw with no minimum count, so nothing
    // waiting reads as 0 bytes (or EAGAIN); a hung-up line shows in the wait.
    for (;;) {
        if (n >= count)
            break;
        const ssize_t got = ::read(int(m_port->handle()), buffer + n, size_t(count - n));
        if (got >= 0) {
            n += got;
            break;
        }
        if (errno == EINTR)
            continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK)
            break;
        // A pseudo-terminal whose other end closed says EIO.
        LineFailed(QStringLiteral("read failed"), SystemError(errno));
    }
#endif
    return int(n);
}

void ComPort::LoadSettings(const QString& fileName)
{
    ComPortSettings loaded = m_settings;
    try {
        LoadComPortSettings(IniFile(fileName), loaded);
    } catch (const std::exception& e) {
        throw EComPort(ComError::LoadFailed, QString::fromStdString(e.what()));
    }
    SetSettings(loaded);
}

void ComPort::StoreSettings(const QString& fileName) const
{
    try {
        IniFile ini(fileName);
        StoreComPortSettings(ini, m_settings);
    } catch (const EIniFileException& e) {
        throw EComPort(ComError::StoreFailed, e.Message());
    } catch (const std::exception& e) {
        throw EComPort(ComError::StoreFailed, QString::fromStdString(e.what()));
    }
}

void ComPort::SetRxCharNotifications(bool on) { m_notify = on; }
