// SPDX-License-Identifier: GPL-3.0-or-later
// The XMPP side of the main window: the connection commands, the socket's notifications, the
// events of the stanza reader, and the server mode that serves the board to roster contacts.
#include "app/link_status.h"
#include "app/tform1.h"
#include "dashboard/card.h"
#include "device/serial_reopen.h"
#include "overview/tfroverview.h"
#include "platform/client_socket.h"
#include "platform/com_port.h"
#include "platform/com_port_settings.h"
#include "platform/ini_file.h"
#include "platform/settings_files.h"
#include "platform/widgets/message_box.h"
#include "platform/widgets/tpanel.h"
#include "roster/tfrroster.h"
#include "server/board_server.h"
#include "server/certificate_text.h"
#include "xmpp/xmpp.h"
#include "xmpp/xmpp_settings.h"

#include <QComboBox>
#include <QDateTime>
#include <QGuiApplication>
#include <QHostInfo>
#include <QMenu>
#include <QTimer>
#include <algorithm>
#include <utility>

namespace {

const QString kXmppError = QStringLiteral("Błąd XMPP");

}

void TForm1::XMPPModeClick()
{
    if (!AccountReady())
        return;
    StartXMPPConnection();
    XMPPMode->setChecked(true);
    // A server that never answers must not leave the user without a way out.
    MnDisconnect->setEnabled(true);
}

void TForm1::PlServerClick()
{
    if (!PlServer->isEnabled())
        return;
    // Presented while nobody was asked; the attempts went on meanwhile.
    if (m_certificate) {
        const UntrustedCertificate certificate = *m_certificate;
        if (!AskTrustCertificate(certificate)) {
            CloseXMPPConnection();
            return;
        }
        m_certificate.reset();
        PlServer->setToolTip(QString());
        XMPPSession->Trust(certificate.Fingerprint);
        return;
    }
    if (PlServer->Caption() == QStringLiteral("Włącz serwer")) {
        // A password that was not saved is asked for here, as client mode does; without it the
        // server would only refuse the login.
        if (AccountReady())
            StartXMPPConnection();
    } else {
        CloseXMPPConnection();
    }
}

// Opens the login dialog when a part of the account is missing; false when there is still no
// server to connect to.
bool TForm1::AccountReady()
{
    if (m_client.UserName.isEmpty() || XMPPSocket->Host().isEmpty() || m_client.Password.isEmpty())
        XMPPSetupClick();
    return !XMPPSocket->Host().isEmpty();
}

void TForm1::StartXMPPConnection() { XMPPSession->Start(); }

void TForm1::CloseXMPPConnection()
{
    m_certificate.reset();
    XMPPReconnectCountdown->stop();
    PlServer->setToolTip(QString());
    XMPPSession->Close();
}

// The attempt has ended on the session's login deadline, with nobody waiting for it to come back.
void TForm1::XMPPLoginTimeout()
{
    MessageBox(QStringLiteral("Serwer XMPP nie odpowiedział w wyznaczonym czasie; połączenie "
                              "przerwano."),
        kXmppError, MbIcon::Warning);
}

// "Serwer" or "Klient", the PC's name, then the board's port and channel or the start time.
QString TForm1::XMPPResource() const
{
    const QString host = QHostInfo::localHostName();
    if (SerialMode->isChecked())
        return ServerResource(host, PortShortName(Serial->Port()), ChannelText);
    QString resource = QStringLiteral("Klient");
    // The PC's own name, as the roster window of another PC shows it; none when unknown.
    if (!host.isEmpty())
        resource += QLatin1Char('/') + host;
    if (XMPPMode->isChecked())
        resource += QLatin1Char('/') + QString::number(QDateTime::currentSecsSinceEpoch());
    return resource;
}

void TForm1::XMPPSocketConnect() { SetSettingsItemsEnabled(false); }

