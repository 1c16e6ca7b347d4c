// SPDX-License-Identifier: GPL-3.0-or-later
// What the device link needs of the main window besides the serial side: which link is up, the
// chosen agent, the poll timer and the XMPP agent request.
#pragma once

#include "device/serial_link.h"

#include <QString>

class DeviceLink : public SerialLink
{
public:
    // The check marks of the menu items SerialMode and XMPPMode: the record of which link is up.
    virtual bool SerialModeMarked() const = 0;
    virtual bool XMPPModeMarked() const = 0;
    // The caption of PlRemoteJID: the agent driven in client mode.
    virtual QString RemoteJID() const = 0;

    // Timer1, which the window has.
    void StartPolling() override = 0;
    void StopPolling() override = 0;

    // XMPP::AgentRequest: true when the agent's answer arrived, reply then holding its body.
    virtual bool AgentRequest(const QString& jid, const QString& command, QString& reply) = 0;
};
