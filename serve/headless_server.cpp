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

}

HeadlessServer::HeadlessServer(ServeSettings settings, QObject* parent)
    : QObject(parent)
    , m_settings(std::move(settings))
    , m_client(std::make_unique<XMPP>())
    , m_socket(new ClientSocket(this))
    , m_serial(new ComPort(this))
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

    connect(m_socket, &ClientSocket::OnConnect, this, &HeadlessServer::SocketConnected);
    connect(m_socket, &ClientSocket::OnDisconnect, this, &HeadlessServer::SocketDisconnected);
    connect(m_socket, &ClientSocket::OnError, this, &HeadlessServer::SocketError);
    connect(m_socket, &ClientSocket::OnRead, this, [this] {
        m_client->Parse(m_socket->ReceiveText());
        m_client->CheckQueryTimeouts();
    });
    m_stopTimer.setSingleShot(true);
    connect(&m_stopTimer, &QTimer::timeout, this, [this] { Finish(0); });
}

HeadlessServer::~HeadlessServer() = default;

void HeadlessServer::Start()
{
    OpenSerial();
    Connect();
}

void HeadlessServer::OpenSerial()
{
    try {
        m_serial->Open();
    } catch (const EComPort& e) {
        LogLine(LogLevel::Error,
            QStringLiteral("nie można otworzyć portu %1: %2").arg(m_serial->Port(), e.Message()));
    }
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
    LogLine(LogLevel::Info,
        QStringLiteral("łączenie z %1:%2").arg(m_socket->Host()).arg(m_socket->Port()));
    m_socket->Open();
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
    LogLine(LogLevel::Error, QStringLiteral("połączenie XMPP zamknięte"));
    Finish(1);
}

void HeadlessServer::SocketError(int kind, const QString& detail)
{
    if (m_stopping) {
        Finish(0);
        return;
    }
    LogLine(LogLevel::Error,
        QStringLiteral("XMPP: %1 (%2)").arg(ClientSocket::ErrorText(kind), detail));
    Finish(1);
}

void HeadlessServer::TakeEvents()
{
    TPL e;
    if (m_client->TakeEvent(QStringLiteral("stream_opened"), e))
        m_client->Authenticate();
    if (m_client->TakeEvent(QStringLiteral("auth_success"), e)) {
        LogLine(LogLevel::Info, QStringLiteral("zalogowano jako %1").arg(m_client->Jid));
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

bool HeadlessServer::SerialModeMarked() const { return m_serial->Connected(); }

void HeadlessServer::ShowSerialPortError(const QString& text) { LogLine(LogLevel::Error, text); }
