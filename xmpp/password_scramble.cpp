// SPDX-License-Identifier: GPL-3.0-or-later
// The stored XMPP password's obscuring: base64 twice, a fixed substitution, base64 once more.
#include "xmpp/password_scramble.h"

#include "platform/base64.h"
#include "platform/cp1250.h"

#include <array>
#include <utility>

namespace {

// From characters lie in the base64 alphabet, to characters outside it and are never "=".
constexpr std::array<std::pair<char, char>, 28> kPairs { {
    { 'A', '!' },
    { 'k', '#' },
    { '7', '%' },
    { 'Q', '&' },
    { 'z', '(' },
    { 'm', ')' },
    { '3', '*' },
    { '+', ',' },
    { 'e', '-' },
    { 'W', '.' },
    { 'c', ':' },
    { '/', ';' },
    { '9', '<' },
    { 'R', '>' },
    { 'b', '?' },
    { '0', '@' },
    { 'x', '[' },
    { 'L', ']' },
    { 'g', '^' },
    { '5', '_' },
    { 'T', '{' },
    { 'o', '}' },
    { 'N', '|' },
    { 's', '~' },
    { '2', '$' },
    { 'h', '\'' },
    { 'F', '"' },
    { 'u', '`' },
} };

// Windows-1250 keeps files written by the original readable; a password with characters the
// code page lacks, or whose bytes would read back as UTF-8, goes as UTF-8 so it survives whole.
QByteArray PasswordBytes(const QString& password)
{
    if (auto bytes = Cp1250::Encode(password); bytes && !Cp1250::LooksLikeUtf8(*bytes))
        return *bytes;
    return password.toUtf8();
}

QString PasswordText(const QByteArray& bytes)
{
    return Cp1250::LooksLikeUtf8(bytes) ? QString::fromUtf8(bytes) : Cp1250::Decode(bytes);
}

}

QString ScramblePassword(const QString& password)
{
    QString t = Base64Encode(PasswordBytes(password));
    t = Base64Encode(t.toLatin1());
    for (const auto& [from, to] : kPairs)
        t.replace(QLatin1Char(from), QLatin1Char(to));
    return Base64Encode(t.toLatin1());
}

QString UnscramblePassword(const QString& stored)
{
    QString t = QString::fromLatin1(Base64Decode(stored));
    for (const auto& [from, to] : kPairs)
        t.replace(QLatin1Char(to), QLatin1Char(from));
    t = QString::fromLatin1(Base64Decode(t));
    return PasswordText(Base64Decode(t));
}
