// SPDX-License-Identifier: GPL-3.0-or-later
// The board's serial port over QSerialPort: open by name, the basic settings, clear, write, wait,
// count and read, with failures raised as EComPort carrying the original component's codes.
#pragma once

#include "platform/com_port_settings.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <stdexcept>

class QSerialPort;

// The codes are those of the component the application was written against, so messages keyed
// on them keep their meaning; callers only tell 1, 2 and 3 apart from the rest.
namespace ComError {
constexpr int OpenFailed = 1;
constexpr int WriteFailed = 2;
constexpr int ReadFailed = 3;
constexpr int ClearFailed = 5;
constexpr int StoreFailed = 16;
constexpr int LoadFailed = 17;
constexpr int WaitRefused = 20; // received-data notifications are switched on
constexpr int WaitFailed = 21;
constexpr int CloseFailed = 24;
}

class EComPort : public std::runtime_error
{
public:
    EComPort(int code, const QString& message);
    int Code() const { return m_code; }
    QString Message() const;

private:
    int m_code;
};

class ComPort : public QObject
{
    Q_OBJECT
public:
    // The most received bytes held waiting to be read; reading makes room for more.
    static constexpr qint64 kReadBufferBytes = 64 * 1024;

    explicit ComPort(QObject* parent = nullptr);
    ~ComPort() override;

    const ComPortSettings& Settings() const { return m_settings; }
    // Rate, framing and flow take effect at once on an open port; a new name at the next Open.
    void SetSettings(const ComPortSettings& settings);
    const QString& Port() const { return m_settings.Port; }
    // A short name ("ttyUSB0", "COM3") or a full path (a pseudo-terminal, /dev/serial/by-id/...).
    void SetPort(const QString& name);
    // The names this port had in this run, the latest first, so the setup dialog can offer a
    // typed path again after another port was chosen.
    const QStringList& UsedPorts() const { return m_used; }

    // Runs AfterOpen inside the call once the port is open; an exception from AfterOpen leaves
    // the port open and passes on. Throws code 1 when the port cannot be opened. Does nothing
    // when the port is open already.
    void Open();
    // Runs AfterClose once the port is closed. Throws code 24 when the system reported a failure;
    // the port is closed all the same. Does nothing when the port is closed.
    void Close();
    // Also true after a read error (code 3) let go of a failed line, until Close.
    bool Connected() const;

    std::function<void()> AfterOpen;
    std::function<void()> AfterClose;

    // Throws code 5.
    void ClearBuffer(bool input, bool output);
    // Returns once the bytes have gone to the system; throws code 2.
    void Write(const uint8_t* bytes, int count);
    // True as soon as received bytes are waiting, at once when some are waiting already; false
    // when none came within timeoutMs. Sleeps in the system's wait, never spins. Throws code 20
    // while RxChar notifications are on, code 3 when the line fails or hangs up (the line is
    // then let go of, and every later wait throws 3 until Close), 21 otherwise.
    bool WaitForRxChar(int timeoutMs);
    // Bytes received and not read yet, including those the system holds.
    int InputCount();
    // Reads up to count waiting bytes without waiting; throws code 3, letting go of the line.
    int Read(uint8_t* buffer, int count);

    // configport.ini form, section "Serial". Throw codes 17 and 16.
    void LoadSettings(const QString& fileName);
    void StoreSettings(const QString& fileName) const;

    // The stand-in for the component's monitoring thread: while on, RxChar is emitted for
    // received data from the event loop and the explicit wait is refused.
    void SetRxCharNotifications(bool on);
    bool RxCharNotifications() const { return m_notify; }

signals:
    void RxChar();

private:
    void Apply();
    [[noreturn]] void Fail(int code, const QString& what);
    [[noreturn]] void Fail(int code, const QString& what, const QString& reason);
    [[noreturn]] void NotOpen(int code);
    [[noreturn]] void LineFailed(const QString& what);
    [[noreturn]] void LineFailed(const QString& what, const QString& reason);

    QSerialPort* m_port;
    void RememberPort();

    ComPortSettings m_settings;
    QStringList m_used;
    bool m_notify = false;
    bool m_lineLost = false;
};
