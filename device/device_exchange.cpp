// SPDX-License-Identifier: GPL-3.0-or-later
// DeviceExchange over the serial port or through an XMPP agent.
#include "device/device_exchange.h"

#include "device/device_link.h"
#include "device/serial_transport.h"
#include "platform/cp1250.h"

QByteArray CommandBytes(const QString& command)
{
    if (const std::optional<QByteArray> all = Cp1250::Encode(command))
        return *all;
    QByteArray bytes;
    for (qsizetype i = 0; i < command.size(); ++i) {
        // A surrogate pair is one character the code page lacks, not two.
        const qsizetype width = command.at(i).isHighSurrogate() && i + 1 < command.size() ? 2 : 1;
        const std::optional<QByteArray> one = Cp1250::Encode(QStringView(command).mid(i, width));
        bytes += one ? *one : QByteArray("?");
        i += width - 1;
    }
    return bytes;
}

uint8_t SerialExchange(ComPort& port, SerialLink& link, const QString& command, FrameBuffer& data)
{
    FrameBuffer received {};
    const QByteArray bytes = CommandBytes(command);
    if (!SerialTransfer(port, link, reinterpret_cast<const uint8_t*>(bytes.constData()),
            int(bytes.size()), received.data(), int(received.size()), ReplyEnd::Frame))
        return 0;
    return CheckFrame(received, data);
}

namespace {

uint8_t XmppPath(DeviceLink& link, const QString& command, FrameBuffer& data)
{
    const QString jid = link.RemoteJID();
    if (jid.isEmpty())
        return 0;
    link.StopPolling();
    QString reply;
    if (!link.AgentRequest(jid, command, reply)) {
        link.StartPolling();
        return 0;
    }
    const uint8_t n = CheckFrame(FrameFromBase64(reply), data);
    link.StartPolling();
    return n;
}

} // namespace

uint8_t DeviceExchange(ComPort& port, DeviceLink& link, const QString& command, FrameBuffer& data)
{
    if (link.SerialModeMarked())
        return SerialExchange(port, link, command, data);
    if (link.XMPPModeMarked())
        return XmppPath(link, command, data);
    return 0;
}