// The connection has ended. When the session makes it again the window stays in its mode: a
// server polls its board meanwhile, a client keeps its agent and the last values, grey.
void TForm1::XMPPSocketDisconnect()
{
    const bool again = XMPPSession->KeepTrying();
    SetLinkStatus(PlXMPP, again ? LinkStatus::Error : LinkStatus::Disconnected);
    if (SerialMode->isChecked()) {
        // Server mode ended; the serial link is still open and local polling resumes.
        m_dashboard.Clear();
        PlRemoteJID->SetCaption(QString());
        PlServer->SetCaption(QStringLiteral("Włącz serwer"));
        PlServer->SetColor(clBtnFace);
        if (!again)
            PlServer->setToolTip(QString());
        Timer1->setInterval(PollMs);
        Timer1->start();
        Timer2->stop();
        m_server->ForgetServed();
        ShowServedClients();
        m_dashboard.Build(PageControl2, PgEditMenu, SerialSet());
        // Grey while the port is being opened again: no frame can fill it.
        m_dashboard.SetStale(SerialRetry->IsLost());
        return;
    }
    if (again && XMPPMode->isChecked()) {
        Timer1->stop();
        Timer2->stop();
        m_rejoining = !PlRemoteJID->Caption().isEmpty();
        m_dashboard.SetStale(true);
        // Another agent is chosen once there is a roster to choose from.
        PlRemoteJID->setEnabled(false);
        return;
    }
    m_rejoining = false;
    m_dashboard.Clear();
    // Its agents are those of the account that has gone.
    if (FrOverview)
        FrOverview->close();
    MnConnect->menuAction()->setEnabled(true);
    MnDisconnect->setEnabled(false);
    Timer1->stop();
    Timer2->stop();
    m_server->ForgetServed();
    ShowServedClients();
    CbSelChan->setEnabled(false);
    HC12Mode->setEnabled(true);
    XMPPMode->setChecked(false);
    PlRemoteJID->setEnabled(false);
    PlRemoteJID->SetCaption(QString());
    PlRemoteJID->SetColor(clBtnFace);
    PlServer->setEnabled(false);
    PlServer->SetCaption(QString());
    PlServer->SetColor(clBtnFace);
    PlServer->setToolTip(QString());
    SetSettingsItemsEnabled(true);
}

// Only for someone who is watching: while the session tries again, nobody may be at the PC, and
// a box for every attempt would pile up unanswered. The reason goes to PlServer's hint then.
void TForm1::XMPPConnectionLost(XmppSession::Loss loss, int socketError, const QString& why)
{
    m_lostWhy = why;
    if (XMPPSession->KeepTrying())
        return;
    if (loss == XmppSession::Loss::SocketError)
        XMPPSocketError(socketError);
    else if (loss == XmppSession::Loss::LoginDeadline)
        XMPPLoginTimeout();
}

void TForm1::XMPPSocketError(int kind)
{
    XMPPMode->setChecked(false);
    SetSettingsItemsEnabled(true);
    SetLinkStatus(PlXMPP, LinkStatus::Disconnected);
    MessageBox(ClientSocket::ErrorText(kind), kXmppError, MbIcon::Warning);
}

// The attempt ended on the way in (no TLS where it is required, data we cannot take): the user
// learns why, unless the session is trying again by itself.
void TForm1::XMPPAttemptRefused(XmppSession::Refusal refusal, const QString& detail)
{
    if (XMPPSession->KeepTrying())
        return;
    switch (refusal) {
    case XmppSession::Refusal::TlsRequired:
        MessageBox(QStringLiteral("Serwer XMPP nie oferuje szyfrowania połączenia (TLS); "
                                  "połączenie przerwano."),
            kXmppError, MbIcon::Warning);
        break;
    case XmppSession::Refusal::TlsFailed:
        MessageBox(QStringLiteral("Nie udało się zestawić szyfrowanego połączenia: ") + detail,
            kXmppError, MbIcon::Warning);
        break;
    case XmppSession::Refusal::BadData:
        MessageBox(QStringLiteral("Serwer XMPP przysłał nieprawidłowe dane; połączenie przerwano."),
            kXmppError, MbIcon::Warning);
        break;
    }
}

