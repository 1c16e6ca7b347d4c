// SPDX-License-Identifier: GPL-3.0-or-later
// The headless server's connections and its handling of the XMPP events.
#include "serve/headless_server.h"

#include "device/hc12.h"
#include "platform/client_socket.h"
#include "platform/com_port.h"
#include "platform/ini_file.h"
#include "platform/settings_files.h"
#include "serve/serve_log.h"
#include "server/certificate_text.h"
#include "xmpp/xmpp.h"

#include <QHostInfo>

namespace {

// After the stream is closed the server closes the connection; this is how long we wait.
constexpr int kStopWaitMs = 700;
constexpr int kRetrySeconds = SerialReopen::RetryMs / 1000;

}

HeadlessServer::HeadlessServer(ServeSettings settings, QObject* parent)
    : QObject(parent)
    , m_settings(std::move(settings))
    , m_client(std::make_unique<XMPP>())
    , m_session(*m_client)
    , m_serial(new ComPort(this))
    , m_reopen(*m_serial)
    , m_history(HistoryOptions { .keepDays = ReadHistoryKeepDays(kConfigFile) })
{
    m_serial->SetSettings(m_settings.Serial);
    m_serial->SetRxCharNotifications(false);
    m_serial->AfterOpen = [this] { SerialAfterOpen(); };

    m_client->UserName = m_settings.UserName;
    m_client->Password = m_settings.Password;
    m_client->Server = m_settings.Server;
    m_client->ClientName = QStringLiteral("Moxtrel");
    m_client->ClientVersion = QStringLiteral("1.1");
    m_session.Socket().SetHost(m_settings.Server);
    ApplyXmppSettings(m_settings.Xmpp, *m_client, m_session.Socket());
    // Nobody is there to start it again: every loss is made good, from the first attempt on.
    m_session.RetryPolicy = XmppSession::Retry::Always;
    m_session.SettingsFile = kConfigFile;
    m_session.CloseDeadlineMs = kStopWaitMs;
    ApplySessionTimes(m_settings.SessionTimes, m_session);
    m_session.ResourceFor = [this] { return Resource(); };
    m_session.DecideCertificate
        = [this](const UntrustedCertificate& c) { return DecideCertificate(c); };

    // Only the list gives rights here: there is nobody to ask.
    m_core = std::make_unique<BoardServer>(
        *m_client, *m_serial, *this, AccessPolicy { kConfigFile, false, AccessRight::None });
    m_core->Audit = &m_audit;
    m_core->OnLog = LogLine;
    m_core->OnSerialFailure = [this](const QString& what) { m_reopen.Fail(what); };
    // The set the window builds for this port and channel, so "stan" reads its layout.
    m_core->DashboardSet = [this] { return SerialSetName(m_serial->Port(), m_channelText); };
    m_core->OnStateFrame = [this](const uint8_t* data, int n) {
        m_history.Record(SerialSetName(m_serial->Port(), m_channelText), data, n);
    };
    connect(&m_history, &HistoryRecorder::Failed, this,
        [](const QString& text) { LogLine(LogLevel::Warning, text); });

    connect(&m_session, &XmppSession::Attempting, this, [this] {
        LogLine(LogLevel::Info,
            QStringLiteral("łączenie z %1:%2")
                .arg(m_session.Socket().Host())
                .arg(m_session.Socket().Port()));
    });
    connect(&m_session, &XmppSession::LoggedIn, this, &HeadlessServer::LoggedIn);
    connect(&m_session, &XmppSession::LoginRefused, this, &HeadlessServer::LoginRefused);
    connect(&m_session, &XmppSession::AttemptRefused, this, &HeadlessServer::AttemptRefused);
    connect(&m_session, &XmppSession::ConnectionLost, this,
        [this](XmppSession::Loss loss, int, const QString& why) {
            m_lostWhy
                = loss == XmppSession::Loss::SocketError ? QStringLiteral("XMPP: ") + why : why;
        });
    connect(&m_session, &XmppSession::WaitStarted, this, [this] {
        LogLine(LogLevel::Warning,
            QStringLiteral("%1; ponowne łączenie za %2 s")
                .arg(m_lostWhy)
                .arg(m_session.DelayMs() / 1000.0, 0, 'f', 1));
    });
    connect(&m_session, &XmppSession::Disconnected, this, [this] {
        if (m_stopping)
            Finish(0);
    });
    connect(&m_session, &XmppSession::PresenceReceived, this, &HeadlessServer::Presence);
    connect(&m_session, &XmppSession::MessageReceived, this,
        [this](const TPL& m) { m_core->Message(m); });
    // Said once per loss; the attempts in between are silent.
    connect(&m_reopen, &SerialReopen::OpenFailed, this, [this](const QString& why) {
        LogLine(LogLevel::Error,
            QStringLiteral("nie można otworzyć portu %1: %2; ponowna próba co %3 s")
                .arg(m_serial->Port(), why)
                .arg(kRetrySeconds));
    });
    connect(&m_reopen, &SerialReopen::Lost, this, [this](const QString& why) {
        LogLine(LogLevel::Warning,
            QStringLiteral("port %1 utracony (%2); ponowne otwieranie co %3 s")
                .arg(m_serial->Port(), why)
                .arg(kRetrySeconds));
    });
    connect(&m_reopen, &SerialReopen::Back, this, [this] {
        LogLine(LogLevel::Info, QStringLiteral("port %1 znów dostępny").arg(m_serial->Port()));
    });
}

