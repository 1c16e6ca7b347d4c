// SPDX-License-Identifier: GPL-3.0-or-later
// The XMPP link's TCP client: host and port as the main window sets them, connect, read,
// disconnect and error notifications on the main thread, and STARTTLS for the XMPP client.
#pragma once

#include "platform/xmpp_socket.h"

#include <QAbstractSocket>
#include <QList>
#include <QObject>
#include <QSslError>
#include <QString>

class QSslSocket;

// The names of TlsOutcome::Problems for the library's certificate errors, each once, in order.
QStringList CertificateProblems(const QList<QSslError>& errors);

class ClientSocket : public QObject, public XmppSocket
{
    Q_OBJECT
public:
    // What went wrong, numbered as the main window's messages are.
    enum ErrorKind {
        General = 0,
        Send = 1,
        Receive = 2,
        Connect = 3,
        Disconnect = 4,
        Accept = 5,
        Lookup = 6,
    };
    Q_ENUM(ErrorKind)

    explicit ClientSocket(QObject* parent = nullptr);
    ~ClientSocket() override;

    QString Host() const { return m_host; }
    void SetHost(const QString& host) { m_host = host; }
    quint16 Port() const { return m_port; }
    void SetPort(quint16 port) { m_port = port; }

    // Starts a connection attempt and returns at once; a second call while a connection exists
    // or is being made does nothing.
    void Open();
    // Closes politely: unsent data still goes out, then OnDisconnect follows.
    void Close() override;
    bool Active() const;
    bool Connected() const;

    qint64 ReceiveLength() const;
    QByteArray ReceiveText() override;
    // Waits until bytes are readable or the time is up; false when nothing came or the
    // connection is gone. OnRead is not emitted for what arrives during the wait. Timers,
    // painting and other sockets go on meanwhile; user input is held back until it returns.
    bool WaitForData(int msecs) override;

    void SendText(const QByteArray& bytes) override;
    void StartTls(const QString& peerName, const QString& trustedFingerprint,
        std::function<void(const TlsOutcome&)> done) override;
    bool IsEncrypted() const override;
    void Abort() override;

    // The Polish message the main window shows for an error kind.
    static QString ErrorText(int kind);

signals:
    void OnConnect();
    void OnRead();
    // Only after OnConnect: a failed attempt reports OnError alone.
    void OnDisconnect();
    void OnError(int kind, const QString& detail);

private:
    QSslSocket* Socket();
    void HandleStateChanged(QAbstractSocket::SocketState state);
    void HandleError(QAbstractSocket::SocketError error);
    void HandleSslErrors(const QList<QSslError>& errors);
    void HandleEncrypted();
    void FinishTls(const TlsOutcome& outcome);

    QString m_host;
    quint16 m_port = 5222;
    QSslSocket* m_socket = nullptr;
    bool m_connected = false;
    bool m_tlsRunning = false;
    bool m_waiting = false;
    bool m_readPosted = false;
    QString m_trusted;
    TlsOutcome m_tlsFailure;
    std::function<void(const TlsOutcome&)> m_tlsDone;
};
