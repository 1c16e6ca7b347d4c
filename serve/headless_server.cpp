// The headless server's connections and its handling of the XMPP events.
#include "serve/headless_server.h"

#include "device/hc12.h"
#include "platform/client_socket.h"
#include "platform/com_port.h"
#include "platform/ini_file.h"
#include "serve/serve_log.h"
#include "xmpp/xmpp.h"

#include <QHostInfo>

namespace {

const QString kConfigFile = QStringLiteral("./Konfiguracja.ini");
const QString kRoster = QStringLiteral("jabber:iq:roster");
// After the stream is closed the server closes the connection; this is how long we wait.
constexpr int kStopWaitMs = 700;
constexpr int kRetrySeconds = SerialReopen::RetryMs / 1000;

}

HeadlessServer::HeadlessServer(ServeSettings settings, QObject* parent)
    : QObject(parent)
    , m_settings(std::move(settings))
    , m_client(std::make_unique<XMPP>())
    , m_socket(new ClientSocket(this))
    , m_serial(new ComPort(this))
    , m_reopen(*m_serial)
{
    m_serial->SetSettings(m_settings.Serial);
    m_serial->SetRxCharNotifications(false);
    m_serial->AfterOpen = [this] { SerialAfterOpen(); };

    m_client->Socket = m_socket;
    m_client->UserName = m_settings.UserName;
    m_client->Password = m_settings.Password;
    m_client->Server = m_settings.Server;
    m_client->ClientName = QStringLiteral("Moxtrel");
    m_client->ClientVersion = QStringLiteral("1.1");
    m_client->SetEventHandler([this] { TakeEvents(); });
    m_socket->SetHost(m_settings.Server);
    ApplyXmppSettings(m_settings.Xmpp, *m_client, *m_socket);

    m_core = std::make_unique<BoardServer>(*m_client, *m_serial, *this);
    m_core->Access = m_settings.Access;
    // Only the list gives rights here: there is nobody to ask.
    m_core->Unlisted = AccessRight::None;
    m_core->Audit = &m_audit;
    m_core->OnLog = LogLine;
    m_core->OnSerialFailure = [this](const QString& what) { m_reopen.Fail(what); };
    // The set the window builds for this port and channel, so "stan" reads its layout.
    m_core->DashboardSet = [this] { return SerialSetName(m_serial->Port(), m_channelText); };

    connect(m_socket, &ClientSocket::OnConnect, this, &HeadlessServer::SocketConnected);
    connect(m_socket, &ClientSocket::OnDisconnect, this, &HeadlessServer::SocketDisconnected);
    connect(m_socket, &ClientSocket::OnError, this, &HeadlessServer::SocketError);
    connect(m_socket, &ClientSocket::OnRead, this, [this] {
        m_client->Parse(m_socket->ReceiveText());
        m_client->CheckQueryTimeouts();
    });
    m_stopTimer.setSingleShot(true);
    connect(&m_stopTimer, &QTimer::timeout, this, [this] { Finish(0); });
    connect(&m_reconnect, &Reconnect::Due, this, &HeadlessServer::Connect);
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
    Connect();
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

void HeadlessServer::Connect()
{
    m_reconnect.Cancel();
    if (m_socket->Active()) {
        m_replacing = true;
        m_socket->Abort();
        m_replacing = false;
    }
    // Read at every attempt, as the window does, so a corrected port or certificate is seen.
    ApplyXmppSettings(ReadXmppSettings(IniFile(kConfigFile)), *m_client, *m_socket);
    LogLine(LogLevel::Info,
        QStringLiteral("łączenie z %1:%2").arg(m_socket->Host()).arg(m_socket->Port()));
    m_socket->Open();
}

void HeadlessServer::ScheduleReconnect(const QString& why)
{
    if (!m_reconnect.Schedule())
        return;
    LogLine(LogLevel::Warning,
        QStringLiteral("%1; ponowne łączenie za %2 s")
            .arg(why)
            .arg(m_reconnect.DelayMs() / 1000.0, 0, 'f', 1));
}

QString HeadlessServer::Resource() const
{
    return ServerResource(
        QHostInfo::localHostName(), PortShortName(m_serial->Port()), m_channelText);
}

void HeadlessServer::SocketConnected()
{
    m_client->Resource = Resource();
    m_client->OpenStream();
}

void HeadlessServer::SocketDisconnected()
{
    if (m_stopping) {
        Finish(0);
        return;
    }
    if (!m_replacing)
        ScheduleReconnect(QStringLiteral("połączenie XMPP zamknięte"));
}

void HeadlessServer::SocketError(int kind, const QString& detail)
{
    if (m_stopping) {
        Finish(0);
        return;
    }
    if (!m_replacing)
        ScheduleReconnect(
            QStringLiteral("XMPP: %1 (%2)").arg(ClientSocket::ErrorText(kind), detail));
}

void HeadlessServer::TakeEvents()
{
    TPL e;
    if (m_client->TakeEvent(QStringLiteral("stream_opened"), e))
        m_client->Authenticate();
    if (m_client->TakeEvent(QStringLiteral("auth_success"), e)) {
        LogLine(LogLevel::Info, QStringLiteral("zalogowano jako %1").arg(m_client->Jid));
        m_reconnect.Succeeded();
        m_client->SendQuery(QString(), kRoster, QStringLiteral("get"), QString());
        m_core->AnnouncePresence();
    }
    if (m_client->TakeEvent(QStringLiteral("auth_fail"), e)) {
        LogLine(LogLevel::Error,
            QStringLiteral("serwer %1 odrzucił logowanie %2")
                .arg(m_socket->Host(), m_client->UserName));
        m_client->Disconnect();
    }
    if (m_client->TakeEvent(QStringLiteral("presence"), e)) {
        m_client->UpdatePresence(e);
        if (e.type == QStringLiteral("subscribe"))
            m_core->DecideSubscription(BareJid(e.from));
    }
    if (m_client->TakeEvent(QStringLiteral("message"), e))
        m_core->Message(e);
    ConnectionRefused();
}

void HeadlessServer::ConnectionRefused()
{
    TPL e;
    if (m_client->TakeEvent(QStringLiteral("tls_untrusted"), e))
        LogLine(LogLevel::Error,
            QStringLiteral("certyfikat serwera XMPP niezaufany (%1); jeśli to ten serwer, wpisz "
                           "trusted_cert=%2 w [XMPP] pliku Konfiguracja.ini")
                .arg(e.status, e.inner));
    if (m_client->TakeEvent(QStringLiteral("tls_required"), e))
        LogLine(LogLevel::Error, QStringLiteral("serwer XMPP nie oferuje szyfrowania (TLS)"));
    if (m_client->TakeEvent(QStringLiteral("tls_fail"), e))
        LogLine(LogLevel::Error, QStringLiteral("nieudane szyfrowanie połączenia: ") + e.status);
    if (m_client->TakeEvent(QStringLiteral("stream_refused"), e))
        LogLine(LogLevel::Error,
            QStringLiteral("serwer XMPP przysłał nieprawidłowe dane: ") + e.status);
}

void HeadlessServer::ReloadAccess()
{
    QStringList problems;
    m_core->Access = AccessList::Read(IniFile(kConfigFile), &problems);
    for (const QString& p : problems)
        LogLine(LogLevel::Warning, p);
    LogLine(LogLevel::Info,
        QStringLiteral("lista dostępu wczytana: %1 wpisów").arg(m_core->Access.Entries().size()));
}

void HeadlessServer::Stop()
{
    if (m_stopping)
        return;
    m_stopping = true;
    m_reconnect.Cancel();
    m_reopen.Stop();
    LogLine(LogLevel::Info, QStringLiteral("zatrzymywanie"));
    if (!m_socket->Active()) {
        Finish(0);
        return;
    }
    m_client->Disconnect();
    m_stopTimer.start(kStopWaitMs);
}

void HeadlessServer::Finish(int exitCode)
{
    m_stopTimer.stop();
    if (m_socket->Active())
        m_socket->Abort();
    try {
        m_serial->Close();
    } catch (const EComPort&) {
        // Closed all the same; nothing is left to do with it.
    }
    emit finished(exitCode);
}

// Server mode lasts the whole run: while the port is gone a request meets the closed port and
// goes unanswered, as a poll the board does not answer.
bool HeadlessServer::SerialModeMarked() const { return true; }

// A failed write: the line is gone as surely as after a read error.
void HeadlessServer::ShowSerialPortError(const QString& text) { m_reopen.Fail(text); }