void TForm1::XMPPAuthSuccess()
{
    MnConnect->menuAction()->setEnabled(false);
    MnDisconnect->setEnabled(true);
    PortCOM->setEnabled(false);
    HC12Mode->setEnabled(false);
    SetLinkStatus(PlXMPP, LinkStatus::Connected);
    m_certificate.reset();
    XMPPReconnectCountdown->stop();
    PlServer->setToolTip(QString());
    if (XMPPMode->isChecked()) {
        PlRemoteJID->setEnabled(true);
        // Enabled only to be clicked while it counted down.
        PlServer->setEnabled(false);
        PlServer->SetCaption(QString());
        PlServer->SetColor(clBtnFace);
    } else if (PlServer->isEnabled()) {
        // The dashboard stays, and the board is still polled here whenever no contact has asked
        // of late (OnRelayDone): whoever sits at this PC watches it as in serial mode.
        PlServer->SetCaption(QStringLiteral("Wyłącz serwer"));
        Timer2->start();
        m_server->ForgetServed();
        ShowServedClients();
    }
}

void TForm1::XMPPAuthFail()
{
    XMPPMode->setChecked(false);
    SetSettingsItemsEnabled(true);
    SetLinkStatus(PlXMPP, LinkStatus::Disconnected);
    MessageBox(QStringLiteral("Błąd autoryzacji na serwerze: ") + XMPPSocket->Host(), kXmppError,
        MbIcon::Warning);
    // Closed, so that the next attempt (a corrected password) opens a new connection; an open
    // one would take no second login.
    CloseXMPPConnection();
}

// Stored in the roster by the session already.
void TForm1::XMPPPresence(const TPL& p)
{
    if (FrRoster)
        FrRoster->RefreshList();
    const bool fromAgent = XMPPMode->isChecked() && !PlRemoteJID->Caption().isEmpty()
        && p.from == PlRemoteJID->Caption();
    if (fromAgent && p.type == QStringLiteral("unavailable"))
        AgentStoppedServing();
    else if (fromAgent && m_rejoining && AgentOnline())
        ResumeAgentPolling();
    if (SerialMode->isChecked() && p.from == PlRemoteJID->Caption()
        && p.type == QStringLiteral("unavailable"))
        PlRemoteJID->SetCaption(QString());
    if (p.type != QStringLiteral("subscribe"))
        return;
    // The box keeps the event loop running; asking again meanwhile would stack a box for every
    // repeat of the same request.
    const QString asker = BareJid(p.from);
    if (m_askingSubscription.contains(asker))
        return;
    m_askingSubscription.insert(asker);
    QString question
        = QStringLiteral("Prośba o zezwolenie na subskrybcję\nstatusu obecności od: ") + p.from;
    if (!p.status.isEmpty())
        question += QStringLiteral("\n\n") + p.status;
    const MbAnswer answer = MessageBox(
        question, QStringLiteral("Potwierdź"), MbIcon::Question, MbButtons::YesNoCancel);
    m_askingSubscription.remove(asker);
    if (answer == MbAnswer::Yes)
        m_server->ApproveSubscription(p.from);
    else
        m_server->RefuseSubscription(p.from);
}

// Server mode: what a contact may ask of the board is the server core's to decide. The board is
// served only over the serial link.
void TForm1::XMPPMessage(const TPL& m)
{
    if (SerialModeMarked())
        m_server->Message(m);
}

// The status bar's hint while serving: who was served in the last minute.
void TForm1::ShowServedClients()
{
    if (!Timer2->isActive()) {
        PlStatus->setToolTip(QString());
        return;
    }
    const QStringList served = m_server->ServedInLastMinute();
    const QString hint = served.isEmpty()
        ? QStringLiteral("Żaden klient nie był obsłużony w ostatniej minucie.")
        : QStringLiteral("Klienci obsłużeni w ostatniej minucie: ")
            + served.join(QStringLiteral(", "));
    // Set at every blink: only a change is worth the widget's notice.
    if (PlStatus->toolTip() != hint)
        PlStatus->setToolTip(hint);
}

