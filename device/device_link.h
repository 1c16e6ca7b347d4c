// What the device link needs of the main window: which link is up, the chosen agent, the poll
// timer, the serial port's warning box and the XMPP agent request.
#pragma once

#include <QString>

class DeviceLink
{
public:
    virtual ~DeviceLink() = default;

    // The check marks of the menu items SerialMode and XMPPMode: the record of which link is up.
    virtual bool SerialModeMarked() const = 0;
    virtual bool XMPPModeMarked() const = 0;
    // The caption of PlRemoteJID: the agent driven in client mode.
    virtual QString RemoteJID() const = 0;

    // Timer1.
    virtual void StartPolling() = 0;
    virtual void StopPolling() = 0;

    // A modal warning box without owner window, caption "Błąd portu szeregowego".
    virtual void ShowSerialPortError(const QString& text) = 0;

    // XMPP::AgentRequest: true when the agent's answer arrived, reply then holding its body.
    virtual bool AgentRequest(const QString& jid, const QString& command, QString& reply) = 0;

    // A stop asked for from outside while an exchange runs (kivotec-serve's SIGTERM): the
    // serial exchange under way is given up within kAbandonCheckMs, as if the board had not
    // answered, and none is begun. The waits look only when CanAbandon says a stop may come:
    // a link that never gives up is waited for in one piece.
    virtual bool CanAbandon() const { return false; }
    virtual bool ExchangeAbandoned() const { return false; }
};
