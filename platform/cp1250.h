// SPDX-License-Identifier: GPL-3.0-or-later
// Windows-1250, the code page of the INI files, without depending on the platform's codecs.
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>
#include <optional>

namespace Cp1250 {

// Every byte decodes; the five bytes the code page leaves undefined become the C1 controls of the
// same number, so a file holding them is written back unchanged.
QString Decode(QByteArrayView bytes);

// Empty when some character has no Windows-1250 byte.
std::optional<QByteArray> Encode(QStringView text);

// Strictly valid UTF-8 with at least one multi-byte sequence: Windows-1250 text almost never
// happens to look like that, while a UTF-8 file edited on Linux always does.
bool LooksLikeUtf8(QByteArrayView bytes);

}
