// SPDX-License-Identifier: GPL-3.0-or-later
// The connection's life of one XMPP account, shared by the main window and kivotec-serve.
#include "server/xmpp_session.h"

#include "platform/client_socket.h"
#include "platform/ini_file.h"
#include "xmpp/xmpp.h"
#include "xmpp/xmpp_settings.h"

#include <utility>

namespace {

QString Seconds(int ms) { return QString::number(ms / 1000.0); }

}

XmppSession::XmppSession(XMPP& client, QObject* parent)
    : QObject(parent)
    , m_client(client)
    , m_socket(new ClientSocket(this))
{
    m_client.Socket = m_socket;
    m_client.SetEventHandler([this] { TakeEvents(); });
    for (QTimer* timer : { &m_loginTimer, &m_closeTimer, &m_keepalive })
        timer->setSingleShot(true);
    // Early by a few per cent, it would wake us once more only to wait for the rest.
    m_keepalive.setTimerType(Qt::PreciseTimer);
    connect(&m_loginTimer, &QTimer::timeout, this, [this] {
        if (m_client.Authenticated || !m_socket->Active())
            return;
        NoteLoss(Loss::LoginDeadline,
            QStringLiteral("serwer nie odpowiedział w wyznaczonym czasie (%1 s)")
                .arg(Seconds(LoginDeadlineMs)));
        Cut();
    });
    connect(&m_closeTimer, &QTimer::timeout, this, [this] {
        if (m_socket->Active())
            Cut();
    });
    connect(&m_keepalive, &QTimer::timeout, this, &XmppSession::KeepaliveTick);
    connect(&m_reconnect, &Reconnect::Due, this, &XmppSession::Attempt);
    connect(m_socket, &ClientSocket::OnConnect, this, &XmppSession::SocketConnect);
    connect(m_socket, &ClientSocket::OnDisconnect, this, &XmppSession::SocketDisconnect);
    connect(m_socket, &ClientSocket::OnError, this, &XmppSession::SocketError);
    connect(m_socket, &ClientSocket::OnRead, this, &XmppSession::SocketRead);
}

XmppSession::~XmppSession()
{
    // The client may outlive us (the window's lives as long as the process).
    m_client.SetEventHandler(nullptr);
    m_client.Socket = nullptr;
}

bool XmppSession::Active() const
{
    return m_socket->Active() || m_reconnect.Pending() || m_endQueued;
}

bool XmppSession::IsConnected() const { return m_socket->Connected(); }

bool XmppSession::IsLoggedIn() const { return m_client.Authenticated && m_socket->Connected(); }

void XmppSession::Start()
{
    m_keepTrying = RetryPolicy == Retry::Always;
    // Someone asked: after a loss the first wait is the shortest again.
    m_reconnect.Succeeded();
    Attempt();
}

void XmppSession::Attempt()
{
    m_reconnect.Cancel();
    StopTimers();
    // The end of the attempt this one replaces is not ours: the count moves on after it.
    if (m_socket->Active())
        m_socket->Abort();
    ++m_attempt;
    m_endQueued = false;
    m_closeRequested = false;
    m_loss.reset();
    m_socketError = -1;
    m_why.clear();
    m_certificate.reset();
    m_settleId.clear();
    if (!SettingsFile.isEmpty())
        ApplyXmppSettings(ReadXmppSettings(IniFile(SettingsFile)), m_client, *m_socket);
    if (!m_accepted.isEmpty())
        m_client.TrustedCert = std::exchange(m_accepted, QString());
    m_client.Server = m_socket->Host();
    emit Attempting();
    m_socket->Open();
    // The lookup and the TCP handshake count too: an address that swallows them is no better
    // than a server that says nothing.
    m_loginTimer.start(LoginDeadlineMs);
}

void XmppSession::Close()
{
    m_keepTrying = false;
    m_certificate.reset();
    const bool waiting = m_reconnect.Pending();
    m_reconnect.Cancel();
    m_loginTimer.stop();
    m_keepalive.stop();
    m_closeRequested = true;
    if (m_socket->Connected()) {
        if (!m_closeTimer.isActive()) {
            m_client.Disconnect();
            m_closeTimer.start(CloseDeadlineMs);
        }
        return;
    }
    // Still looking the host up or connecting: there is no stream to close politely.
    if (m_socket->Active()) {
        Cut();
        return;
    }
    if (!m_endQueued && waiting)
        emit Disconnected();
}

