// The XMPP side of the main window: the connection commands, the socket's notifications, the
// events of the stanza reader, and the server mode that serves the board to roster contacts.
#include "app/certificate_question.h"
#include "app/link_status.h"
#include "app/settings_files.h"
#include "app/tform1.h"
#include "dashboard/card.h"
#include "device/serial_reopen.h"
#include "platform/client_socket.h"
#include "platform/com_port.h"
#include "platform/com_port_settings.h"
#include "platform/ini_file.h"
#include "platform/widgets/message_box.h"
#include "platform/widgets/tpanel.h"
#include "roster/tfrroster.h"
#include "server/board_server.h"
#include "server/reconnect.h"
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
const QString kRoster = QStringLiteral("jabber:iq:roster");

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

// The port and the TLS keys are read at every connection, so a hand edit between two is seen.
void TForm1::StartXMPPConnection()
{
    ReportExceptions([this] {
        const IniFile ini(kConfigFile);
        ApplyXmppSettings(ReadXmppSettings(ini), m_client, *XMPPSocket);
    });
    m_client.Server = XMPPSocket->Host();
    XMPPSocket->Open();
    XMPPLoginTimer->start();
}

void TForm1::CloseXMPPConnection()
{
    StopXMPPReconnect();
    XMPPLoginTimer->stop();
    // Still looking the host up or connecting: there is no stream to close politely.
    if (!XMPPSocket->Connected()) {
        DropXMPPConnection();
        return;
    }
    m_client.Disconnect();
    XMPPCloseTimer->start();
}

void TForm1::DropXMPPConnection()
{
    XMPPLoginTimer->stop();
    XMPPCloseTimer->stop();
    const bool active = XMPPSocket->Active();
    const bool connected = XMPPSocket->Connected();
    XMPPSocket->Abort();
    // A connection never made reports no disconnect; the window goes back all the same.
    if (active && !connected)
        XMPPSocketDisconnect();
}

void TForm1::XMPPLoginTimeout()
{
    if (m_client.Authenticated || !XMPPSocket->Active())
        return;
    DropXMPPConnection();
    if (m_keepServing && SerialMode->isChecked()) {
        ScheduleXMPPReconnect(QStringLiteral("serwer nie odpowiedział w wyznaczonym czasie"));
        return;
    }
    MessageBox(QStringLiteral("Serwer XMPP nie odpowiedział w wyznaczonym czasie; połączenie "
                              "przerwano."),
        kXmppError, MbIcon::Warning);
}

