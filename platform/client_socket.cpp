// SPDX-License-Identifier: GPL-3.0-or-later
// The XMPP link's TCP client over QSslSocket.
#include "platform/client_socket.h"

#include <QEventLoop>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QTimer>
#include <algorithm>

QStringList CertificateProblems(const QList<QSslError>& errors)
{
    QStringList problems;
    for (const QSslError& e : errors) {
        QString name;
        switch (e.error()) {
        case QSslError::SelfSignedCertificate:
        case QSslError::SelfSignedCertificateInChain:
            name = QStringLiteral("self-signed");
            break;
        case QSslError::UnableToGetIssuerCertificate:
        case QSslError::UnableToGetLocalIssuerCertificate:
        case QSslError::UnableToVerifyFirstCertificate:
            name = QStringLiteral("unknown-issuer");
            break;
        case QSslError::CertificateExpired:
            name = QStringLiteral("expired");
            break;
        case QSslError::CertificateNotYetValid:
            name = QStringLiteral("not-yet-valid");
            break;
        case QSslError::HostNameMismatch:
            name = QStringLiteral("host-mismatch");
            break;
        default:
            name = QStringLiteral("other");
            break;
        }
        if (!problems.contains(name))
            problems << name;
    }
    return problems;
}

ClientSocket::ClientSocket(QObject* parent)
    : QObject(parent)
{
}

ClientSocket::~ClientSocket() = default;

// Made at the first connection: a TLS socket loads the TLS plugins and OpenSSL with them, which
// most runs, serial only, never need.
QSslSocket* ClientSocket::Socket()
{
    if (m_socket)
        return m_socket;
    m_socket = new QSslSocket(this);
    connect(m_socket, &QSslSocket::stateChanged, this, &ClientSocket::HandleStateChanged);
    connect(m_socket, &QSslSocket::errorOccurred, this, &ClientSocket::HandleError);
    connect(m_socket, &QSslSocket::readyRead, this, [this] {
        // The waiting caller reads it; the read handler would take it from under it.
        if (m_waiting || m_readPosted)
            return;
        // Qt does not emit readyRead again while a slot of it runs, so a read handler that opens
        // a modal box would hear of nothing more until the box closed: the handler runs from
        // the event loop instead, where every later arrival is announced again.
        m_readPosted = true;
        QMetaObject::invokeMethod(
            this,
            [this] {
                m_readPosted = false;
                // Posted before a blocking request began to wait: the waiter reads it.
                if (!m_waiting)
                    emit OnRead();
            },
            Qt::QueuedConnection);
    });
    connect(m_socket, &QSslSocket::sslErrors, this, &ClientSocket::HandleSslErrors);
    connect(m_socket, &QSslSocket::encrypted, this, &ClientSocket::HandleEncrypted);
    return m_socket;
}

void ClientSocket::Open()
{
    QSslSocket* socket = Socket();
    if (socket->state() != QAbstractSocket::UnconnectedState)
        return;
    m_connected = false;
    m_tlsRunning = false;
    m_tlsDone = nullptr;
    socket->connectToHost(m_host, m_port);
}

void ClientSocket::Close()
{
    if (m_socket)
        m_socket->disconnectFromHost();
}

bool ClientSocket::Active() const
{
    return m_socket && m_socket->state() != QAbstractSocket::UnconnectedState;
}

bool ClientSocket::Connected() const { return m_connected; }

qint64 ClientSocket::ReceiveLength() const { return m_socket ? m_socket->bytesAvailable() : 0; }

QByteArray ClientSocket::ReceiveText() { return m_socket ? m_socket->readAll() : QByteArray(); }

bool ClientSocket::WaitForData(int msecs)
{
    if (!m_socket)
        return false;
    if (m_socket->bytesAvailable() > 0)
        return true;
    if (m_socket->state() != QAbstractSocket::ConnectedState)
        return false;
    // A loop of our own rather than waitForReadyRead: the window keeps painting and the
    // process's other sockets are served while an agent takes its time, and what the user does
    // meanwhile waits in the queue until the answer is in.
    QEventLoop loop;
    QTimer deadline;
    deadline.setSingleShot(true);
    // A coarse timer may end the wait up to 5 % early.
    deadline.setTimerType(Qt::PreciseTimer);
    connect(&deadline, &QTimer::timeout, &loop, &QEventLoop::quit);
    connect(m_socket, &QSslSocket::readyRead, &loop, &QEventLoop::quit);
    connect(m_socket, &QSslSocket::disconnected, &loop, &QEventLoop::quit);
    connect(m_socket, &QSslSocket::errorOccurred, &loop, &QEventLoop::quit);
    m_waiting = true;
    deadline.start(std::max(msecs, 0));
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    m_waiting = false;
    return m_socket->bytesAvailable() > 0;
}

