// SPDX-License-Identifier: GPL-3.0-or-later
// The link of a window in plain serial mode that only polls: what the serial benchmarks hand the
// exchange, so that it asks the board itself and says its errors on stderr.
#pragma once

#include "device/device_link.h"

#include <QString>
#include <cstdio>

class SerialOnly : public DeviceLink
{
public:
    bool SerialModeMarked() const override { return true; }
    bool XMPPModeMarked() const override { return false; }
    QString RemoteJID() const override { return QString(); }
    void StartPolling() override { }
    void StopPolling() override { }
    void ShowSerialPortError(const QString& text) override
    {
        std::fprintf(stderr, "serial error: %s\n", qPrintable(text));
    }
    bool AgentRequest(const QString&, const QString&, QString&) override { return false; }
};