void XmppSession::Trust(const QString& fingerprint)
{
    m_accepted = fingerprint;
    Attempt();
}

void XmppSession::SocketConnect()
{
    emit SocketConnected();
    m_client.Resource = ResourceFor ? ResourceFor() : QString();
    m_client.OpenStream();
}

void XmppSession::SocketRead()
{
    m_client.Parse(m_socket->ReceiveText());
    m_client.CheckQueryTimeouts();
}

void XmppSession::SocketDisconnect()
{
    if (!m_closeRequested)
        NoteLoss(Loss::ServerClosed, QStringLiteral("serwer zamknął połączenie"));
    QueueEnd();
}

void XmppSession::SocketError(int kind, const QString& detail)
{
    NoteLoss(Loss::SocketError,
        ClientSocket::ErrorText(kind).trimmed() + QStringLiteral(" (") + detail + QLatin1Char(')'),
        kind);
    // An attempt that never connected ends here; a connection reports its end itself.
    if (!m_socket->Connected())
        QueueEnd();
}

// The first reason is the one told, unless all that was known is that the connection closed.
bool XmppSession::NoteLoss(Loss loss, const QString& why, int socketError)
{
    if (m_loss && *m_loss != Loss::ServerClosed)
        return false;
    m_loss = loss;
    m_why = why;
    m_socketError = socketError;
    return true;
}

void XmppSession::Cut()
{
    const bool connected = m_socket->Connected();
    m_socket->Abort();
    if (!connected)
        QueueEnd();
}

// From the event loop: the client raises a refusal's event after the socket has gone in some
// cases and before it in others, and a certificate question must not run inside the socket's
// own notification.
void XmppSession::QueueEnd()
{
    if (m_endQueued)
        return;
    m_endQueued = true;
    m_loginTimer.stop();
    m_keepalive.stop();
    const int attempt = m_attempt;
    QMetaObject::invokeMethod(
        this,
        [this, attempt] {
            if (attempt == m_attempt)
                End();
        },
        Qt::QueuedConnection);
}

void XmppSession::End()
{
    StopTimers();
    const int attempt = m_attempt;
    if (m_certificate && !m_closeRequested) {
        const UntrustedCertificate certificate = *std::exchange(m_certificate, std::nullopt);
        const CertificateVerdict verdict
            = DecideCertificate ? DecideCertificate(certificate) : CertificateVerdict::Later;
        // Started again or closed while the question was open.
        if (attempt != m_attempt)
            return;
        if (!m_closeRequested && verdict == CertificateVerdict::Trust) {
            m_accepted = certificate.Fingerprint;
            Attempt();
            return;
        }
        if (verdict == CertificateVerdict::Refuse) {
            m_keepTrying = false;
            m_closeRequested = true;
        } else {
            m_loss = Loss::Certificate;
            m_socketError = -1;
            m_why = QStringLiteral("certyfikat serwera nie jest potwierdzony ani zaufany");
        }
    }
    const bool lost = !m_closeRequested;
    if (lost) {
        if (!m_loss)
            NoteLoss(Loss::ServerClosed, QStringLiteral("serwer zamknął połączenie"));
        emit ConnectionLost(*m_loss, m_socketError, m_why);
        if (attempt != m_attempt)
            return;
    }
    emit Disconnected();
    if (attempt != m_attempt)
        return;
    m_endQueued = false;
    if (lost && m_keepTrying && m_reconnect.Schedule())
        emit WaitStarted();
}

void XmppSession::StopTimers()
{
    m_loginTimer.stop();
    m_closeTimer.stop();
    m_keepalive.stop();
    m_pingOut = false;
}

void XmppSession::TakeEvents()
{
    TPL e;
    if (m_client.TakeEvent(QStringLiteral("stream_opened"), e))
        m_client.Authenticate();
    if (m_client.TakeEvent(QStringLiteral("auth_success"), e))
        OnLoggedIn();
    if (m_client.TakeEvent(QStringLiteral("auth_fail"), e))
        OnLoginRefused();
    if (m_client.TakeEvent(QStringLiteral("presence"), e)) {
        m_client.UpdatePresence(e);
        emit PresenceReceived(e);
    }
    if (m_client.TakeEvent(QStringLiteral("message"), e))
        emit MessageReceived(e);
    if (m_client.TakeEvent(QStringLiteral("iq_roster_result"), e))
        emit RosterReceived();
    if (m_client.TakeEvent(QStringLiteral("iq"), e) && !m_settleId.isEmpty() && e.id == m_settleId
        && (e.type == QLatin1String("result") || e.type == QLatin1String("error"))) {
        m_settleId.clear();
        emit Settled();
    }
    TakeRefusals();
}

