// SPDX-License-Identifier: GPL-3.0-or-later
// The settings files of the working folder, named relative to it: what the window and
// kivotec-serve read and write.
#pragma once

#include <QString>

inline const QString kConfigFile = QStringLiteral("./Konfiguracja.ini");
inline const QString kSerialConfigFile = QStringLiteral("./configport.ini");