// The server was asked to close the stream and has not closed the connection.
void TForm1::XMPPCloseTimeout()
{
    if (XMPPSocket->Active())
        DropXMPPConnection();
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

void TForm1::XMPPSocketConnect()
{
    SetSettingsItemsEnabled(false);
    m_client.Resource = XMPPResource();
    m_client.OpenStream();
}

void TForm1::XMPPSocketDisconnect()
{
    XMPPLoginTimer->stop();
    XMPPCloseTimer->stop();
    if (m_loginRetry != LoginRetry::None)
        QTimer::singleShot(0, this, &TForm1::RetryXMPPLogin);
    SetLinkStatus(PlXMPP, LinkStatus::Disconnected);
    m_dashboard.Clear();
    if (SerialMode->isChecked()) {
        // Server mode ended; the serial link is still open and local polling resumes.
        PlRemoteJID->SetCaption(QString());
        PlServer->SetCaption(QStringLiteral("Włącz serwer"));
        PlServer->SetColor(clBtnFace);
        Timer1->start();
        Timer2->stop();
        m_server->ForgetServed();
        ShowServedClients();
        m_dashboard.Build(PageControl2, PgEditMenu, SerialSet());
        // Grey while the port is being opened again: no frame can fill it.
        m_dashboard.SetStale(SerialRetry->IsLost());
        if (m_keepServing)
            ScheduleXMPPReconnect(QStringLiteral("połączenie zamknięte"));
        return;
    }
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
    PlServer->SetCaption(QString());
    PlServer->SetColor(clBtnFace);
    SetSettingsItemsEnabled(true);
}

void TForm1::XMPPSocketError(int kind)
{
    XMPPMode->setChecked(false);
    SetSettingsItemsEnabled(true);
    SetLinkStatus(PlXMPP, LinkStatus::Disconnected);
    // A connection that was never made is over; one that was reports its end itself.
    if (!XMPPSocket->Connected()) {
        XMPPLoginTimer->stop();
        if (!SerialMode->isChecked())
            MnDisconnect->setEnabled(false);
    }
    // Nobody may be at the PC while it serves: a box per attempt would pile up unanswered.
    if (m_keepServing && SerialMode->isChecked()) {
        ScheduleXMPPReconnect(ClientSocket::ErrorText(kind).trimmed());
        return;
    }
    MessageBox(ClientSocket::ErrorText(kind), kXmppError, MbIcon::Warning);
}

void TForm1::XMPPSocketRead()
{
    m_client.Parse(XMPPSocket->ReceiveText());
    m_client.CheckQueryTimeouts();
}

// Runs after every stanza the reader completes, so no event waits behind another of its name.
void TForm1::TakeXMPPEvents()
{
    TPL e;
    if (m_client.TakeEvent(QStringLiteral("stream_opened"), e))
        m_client.Authenticate();
    if (m_client.TakeEvent(QStringLiteral("auth_success"), e))
        XMPPAuthSuccess();
    if (m_client.TakeEvent(QStringLiteral("auth_fail"), e))
        XMPPAuthFail();
    if (m_client.TakeEvent(QStringLiteral("presence"), e))
        XMPPPresence(e);
    if (m_client.TakeEvent(QStringLiteral("message"), e))
        XMPPMessage(e);
    if (m_client.TakeEvent(QStringLiteral("iq_roster_result"), e))
        XMPPRosterResult();
    XMPPConnectionRefused();
}

void TForm1::XMPPAuthSuccess()
{
    XMPPLoginTimer->stop();
    MnConnect->menuAction()->setEnabled(false);
    MnDisconnect->setEnabled(true);
    PortCOM->setEnabled(false);
    HC12Mode->setEnabled(false);
    SetLinkStatus(PlXMPP, LinkStatus::Connected);
    if (PlServer->isEnabled()) {
        // The dashboard stays: the frames relayed to the clients keep it up to date, so the
        // operator sees the board without a poll of its own.
        PlServer->SetCaption(QStringLiteral("Wyłącz serwer"));
        PlServer->setToolTip(QString());
        m_keepServing = true;
        XMPPReconnect->Succeeded();
        XMPPReconnectCountdown->stop();
        Timer1->stop();
        Timer2->start();
        m_server->ForgetServed();
        ShowServedClients();
    }
    m_client.SendQuery(QString(), kRoster, QStringLiteral("get"), QString());
    if (XMPPMode->isChecked())
        PlRemoteJID->setEnabled(true);
}

void TForm1::XMPPAuthFail()
{
    XMPPMode->setChecked(false);
    SetSettingsItemsEnabled(true);
    SetLinkStatus(PlXMPP, LinkStatus::Disconnected);
    XMPPLoginTimer->stop();
    MessageBox(QStringLiteral("Błąd autoryzacji na serwerze: ") + XMPPSocket->Host(), kXmppError,
        MbIcon::Warning);
    // Closed, so that the next attempt (a corrected password) opens a new connection; an open
    // one would take no second login.
    CloseXMPPConnection();
}

void TForm1::XMPPPresence(const TPL& p)
{
    m_client.UpdatePresence(p);
    if (FrRoster)
        FrRoster->RefreshList();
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

// Server mode: what a contact may ask of the board is the server core's to decide.
void TForm1::XMPPMessage(const TPL& m)
{
    // Read at every command, so a hand edit of the list holds from the next one.
    m_server->Access = AccessList::Read(IniFile(kConfigFile));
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
    if (PlRemoteJID->Caption().isEmpty() && FrRoster) {
        // Opened once this read is done: the presences that follow the roster must reach the
        // open window, and the reader takes no further read while one of its handlers runs.
        QMetaObject::invokeMethod(this, &TForm1::ChooseAgentAfterRoster, Qt::QueuedConnection);
        return;
    }
    if (!PlRemoteJID->Caption().isEmpty())
        m_dashboard.Build(PageControl2, PgEditMenu, PlRemoteJID->Caption());
    Timer1->setInterval(1000);
    Timer1->start();
}

void TForm1::ChooseAgentAfterRoster()
{
    // The connection may have ended, or an agent been chosen, since the roster came.
    if (!XMPPMode->isChecked() || !m_client.Authenticated)
        return;
    // Opened by a click on PlRemoteJID already: that click builds the dashboard.
    if (FrRoster && FrRoster->isVisible())
        return;
    if (PlRemoteJID->Caption().isEmpty() && FrRoster)
        FrRoster->exec();
    if (!XMPPMode->isChecked())
        return;
    if (!PlRemoteJID->Caption().isEmpty())
        m_dashboard.Build(PageControl2, PgEditMenu, PlRemoteJID->Caption());
    Timer1->setInterval(1000);
    Timer1->start();
}

// Client mode: choose another agent; its dashboard follows.
void TForm1::PlRemoteJIDClick()
{
    if (!PlRemoteJID->isEnabled() || !XMPPMode->isChecked() || !FrRoster || FrRoster->isVisible())
        return;
    Timer1->stop();
    m_dashboard.Clear();
    FrRoster->exec();
    if (!XMPPMode->isChecked())
        return;
    Timer1->setInterval(1000);
    Timer1->start();
    if (!PlRemoteJID->Caption().isEmpty())
        m_dashboard.Build(PageControl2, PgEditMenu, PlRemoteJID->Caption());
}

// The attempt ended on the way in (no TLS where it is required, a certificate not trusted):
// the connection is being closed; the user learns why.
void TForm1::XMPPConnectionRefused()
{
    TPL e;
    if (m_client.TakeEvent(QStringLiteral("tls_untrusted"), e))
        AskTrustCertificate(e);
    if (m_client.TakeEvent(QStringLiteral("tls_required"), e))
        MessageBox(QStringLiteral("Serwer XMPP nie oferuje szyfrowania połączenia (TLS); "
                                  "połączenie przerwano."),
            kXmppError, MbIcon::Warning);
    if (m_client.TakeEvent(QStringLiteral("tls_fail"), e))
        MessageBox(QStringLiteral("Nie udało się zestawić szyfrowanego połączenia: ") + e.status,
            kXmppError, MbIcon::Warning);
    if (m_client.TakeEvent(QStringLiteral("stream_refused"), e))
        MessageBox(QStringLiteral("Serwer XMPP przysłał nieprawidłowe dane; połączenie przerwano."),
            kXmppError, MbIcon::Warning);
}

// The attempt has ended by the time the question is asked; after "Tak" the same mode connects
// again, once the socket has reported the old connection closed.
void TForm1::AskTrustCertificate(const TPL& e)
{
    const bool client = XMPPMode->isChecked();
    const bool server = SerialMode->isChecked();
    const QString question = CertificateQuestion(m_client.Server, e.type, e.status, e.inner);
    if (MessageBox(question, QStringLiteral("Potwierdź"), MbIcon::Question, MbButtons::YesNo)
        != MbAnswer::Yes) {
        // A server the user does not trust any more is not knocked on again.
        StopXMPPReconnect();
        return;
    }
    bool stored = false;
    ReportExceptions([this, &e, &stored] {
        IniFile ini(kConfigFile);
        StoreTrustedCert(ini, e.inner);
        stored = true;
    });
    m_client.TrustedCert = e.inner;
    if (!stored || (!client && !server))
        return;
    m_loginRetry = client ? LoginRetry::Client : LoginRetry::Server;
    // The question's own retry logs in at once; a wait begun meanwhile would log in twice.
    StopXMPPReconnect();
    QTimer::singleShot(0, this, &TForm1::RetryXMPPLogin);
}

void TForm1::RetryXMPPLogin()
{
    // Still closing: XMPPSocketDisconnect calls again.
    if (m_loginRetry == LoginRetry::None || XMPPSocket->Active())
        return;
    const LoginRetry retry = std::exchange(m_loginRetry, LoginRetry::None);
    if (retry == LoginRetry::Client && !SerialMode->isChecked()
        && MnConnect->menuAction()->isEnabled())
        XMPPModeClick();
    else if (retry == LoginRetry::Server && SerialMode->isChecked()
        && PlServer->Caption() == QStringLiteral("Włącz serwer"))
        PlServerClick();
}

// Local polling has resumed (XMPPSocketDisconnect); PlServer counts down to the next attempt,
// and a click on it meanwhile gives up, as it switches the server off otherwise.
void TForm1::ScheduleXMPPReconnect(const QString& why)
{
    // An error and the disconnect after it are one loss: one wait, shown again after both.
    if (XMPPReconnect->Schedule())
        m_lostWhy = why;
    SetLinkStatus(PlXMPP, LinkStatus::Error);
    XMPPReconnectCountdown->start();
    ShowXMPPReconnect();
}

void TForm1::ShowXMPPReconnect()
{
    if (!XMPPReconnect->Pending()) {
        XMPPReconnectCountdown->stop();
        return;
    }
    PlServer->SetColor(clBtnFace);
    PlServer->SetCaption(
        QStringLiteral("Łączenie za %1 s").arg(std::max(1, XMPPReconnect->SecondsLeft())));
    PlServer->setToolTip(QStringLiteral("Połączenie z serwerem XMPP utracone (%1). Kliknij, aby "
                                        "nie łączyć ponownie.")
                             .arg(m_lostWhy));
}

void TForm1::XMPPReconnectDue()
{
    XMPPReconnectCountdown->stop();
    if (!m_keepServing || !SerialMode->isChecked() || XMPPSocket->Active())
        return;
    PlServer->SetCaption(QStringLiteral("Łączenie..."));
    StartXMPPConnection();
}

// The user switched the server off, or server mode ended: no further attempt.
void TForm1::StopXMPPReconnect()
{
    m_keepServing = false;
    XMPPReconnectCountdown->stop();
    const bool waiting = XMPPReconnect->Pending();
    XMPPReconnect->Cancel();
    PlServer->setToolTip(QString());
    if (waiting && SerialMode->isChecked()) {
        PlServer->SetCaption(QStringLiteral("Włącz serwer"));
        SetLinkStatus(PlXMPP, LinkStatus::Disconnected);
    }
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
    // The window stays painted while it waits (the socket's wait runs the event loop for all
    // but user input); the cursor says why it does not react.
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    m_agentWaiting = true;
    const bool answered = m_client.AgentRequest(jid, command, reply);
    m_agentWaiting = false;
    QGuiApplication::restoreOverrideCursor();
    if (!m_heldOutputClicks.empty())
        QMetaObject::invokeMethod(this, &TForm1::RunHeldOutputClicks, Qt::QueuedConnection);
    return answered;
}
