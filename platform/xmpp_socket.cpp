// SPDX-License-Identifier: GPL-3.0-or-later
// Certificate fingerprints as the user sees and stores them.
#include "platform/xmpp_socket.h"

#include <QCryptographicHash>

QString NormalizeFingerprint(const QString& text)
{
    QString hex;
    for (const QChar c : text) {
        if (c.isLetterOrNumber())
            hex += c.toUpper();
    }
    QString out;
    for (qsizetype i = 0; i < hex.size(); i += 2) {
        if (i)
            out += QLatin1Char(':');
        out += hex.mid(i, 2);
    }
    return out;
}

QString FingerprintOf(const QByteArray& der)
{
    return NormalizeFingerprint(
        QString::fromLatin1(QCryptographicHash::hash(der, QCryptographicHash::Sha256).toHex()));
}
