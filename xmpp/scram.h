// The client side of SASL SCRAM-SHA-1 (RFC 5802), without channel binding.
#pragma once

#include <QByteArray>
#include <QString>

class ScramSha1
{
public:
    // A server may ask for any count; beyond this one a login would stall the window for long.
    static constexpr int kMaxIterations = 1'000'000;

    // An empty nonce draws a fresh random one; tests pass the RFC's.
    ScramSha1(const QString& userName, const QString& password, const QByteArray& nonce = {});

    QByteArray ClientFirst() const;
    // The client-final message, or empty when the server's message is malformed, does not
    // extend our nonce or asks for an unreasonable iteration count.
    QByteArray ClientFinal(const QByteArray& serverFirst);
    // The server proves it knows the password too; a login it cannot prove is refused.
    bool VerifyServerFinal(const QByteArray& serverFinal) const;

private:
    QByteArray m_password;
    QByteArray m_nonce;
    QByteArray m_clientFirstBare;
    QByteArray m_serverSignature;
};