HeadlessServer::~HeadlessServer() = default;

void HeadlessServer::Start()
{
    m_reopen.Watch();
    m_reopen.Open();
    m_session.Start();
}

void HeadlessServer::SerialAfterOpen()
{
    m_channelText = NoChannelText();
    if (m_settings.Hc12) {
        if (const std::optional<int> channel = Hc12QueryChannel(*m_serial, *this))
            m_channelText = ChannelLabel(*channel);
        else
            LogLine(LogLevel::Warning, QStringLiteral("moduł HC-12 nie podał kanału"));
    }
    LogLine(LogLevel::Info,
        QStringLiteral("port %1 otwarty, kanał %2").arg(m_serial->Port(), m_channelText));
}

QString HeadlessServer::Resource() const
{
    return ServerResource(
        QHostInfo::localHostName(), PortShortName(m_serial->Port()), m_channelText);
}

void HeadlessServer::LoggedIn()
{
    LogLine(LogLevel::Info, QStringLiteral("zalogowano jako %1").arg(m_client->Jid));
    // A certificate that changes again after this one is said again.
    m_certificateLogged.clear();
    m_core->AnnouncePresence();
}

void HeadlessServer::LoginRefused()
{
    LogLine(LogLevel::Error,
        QStringLiteral("serwer %1 odrzucił logowanie %2")
            .arg(m_session.Socket().Host(), m_client->UserName));
}

void HeadlessServer::AttemptRefused(XmppSession::Refusal why, const QString& detail)
{
    switch (why) {
    case XmppSession::Refusal::TlsRequired:
        LogLine(LogLevel::Error, QStringLiteral("serwer XMPP nie oferuje szyfrowania (TLS)"));
        break;
    case XmppSession::Refusal::TlsFailed:
        LogLine(LogLevel::Error, QStringLiteral("nieudane szyfrowanie połączenia: ") + detail);
        break;
    case XmppSession::Refusal::BadData:
        LogLine(
            LogLevel::Error, QStringLiteral("serwer XMPP przysłał nieprawidłowe dane: ") + detail);
        break;
    }
}

void HeadlessServer::Presence(const TPL& e)
{
    if (e.type == QStringLiteral("subscribe"))
        m_core->DecideSubscription(BareJid(e.from));
}

// Nobody can be asked; the settings are read again at every attempt, so the trusted_cert line
// the log names lets the next one in. Each attempt meets the same certificate: said once.
CertificateVerdict HeadlessServer::DecideCertificate(const UntrustedCertificate& c)
{
    const QString seen = c.Trusted + QLatin1Char('>') + c.Fingerprint;
    if (seen != m_certificateLogged) {
        m_certificateLogged = seen;
        LogLine(LogLevel::Error, CertificateLogLine(c));
    }
    return CertificateVerdict::Later;
}

void HeadlessServer::ReloadAccess()
{
    for (const QString& p : m_core->ReadAccess())
        LogLine(LogLevel::Warning, p);
    LogLine(LogLevel::Info,
        QStringLiteral("lista dostępu wczytana: %1 wpisów").arg(m_core->Access().Entries().size()));
}

void HeadlessServer::Stop()
{
    if (m_stopping)
        return;
    m_stopping = true;
    m_reopen.Stop();
    LogLine(LogLevel::Info, QStringLiteral("zatrzymywanie"));
    if (!m_session.Active()) {
        Finish(0);
        return;
    }
    // Disconnected follows, within kStopWaitMs.
    m_session.Close();
}

void HeadlessServer::Finish(int exitCode)
{
    if (m_session.Socket().Active())
        m_session.Socket().Abort();
    try {
        m_serial->Close();
    } catch (const EComPort&) {
        // Closed all the same; nothing is left to do with it.
    }
    emit finished(exitCode);
}

// Server mode lasts the whole run: while the port is gone a request meets the closed port and
// goes unanswered, as a poll the board does not answer.
bool HeadlessServer::ExchangeAbandoned() const { return m_stopping || (StopAsked && StopAsked()); }

// A failed write: the line is gone as surely as after a read error.
void HeadlessServer::ShowSerialPortError(const QString& text) { m_reopen.Fail(text); }
