// SPDX-License-Identifier: GPL-3.0-or-later
// Base64 with the RFC 4648 alphabet: relayed frames and the stored password travel in it.
#include "platform/base64.h"

#include <array>

const QString& Base64Alphabet()
{
    static const QString alphabet
        = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/");
    return alphabet;
}

QString Base64Encode(const uint8_t* bytes, int count)
{
    const QString& abc = Base64Alphabet();
    QString out;
    out.reserve((count + 2) / 3 * 4);
    int i = 0;
    for (; i + 2 < count; i += 3) {
        const uint32_t v
            = (uint32_t(bytes[i]) << 16) | (uint32_t(bytes[i + 1]) << 8) | bytes[i + 2];
        out += abc[(v >> 18) & 63];
        out += abc[(v >> 12) & 63];
        out += abc[(v >> 6) & 63];
        out += abc[v & 63];
    }
    const int rest = count - i;
    if (rest == 1) {
        const uint32_t v = uint32_t(bytes[i]) << 16;
        out += abc[(v >> 18) & 63];
        out += abc[(v >> 12) & 63];
        out += QStringLiteral("==");
    } else if (rest == 2) {
        const uint32_t v = (uint32_t(bytes[i]) << 16) | (uint32_t(bytes[i + 1]) << 8);
        out += abc[(v >> 18) & 63];
        out += abc[(v >> 12) & 63];
        out += abc[(v >> 6) & 63];
        out += QLatin1Char('=');
    }
    return out;
}

QString Base64Encode(const QByteArray& bytes)
{
    return Base64Encode(reinterpret_cast<const uint8_t*>(bytes.constData()), int(bytes.size()));
}

static int SextetOf(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= 'A' && u <= 'Z')
        return u - 'A';
    if (u >= 'a' && u <= 'z')
        return u - 'a' + 26;
    if (u >= '0' && u <= '9')
        return u - '0' + 52;
    if (u == '+')
        return 62;
    if (u == '/')
        return 63;
    return -1;
}

QByteArray Base64Decode(const QString& text)
{
    QByteArray out;
    out.reserve(text.size() * 3 / 4 + 3);
    std::array<int, 4> group {};
    int n = 0;
    for (QChar c : text) {
        const int s = SextetOf(c);
        if (s < 0)
            break;
        group[n++] = s;
        if (n == 4) {
            const uint32_t v = (group[0] << 18) | (group[1] << 12) | (group[2] << 6) | group[3];
            out += char(v >> 16);
            out += char(v >> 8);
            out += char(v);
            n = 0;
        }
    }
    if (n > 0) {
        // A short group of k characters yields k - 1 bytes, the missing sextets being zero bits.
        for (int k = n; k < 4; ++k)
            group[k] = 0;
        const uint32_t v = (group[0] << 18) | (group[1] << 12) | (group[2] << 6) | group[3];
        const char decoded[3] = { char(v >> 16), char(v >> 8), char(v) };
        out.append(decoded, n - 1);
    }
    return out;
}
