// SPDX-License-Identifier: GPL-3.0-or-later
// The client side of SASL SCRAM-SHA-1 (RFC 5802) and SCRAM-SHA-256 (RFC 7677), without channel
// binding.
#pragma once

#include <QByteArray>
#include <QCryptographicHash>
#include <QString>

class Scram
{
public:
    // A server may ask for any count; beyond this one a login would stall the window for long.
    static constexpr int kMaxIterations = 1'000'000;

    // An empty nonce draws a fresh random one; tests pass the RFC's.
    // hash: Sha1 or Sha256.
    Scram(QCryptographicHash::Algorithm hash, const QString& userName, const QString& password,
        const QByteArray& nonce = {});

    QByteArray ClientFirst() const;
    // The client-final message, or empty when the server's message is malformed, does not
    // extend our nonce or asks for an unreasonable iteration count.
    QByteArray ClientFinal(const QByteArray& serverFirst);
    // The server proves it knows the password too; a login it cannot prove is refused.
    bool VerifyServerFinal(const QByteArray& serverFinal) const;

private:
    QByteArray Hmac(const QByteArray& key, const QByteArray& message) const;

    QCryptographicHash::Algorithm m_hash;
    QByteArray m_password;
    QByteArray m_nonce;
    QByteArray m_clientFirstBare;
    QByteArray m_serverSignature;
};