void TForm1::XMPPRosterResult()
{
    if (!XMPPMode->isChecked())
        return;
    if (PlRemoteJID->Caption().isEmpty() && FrRoster && !OverviewOpen()) {
        // Opened once this read is done: the presences that follow the roster must reach the
        // open window, and the reader takes no further read while one of its handlers runs.
        QMetaObject::invokeMethod(this, &TForm1::ChooseAgentAfterRoster, Qt::QueuedConnection);
        return;
    }
    if (!PlRemoteJID->Caption().isEmpty())
        BuildAgentDashboard();
    // Back after a loss: the agent's presence follows the roster (Settled says when it would
    // have come).
    if (m_rejoining)
        return;
    Timer1->setInterval(PollMs);
    Timer1->start();
}

// Logged in again after a loss: what the server knew of the agent has arrived.
void TForm1::XMPPSettled()
{
    if (!m_rejoining || !XMPPMode->isChecked())
        return;
    if (AgentOnline())
        ResumeAgentPolling();
    else
        ShowAgentAbsent();
}

bool TForm1::AgentOnline() const
{
    const QString jid = PlRemoteJID->Caption();
    const qsizetype slash = jid.indexOf(QLatin1Char('/'));
    if (slash < 0)
        return false;
    const auto item = m_client.Roster.constFind(jid.left(slash));
    if (item == m_client.Roster.cend())
        return false;
    const auto p = item->presence.constFind(jid.mid(slash + 1));
    return p != item->presence.cend() && p->type != QLatin1String("unavailable");
}

// The agent is chosen again by itself: it is the board the user chose, under the same full JID
// (the same PC, port and channel), as after a lost connection.
void TForm1::ResumeAgentPolling()
{
    m_rejoining = false;
    PlServer->SetCaption(QString());
    PlServer->setToolTip(QString());
    PlRemoteJID->SetColor(clWhite);
    SayAgent(
        QStringLiteral("Agent %1 znów udostępnia płytkę.").arg(BareJid(PlRemoteJID->Caption())));
    Timer1->setInterval(PollMs);
    Timer1->start();
}

// The values stay grey; polling starts when the agent announces itself.
void TForm1::ShowAgentAbsent()
{
    PlServer->SetColor(clBtnFace);
    PlServer->SetCaption(QStringLiteral("Agent niedostępny"));
    PlServer->setToolTip(QStringLiteral("Agent %1 nie jest teraz dostępny; odpytywanie wznowi się "
                                        "samo, gdy się pojawi.")
                             .arg(PlRemoteJID->Caption()));
    PlRemoteJID->SetColor(clBtnFace);
    SayAgent(QStringLiteral("Agent %1 jest niedostępny; odpytywanie wznowi się samo, gdy się "
                            "pojawi.")
                 .arg(BareJid(PlRemoteJID->Caption())));
}

void TForm1::ChooseAgentAfterRoster()
{
    // The connection may have ended, or an agent been chosen, since the roster came.
    if (!XMPPMode->isChecked() || !m_client.Authenticated)
        return;
    // Opened by a click on PlRemoteJID already: that click builds the dashboard.
    if (FrRoster && FrRoster->isVisible())
        return;
    // With the overview open the user chooses there; the roster window would only be in the way.
    if (PlRemoteJID->Caption().isEmpty() && FrRoster && !OverviewOpen())
        FrRoster->exec();
    if (!XMPPMode->isChecked())
        return;
    if (!PlRemoteJID->Caption().isEmpty()) {
        AgentChosen();
        return;
    }
    // The polls send nothing until an agent is chosen.
    Timer1->setInterval(PollMs);
    Timer1->start();
}

// Client mode: choose another agent; its dashboard follows.
void TForm1::PlRemoteJIDClick()
{
    if (!PlRemoteJID->isEnabled() || !XMPPMode->isChecked() || !FrRoster || FrRoster->isVisible())
        return;
    Timer1->stop();
    m_dashboard.Clear();
    m_rejoining = false;
    // Its caption the roster window clears as it opens; the hint about the agent gone goes too.
    PlServer->setToolTip(QString());
    FrRoster->exec();
    if (!XMPPMode->isChecked())
        return;
    DriveChosenAgent();
}