void ClientSocket::SendText(const QByteArray& bytes)
{
    if (!m_connected)
        return;
    if (m_socket->write(bytes) < 0)
        emit OnError(Send, m_socket->errorString());
}

void ClientSocket::StartTls(const QString& peerName, const QString& trustedFingerprint,
    std::function<void(const TlsOutcome&)> done)
{
    m_tlsDone = std::move(done);
    m_trusted = NormalizeFingerprint(trustedFingerprint);
    m_tlsFailure = TlsOutcome();
    m_tlsRunning = true;
    if (!QSslSocket::supportsSsl()) {
        QMetaObject::invokeMethod(
            this,
            [this] {
                TlsOutcome outcome;
                outcome.Reason = QStringLiteral("TLS is not available on this system");
                FinishTls(outcome);
            },
            Qt::QueuedConnection);
        return;
    }
    QSslSocket* socket = Socket();
    socket->setPeerVerifyName(peerName);
    socket->setPeerVerifyMode(QSslSocket::VerifyPeer);
    socket->startClientEncryption();
}

bool ClientSocket::IsEncrypted() const { return m_socket && m_socket->isEncrypted(); }

void ClientSocket::Abort()
{
    if (m_socket)
        m_socket->abort();
}

QString ClientSocket::ErrorText(int kind)
{
    switch (kind) {
    case General:
        return QStringLiteral("Wystąpił nieokreślony błąd w komunikacji");
    case Send:
        return QStringLiteral("Błąd w wysyłaniu ");
    case Receive:
        return QStringLiteral("Błąd w odbieraniu danych");
    case Connect:
        return QStringLiteral("Błąd w połączeniu z serwerem.");
    case Disconnect:
        return QStringLiteral("Błąd w rozłączaniu ");
    case Accept:
        return QStringLiteral("Błąd przy próbie akceptacji połączenia klienta");
    default:
        return QStringLiteral("Brak dostępu do sieci internetowej");
    }
}

void ClientSocket::HandleStateChanged(QAbstractSocket::SocketState state)
{
    if (state == QAbstractSocket::ConnectedState && !m_connected) {
        m_connected = true;
        emit OnConnect();
    } else if (state == QAbstractSocket::UnconnectedState) {
        if (m_tlsRunning) {
            TlsOutcome outcome = m_tlsFailure;
            if (outcome.Reason.isEmpty())
                outcome.Reason = QStringLiteral("the connection closed during the TLS handshake");
            FinishTls(outcome);
        }
        if (m_connected) {
            m_connected = false;
            emit OnDisconnect();
        }
    }
}

void ClientSocket::HandleError(QAbstractSocket::SocketError error)
{
    // The server closing its end is an ordinary disconnect, and a failed handshake is reported
    // to the XMPP client, which knows what to tell the user.
    if (error == QAbstractSocket::RemoteHostClosedError)
        return;
    // A blocking wait that ran out: the caller hears "nothing came" from WaitForData, and the
    // connection itself is fine. Reported as a receive error, it would end client mode over one
    // agent that did not answer in time.
    if (error == QAbstractSocket::SocketTimeoutError && m_waiting)
        return;
    if (m_tlsRunning) {
        if (m_tlsFailure.Reason.isEmpty())
            m_tlsFailure.Reason = m_socket->errorString();
        return;
    }
    int kind = Receive;
    if (error == QAbstractSocket::HostNotFoundError)
        kind = Lookup;
    else if (!m_connected)
        kind = Connect;
    emit OnError(kind, m_socket->errorString());
}

void ClientSocket::HandleSslErrors(const QList<QSslError>& errors)
{
    const QSslCertificate peer = m_socket->peerCertificate();
    const QString fingerprint = peer.isNull() ? QString() : FingerprintOf(peer.toDer());
    if (!fingerprint.isEmpty() && fingerprint == m_trusted) {
        m_socket->ignoreSslErrors(errors);
        return;
    }
    m_tlsFailure.Untrusted = !peer.isNull();
    m_tlsFailure.Fingerprint = fingerprint;
    QStringList reasons;
    for (const QSslError& e : errors)
        reasons << e.errorString();
    m_tlsFailure.Reason = reasons.join(QStringLiteral("; "));
    m_tlsFailure.Problems = CertificateProblems(errors);
}

void ClientSocket::HandleEncrypted()
{
    TlsOutcome outcome;
    outcome.Ok = true;
    const QSslCertificate peer = m_socket->peerCertificate();
    if (!peer.isNull())
        outcome.Fingerprint = FingerprintOf(peer.toDer());
    FinishTls(outcome);
}

void ClientSocket::FinishTls(const TlsOutcome& outcome)
{
    if (!m_tlsRunning)
        return;
    m_tlsRunning = false;
    auto done = std::move(m_tlsDone);
    m_tlsDone = nullptr;
    if (!outcome.Ok && m_socket->state() != QAbstractSocket::UnconnectedState)
        m_socket->abort();
    if (done)
        done(outcome);
}
