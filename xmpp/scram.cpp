// SPDX-License-Identifier: GPL-3.0-or-later
// SCRAM-SHA-1 and SCRAM-SHA-256 for the XMPP login.
#include "xmpp/scram.h"

#include <QByteArrayList>
#include <QCryptographicHash>
#include <QMessageAuthenticationCode>
#include <QPasswordDigestor>
#include <QRandomGenerator>

namespace {

// SASLprep in the form real passwords need: compatibility composition, as servers apply it.
QByteArray Prepared(const QString& text)
{
    return text.normalized(QString::NormalizationForm_KC).toUtf8();
}

QByteArray SaslName(const QString& text)
{
    QByteArray out = Prepared(text);
    out.replace("=", "=3D");
    out.replace(",", "=2C");
    return out;
}

}

Scram::Scram(QCryptographicHash::Algorithm hash, const QString& userName, const QString& password,
    const QByteArray& nonce)
    : m_hash(hash)
    , m_password(Prepared(password))
    , m_nonce(nonce)
{
    if (m_nonce.isEmpty()) {
        QByteArray raw(18, Qt::Uninitialized);
        QRandomGenerator* rng = QRandomGenerator::system();
        for (char& c : raw)
            c = char(rng->bounded(256));
        m_nonce = raw.toBase64();
    }
    m_clientFirstBare = "n=" + SaslName(userName) + ",r=" + m_nonce;
}

QByteArray Scram::Hmac(const QByteArray& key, const QByteArray& message) const
{
    return QMessageAuthenticationCode::hash(message, key, m_hash);
}

QByteArray Scram::ClientFirst() const { return "n,," + m_clientFirstBare; }

QByteArray Scram::ClientFinal(const QByteArray& serverFirst)
{
    QByteArray nonce;
    QByteArray salt;
    qint64 iterations = 0;
    for (const QByteArray& part : serverFirst.split(',')) {
        if (part.startsWith("r="))
            nonce = part.mid(2);
        else if (part.startsWith("s="))
            salt = QByteArray::fromBase64(part.mid(2));
        else if (part.startsWith("i="))
            iterations = part.mid(2).toLongLong();
        else if (part.startsWith("m="))
            return {}; // a mandatory extension we do not know
    }
    if (!nonce.startsWith(m_nonce) || nonce.size() == m_nonce.size() || salt.isEmpty()
        || iterations < 1 || iterations > kMaxIterations)
        return {};

    const QByteArray salted = QPasswordDigestor::deriveKeyPbkdf2(
        m_hash, m_password, salt, int(iterations), QCryptographicHash::hashLength(m_hash));
    const QByteArray clientKey = Hmac(salted, "Client Key");
    const QByteArray storedKey = QCryptographicHash::hash(clientKey, m_hash);
    const QByteArray withoutProof = "c=biws,r=" + nonce;
    const QByteArray authMessage = m_clientFirstBare + ',' + serverFirst + ',' + withoutProof;
    const QByteArray signature = Hmac(storedKey, authMessage);
    QByteArray proof = clientKey;
    for (int i = 0; i < proof.size(); ++i)
        proof[i] = char(proof[i] ^ signature[i]);
    m_serverSignature = Hmac(Hmac(salted, "Server Key"), authMessage);
    return withoutProof + ",p=" + proof.toBase64();
}

bool Scram::VerifyServerFinal(const QByteArray& serverFinal) const
{
    if (m_serverSignature.isEmpty())
        return false;
    for (const QByteArray& part : serverFinal.split(',')) {
        if (part.startsWith("v="))
            return QByteArray::fromBase64(part.mid(2)) == m_serverSignature;
    }
    return false;
}