// Asked from the event loop once the attempt has ended. While the session tries again by itself
// nobody may be at the PC: the status bar shows the problem and a click on PlServer asks.
CertificateVerdict TForm1::XMPPCertificateDecision(const UntrustedCertificate& c)
{
    if (XMPPSession->KeepTrying()) {
        m_certificate = c;
        return CertificateVerdict::Later;
    }
    return AskTrustCertificate(c) ? CertificateVerdict::Trust : CertificateVerdict::Refuse;
}

// "Tak" stores the fingerprint as trusted_cert; the session trusts it for its next attempt even
// when the file cannot be written.
bool TForm1::AskTrustCertificate(const UntrustedCertificate& c)
{
    if (MessageBox(
            CertificateQuestion(c), QStringLiteral("Potwierdź"), MbIcon::Question, MbButtons::YesNo)
        != MbAnswer::Yes)
        return false;
    ReportExceptions([&c] {
        IniFile ini(kConfigFile);
        StoreTrustedCert(ini, c.Fingerprint);
    });
    return true;
}

// PlServer counts down to the next attempt, in server mode (the board polled locally meanwhile)
// and in client mode; a click on it gives up, or asks about a new certificate.
void TForm1::XMPPWaitStarted()
{
    SetLinkStatus(PlXMPP, LinkStatus::Error);
    XMPPReconnectCountdown->start();
    ShowXMPPReconnect();
}

void TForm1::ShowXMPPReconnect()
{
    if (!XMPPSession->Waiting()) {
        XMPPReconnectCountdown->stop();
        return;
    }
    const int seconds = std::max(1, XMPPSession->SecondsLeft());
    PlServer->setEnabled(true);
    PlServer->SetColor(clBtnFace);
    PlServer->SetCaption(m_certificate ? QStringLiteral("Nowy certyfikat (%1 s)").arg(seconds)
                                       : QStringLiteral("Łączenie za %1 s").arg(seconds));
    const QString hint = m_certificate
        ? CertificateHint(*m_certificate)
        : QStringLiteral("Połączenie z serwerem XMPP utracone (%1). Kliknij, aby nie łączyć "
                         "ponownie.")
              .arg(m_lostWhy);
    if (PlServer->toolTip() != hint)
        PlServer->setToolTip(hint);
}

// An attempt begins; one the session makes by itself after a wait shows on PlServer.
void TForm1::XMPPReconnectDue()
{
    if (!XMPPSession->KeepTrying())
        return;
    XMPPReconnectCountdown->stop();
    PlServer->SetCaption(QStringLiteral("Łączenie..."));
}

void TForm1::Timer2Timer()
{
    ShowServedClients();
    m_serverBlink = !m_serverBlink;
    if (m_serverBlink) {
        if (PlRemoteJID->Caption().isEmpty())
            m_server->AnnouncePresence();
        PlServer->SetColor(clLime);
    } else {
        PlServer->SetColor(clBtnFace);
    }
}

bool TForm1::AgentRequest(const QString& jid, const QString& command, QString& reply)
{
    return AskAgent(jid, command, reply, {});
}

bool TForm1::AskAgent(const QString& jid, const QString& command, QString& reply,
    const std::function<bool(const QString& body)>& accept)
{
    // The window stays painted while it waits (the socket's wait runs the event loop for all
    // but user input); the cursor says why it does not react.
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    m_agentWaiting = true;
    const bool answered = m_client.AgentRequest(jid, command, reply, accept);
    m_lastAgentAnswer = answered ? std::optional<QString>(reply) : std::nullopt;
    m_agentWaiting = false;
    QGuiApplication::restoreOverrideCursor();
    if (!m_heldOutputClicks.empty())
        QMetaObject::invokeMethod(this, &TForm1::RunHeldOutputClicks, Qt::QueuedConnection);
    return answered;
}
