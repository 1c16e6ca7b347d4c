// SPDX-License-Identifier: GPL-3.0-or-later
// One XMPP account's connection from the first attempt to the last close: the socket, the login
// and close deadlines, the keepalive, connecting again after a loss, the certificate decision and
// the client's events, each announced as a signal. The main window and kivotec-serve each drive
// one and tell their user what it announces in their own way.
#pragma once

#include "server/reconnect.h"
#include "xmpp/xmpp_records.h"

#include <QObject>
#include <QString>
#include <QTimer>
#include <chrono>
#include <functional>
#include <optional>

class ClientSocket;
class XMPP;

// A certificate the system does not vouch for and that is not the one trusted.
struct UntrustedCertificate
{
    // The name it was checked against.
    QString Server;
    // What the server presented, in the form of trusted_cert.
    QString Fingerprint;
    // trusted_cert as it was read for this attempt; empty when none was set.
    QString Trusted;
    // TlsOutcome::Problems separated by blanks, and the TLS library's own words.
    QString Problems;
    QString Reason;
};

enum class CertificateVerdict {
    // Trusted from now on: the session logs in again at once.
    Trust,
    // Not trusted: the session ends and tries no more.
    Refuse,
    // Nobody can decide now: a lost connection like any other, tried again after the wait.
    Later,
};

class XmppSession : public QObject
{
    Q_OBJECT
public:
    // When a connection that ended without Close is made again: once it has logged in since
    // Start (someone watching saw the first attempt fail), or from the first attempt on.
    enum class Retry { AfterLogin, Always };
    Q_ENUM(Retry)
    enum class Loss {
        SocketError,
        LoginDeadline,
        NoAnswer,
        ServerClosed,
        Refused,
        Certificate,
    };
    Q_ENUM(Loss)
    enum class Refusal { TlsRequired, TlsFailed, BadData };
    Q_ENUM(Refusal)

    // The session writes through its own socket and takes the client's events.
    explicit XmppSession(XMPP& client, QObject* parent = nullptr);
    ~XmppSession() override;

    XMPP& Client() { return m_client; }
    ClientSocket& Socket() { return *m_socket; }

    // Konfiguracja.ini: its port, require_tls and trusted_cert are read before every attempt, so a
    // hand edit between two is seen.
    QString SettingsFile;
    Retry RetryPolicy = Retry::AfterLogin;
    // The resource to log in with, asked at every connection.
    std::function<QString()> ResourceFor;
    // Asked from the event loop once the attempt has ended; without it a certificate waits.
    std::function<CertificateVerdict(const UntrustedCertificate&)> DecideCertificate;

    // From the attempt until the login is accepted, and from Close until the server has closed
    // the connection.
    int LoginDeadlineMs = 20000;
    int CloseDeadlineMs = 3000;
    // A ping to the server after KeepaliveIdleMs with nothing read; no answer (nothing read at all)
    // within KeepaliveAnswerMs is a lost connection, so a dead link is noticed within the sum.
    // A minute's silence is long for a link that carries presences, and costs one small
    // exchange; half a minute is ample for a loaded server or a slow line to answer, and the
    // worst case stays at a minute and a half. 0 turns the keepalive off.
    int KeepaliveIdleMs = 60000;
    int KeepaliveAnswerMs = 30000;

    // The user's start: an attempt now, the retries as RetryPolicy says.
    void Start();
    // The user's end: no further attempt; presence unavailable and the stream closed when there
    // is one, the connection cut after CloseDeadlineMs. Disconnected follows, also when only a
    // wait was running.
    void Close();
    // The user trusts the certificate that was presented: an attempt with it now.
    void Trust(const QString& fingerprint);

    // A connection exists or is being made, a wait for the next attempt runs, or an ending is
    // still being handled.
    bool Active() const;
    bool IsConnected() const;
    bool IsLoggedIn() const;
    // A lost connection would be made again.
    bool KeepTrying() const { return m_keepTrying; }
    bool Waiting() const { return m_reconnect.Pending(); }
    // Whole seconds left of the wait, and the wait last started.
    int SecondsLeft() const { return m_reconnect.SecondsLeft(); }
    int DelayMs() const { return m_reconnect.DelayMs(); }

signals:
    // An attempt begins: the socket is asked to connect.
    void Attempting();
    // The TCP connection is made; the stream is being opened.
    void SocketConnected();
    void LoggedIn();
    // The server refused the password; the session closes the connection unless Close was called.
    void LoginRefused();
    // We ended the attempt on what the server offered or sent.
    void AttemptRefused(XmppSession::Refusal why, const QString& detail);
    // The connection, or the attempt, ended without Close: why in Polish words; socketError is
    // the ClientSocket::ErrorKind for a socket error.
    void ConnectionLost(XmppSession::Loss loss, int socketError, const QString& why);
    // The connection has ended (however it did) or Close ended a wait; KeepTrying says whether
    // another attempt follows.
    void Disconnected();
    // The wait before the next attempt has begun (DelayMs).
    void WaitStarted();
    // The server has answered a ping sent right after the login: the roster and the presences
    // it had for us then have been read (for contacts on this server).
    void Settled();
    // A presence (stored in the roster already), a message, a roster result.
    void PresenceReceived(const TPL& presence);
    void MessageReceived(const TPL& message);
    void RosterReceived();

private:
    void Attempt();
    void SocketConnect();
    void SocketDisconnect();
    void SocketError(int kind, const QString& detail);
    void SocketRead();
    void TakeEvents();
    void TakeRefusals();
    void OnLoggedIn();
    void OnLoginRefused();
    // False when an earlier reason stands.
    bool NoteLoss(Loss loss, const QString& why, int socketError = -1);
    // Ends the attempt now; an attempt that never connected reports no disconnect by itself.
    void Cut();
    void QueueEnd();
    void End();
    void StopTimers();
    void KeepaliveTick();

    XMPP& m_client;
    ClientSocket* m_socket;
    Reconnect m_reconnect;
    QTimer m_loginTimer;
    QTimer m_closeTimer;
    QTimer m_keepalive;
    // Counts attempts, so that the end of one replaced by the next is not taken for its own.
    int m_attempt = 0;
    bool m_endQueued = false;
    bool m_keepTrying = false;
    bool m_closeRequested = false;
    std::optional<Loss> m_loss;
    int m_socketError = -1;
    QString m_why;
    std::optional<UntrustedCertificate> m_certificate;
    // Trusted by the user for the next attempt, whatever the file says (it may not be writable).
    QString m_accepted;
    QString m_settleId;
    bool m_pingOut = false;
    std::chrono::steady_clock::time_point m_pingSent;
};

// For tests and benchmarks: "login=MS,close=MS,idle=MS,answer=MS" (any of them, whole
// milliseconds) in place of the session's deadlines and keepalive times; idle=0 turns the
// keepalive off. Anything else is left alone.
void ApplySessionTimes(const QString& times, XmppSession& session);
