// SPDX-License-Identifier: GPL-3.0-or-later
// What the XMPP client needs of its connection: write bytes, switch to TLS, close. The client is
// fed what was read by its owner, so a test can stand in for the network with a few lines.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <functional>

// How a TLS handshake ended. Fingerprint is the SHA-256 of the server's certificate as
// colon-separated upper-case hex pairs, the form kept in Konfiguracja.ini.
struct TlsOutcome
{
    bool Ok = false;
    // The certificate failed the system's check and did not match the trusted fingerprint.
    bool Untrusted = false;
    QString Fingerprint;
    // The library's own words, for the log or a problem without a name below.
    QString Reason;
    // What was wrong with the certificate, in words a window can turn into its language:
    // "self-signed", "unknown-issuer", "expired", "not-yet-valid", "host-mismatch", "other".
    QStringList Problems;
};

class XmppSocket
{
public:
    virtual ~XmppSocket() = default;

    virtual void SendText(const QByteArray& bytes) = 0;
    // Starts the client side of a TLS handshake on the open connection; done runs exactly once,
    // later, from the event loop. A certificate that fails the system's check is accepted only
    // when its fingerprint equals trustedFingerprint (case and separators do not matter).
    virtual void StartTls(const QString& peerName, const QString& trustedFingerprint,
        std::function<void(const TlsOutcome&)> done)
        = 0;
    virtual bool IsEncrypted() const = 0;
    // Ends the connection once what was written has gone out.
    virtual void Close() = 0;
    // Ends the connection now, without waiting for unsent data.
    virtual void Abort() = 0;
    // For a request that must block until its answer: waits until bytes are readable, false
    // when the time is up or the connection is gone. Read notifications are not given for what
    // arrives meanwhile; the caller reads it with ReceiveText. A socket that cannot wait has
    // nothing to read.
    virtual bool WaitForData(int msecs)
    {
        (void)msecs;
        return false;
    }
    virtual QByteArray ReceiveText() { return QByteArray(); }
};

// "ab:CD 01" and "AB:CD:01" name the same certificate.
QString NormalizeFingerprint(const QString& text);
// SHA-256 of DER bytes in the form above.
QString FingerprintOf(const QByteArray& der);
