// SPDX-License-Identifier: GPL-3.0-or-later
// The main window's side of the overview: opening it, driving the agent chosen there, and telling
// it the answers of the agent this window polls itself.
#include "app/tform1.h"
#include "dashboard/card.h"
#include "overview/tfroverview.h"
#include "platform/widgets/tpanel.h"
#include "roster/tfrroster.h"

#include <QTimer>

void TForm1::MnOverviewClick()
{
    if (!XMPPMode->isChecked())
        return;
    if (!FrOverview) {
        FrOverview = new TFrOverview(
            m_client, *XMPPSession, [this](const QString& jid) { ChooseAgent(jid); }, this);
        // The agent driven here is polled here, every second; the overview takes its answers.
        FrOverview->Watch->Driven
            = [this] { return XMPPMode->isChecked() ? PlRemoteJID->Caption() : QString(); };
    }
    FrOverview->show();
    FrOverview->raise();
    FrOverview->activateWindow();
}

bool TForm1::OverviewOpen() const { return FrOverview && FrOverview->isVisible(); }

void TForm1::ChooseAgent(const QString& jid)
{
    // A roster window open meanwhile has the choice.
    if (!XMPPMode->isChecked() || !XMPPSession->IsLoggedIn() || (FrRoster && FrRoster->isVisible()))
        return;
    Timer1->stop();
    m_dashboard.Clear();
    m_rejoining = false;
    // As the roster window leaves it when it opens.
    PlServer->setToolTip(QString());
    PlServer->SetCaption(QString());
    PlServer->SetColor(clBtnFace);
    PlRemoteJID->SetCaption(jid);
    PlRemoteJID->SetColor(clWhite);
    DriveChosenAgent();
    activateWindow();
}

void TForm1::DriveChosenAgent()
{
    if (!PlRemoteJID->Caption().isEmpty()) {
        AgentChosen();
    } else {
        // The polls send nothing until an agent is chosen.
        Timer1->setInterval(PollMs);
        Timer1->start();
    }
    // The agent no longer driven is asked by the overview again, the new one no more.
    if (FrOverview)
        FrOverview->Watch->Refresh();
}
