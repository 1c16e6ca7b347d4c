// The settings files of the working folder that the main window reads and writes.
#pragma once

#include <QString>

inline const QString kConfigFile = QStringLiteral("./Konfiguracja.ini");
inline const QString kSerialConfigFile = QStringLiteral("./configport.ini");
