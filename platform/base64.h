// SPDX-License-Identifier: GPL-3.0-or-later
// Base64 with the RFC 4648 alphabet: relayed frames and the stored password travel in it.
#pragma once

#include <QByteArray>
#include <QString>

// The alphabet, built once before anything else needs it.
const QString& Base64Alphabet();

// Three bytes to four characters, "=" filling the last group; no line breaks.
QString Base64Encode(const QByteArray& bytes);
QString Base64Encode(const uint8_t* bytes, int count);

// Lenient by design: decoding stops at the end, at the first "=" or at the first character
// outside the alphabet, and a short last group gives what its bits hold. Never an error.
QByteArray Base64Decode(const QString& text);