void XmppSession::TakeRefusals()
{
    TPL e;
    if (m_client.TakeEvent(QStringLiteral("tls_untrusted"), e)) {
        UntrustedCertificate c;
        c.Server = m_client.Server;
        c.Fingerprint = e.inner;
        c.Trusted = m_client.TrustedCert;
        c.Problems = e.type;
        c.Reason = e.status;
        m_certificate = c;
    }
    // Told only when it is why the attempt ends: a handshake cut by the login deadline fails too.
    if (m_client.TakeEvent(QStringLiteral("tls_required"), e)
        && NoteLoss(Loss::Refused, QStringLiteral("serwer XMPP nie oferuje szyfrowania (TLS)")))
        emit AttemptRefused(Refusal::TlsRequired, e.status);
    if (m_client.TakeEvent(QStringLiteral("tls_fail"), e)
        && NoteLoss(Loss::Refused, QStringLiteral("nieudane szyfrowanie połączenia: ") + e.status))
        emit AttemptRefused(Refusal::TlsFailed, e.status);
    if (m_client.TakeEvent(QStringLiteral("stream_refused"), e)
        && NoteLoss(
            Loss::Refused, QStringLiteral("serwer XMPP przysłał nieprawidłowe dane: ") + e.status))
        emit AttemptRefused(Refusal::BadData, e.status);
}

void XmppSession::OnLoggedIn()
{
    m_loginTimer.stop();
    m_reconnect.Succeeded();
    if (RetryPolicy == Retry::AfterLogin && !m_closeRequested)
        m_keepTrying = true;
    // Right behind the roster request and the initial presence: its answer comes after what
    // the server sends for those.
    m_settleId = m_client.SendPing();
    m_pingOut = false;
    if (KeepaliveIdleMs > 0)
        m_keepalive.start(KeepaliveIdleMs);
    emit LoggedIn();
}

void XmppSession::OnLoginRefused()
{
    m_loginTimer.stop();
    emit LoginRefused();
    // The server would take another try on this stream, but not with the same password.
    if (!m_closeRequested && m_socket->Connected()) {
        NoteLoss(Loss::Refused, QStringLiteral("serwer odrzucił logowanie"));
        m_client.Disconnect();
        m_closeTimer.start(CloseDeadlineMs);
    }
}

// Anything read at all since the ping answers it: a server busy sending us stanzas is alive.
void XmppSession::KeepaliveTick()
{
    if (!IsLoggedIn())
        return;
    using namespace std::chrono;
    const steady_clock::time_point now = steady_clock::now();
    if (m_pingOut) {
        if (m_client.LastReceived <= m_pingSent) {
            NoteLoss(Loss::NoAnswer,
                QStringLiteral("serwer nie odpowiedział na ping w ciągu %1 s")
                    .arg(Seconds(KeepaliveAnswerMs)));
            Cut();
            return;
        }
        m_pingOut = false;
    }
    const qint64 idle = duration_cast<milliseconds>(now - m_client.LastReceived).count();
    if (idle < KeepaliveIdleMs) {
        m_keepalive.start(int(KeepaliveIdleMs - idle));
        return;
    }
    m_pingOut = true;
    m_pingSent = now;
    m_client.SendPing();
    m_keepalive.start(KeepaliveAnswerMs);
}

void ApplySessionTimes(const QString& times, XmppSession& session)
{
    for (const QString& part : times.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const QString name = part.section(QLatin1Char('='), 0, 0).trimmed();
        bool ok = false;
        const int ms = part.section(QLatin1Char('='), 1).trimmed().toInt(&ok);
        if (!ok || ms < 0)
            continue;
        if (name == QLatin1String("login"))
            session.LoginDeadlineMs = ms;
        else if (name == QLatin1String("close"))
            session.CloseDeadlineMs = ms;
        else if (name == QLatin1String("idle"))
            session.KeepaliveIdleMs = ms;
        else if (name == QLatin1String("answer"))
            session.KeepaliveAnswerMs = ms;
    }
}
