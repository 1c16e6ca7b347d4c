// SPDX-License-Identifier: GPL-3.0-or-later
#include "device/serial_reopen.h"

#include "platform/com_port.h"
#include "platform/com_port_settings.h"

#include <QFileInfo>
#include <utility>

SerialReopen::SerialReopen(ComPort& port, QObject* parent)
    : QObject(parent)
    , m_port(port)
{
    m_timer.setInterval(RetryMs);
    connect(&m_timer, &QTimer::timeout, this, &SerialReopen::Check);
}

void SerialReopen::Watch() { m_timer.start(); }

void SerialReopen::Stop()
{
    m_timer.stop();
    m_lost = false;
}

bool SerialReopen::Open()
{
    QString failure;
    m_reopening = true;
    try {
        m_port.Open();
    } catch (const EComPort& e) {
        failure = e.Message();
    }
    m_reopening = false;
    // A failed write inside AfterOpen has closed the port through Fail already.
    if (failure.isEmpty() && m_port.Connected()) {
        if (std::exchange(m_lost, false))
            emit Back();
        return true;
    }
    CloseQuietly();
    if (!std::exchange(m_lost, true))
        emit OpenFailed(failure);
    return false;
}

void SerialReopen::Fail(const QString& why)
{
    CloseQuietly();
    // During an attempt the loss is known already; the attempt itself reports how it ended.
    if (m_reopening)
        return;
    if (!std::exchange(m_lost, true))
        emit Lost(why);
}

// A USB adapter that is pulled out may give no error until the next command; its device node
// goes at once.
void SerialReopen::Check()
{
    const bool present = QFileInfo::exists(PortDevicePath(m_port.Port()));
    if (!m_port.Connected()) {
        if (m_lost && present)
            Open();
        return;
    }
    if (!present)
        Fail(QStringLiteral("urządzenie zniknęło"));
}

void SerialReopen::CloseQuietly()
{
    const bool reopening = std::exchange(m_reopening, true);
    try {
        m_port.Close();
    } catch (const EComPort&) {
        // A port whose far end has gone refuses to put its modes back; it is closed all the same.
    }
    m_reopening = reopening;
}
