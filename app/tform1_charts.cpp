// SPDX-License-Identifier: GPL-3.0-or-later
// The main window's part in the chart command: the log request over the link that is up.
#include "app/tform1.h"
#include "charts/chart_command.h"
#include "charts/tfrchart.h"
#include "dashboard/chart_press.h"
#include "device/log_request.h"
#include "device/serial_reopen.h"
#include "platform/com_port.h"
#include "platform/widgets/message_box.h"
#include "platform/widgets/tpanel.h"
#include "xmpp/xmpp.h"

bool TForm1::TextRequest(
    ComPort& serial, XMPP& xmpp, QString& reply, const QString& command, bool* cut)
{
    reply.clear();
    if (cut)
        *cut = false;
    if (SerialMode->isChecked())
        return SerialLogRequest(serial, *this, command, reply, cut);
    if (!XMPPMode->isChecked())
        return false;
    const QString jid = PlRemoteJID->Caption();
    if (jid.isEmpty())
        return false;
    QString body;
    if (!xmpp.AgentRequest(jid, command, body))
        return false;
    // The agent's answer carries no status line of its own; the serial one does.
    reply = body + QStringLiteral("\nOK");
    return true;
}

bool TForm1::LogRequest(const QString& command, QString& reply, bool& cut)
{
    try {
        return TextRequest(*Serial, m_client, reply, command, &cut);
    } catch (const EComPort& e) {
        // A line that has gone: no log, and the port is opened again as after a failed poll.
        SerialRetry->Fail(e.Message());
        reply.clear();
        return false;
    }
}

void TForm1::ChartButtonPress(const ChartPress& press)
{
    if (!FrChart)
        return;
    ReportExceptions([this, &press] { RunChartCommand(press, *this, *FrChart); });
}
