// SPDX-License-Identifier: GPL-3.0-or-later
// XEP-0115 verification string (SHA-1, section 5.1).
#include "xmpp/caps.h"

#include <QCryptographicHash>

namespace {

// XEP-0115 orders by octets of UTF-8, which differs from QString's order outside ASCII.
QStringList SortedByOctets(QStringList items)
{
    std::sort(items.begin(), items.end(),
        [](const QString& a, const QString& b) { return a.toUtf8() < b.toUtf8(); });
    return items;
}

}

QString CapsVerification(const QStringList& identities, const QStringList& features)
{
    QByteArray s;
    for (const QString& i : SortedByOctets(identities))
        s += i.toUtf8() + '<';
    for (const QString& f : SortedByOctets(features))
        s += f.toUtf8() + '<';
    return QString::fromLatin1(QCryptographicHash::hash(s, QCryptographicHash::Sha1).toBase64());
}
