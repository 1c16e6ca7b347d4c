// SPDX-License-Identifier: GPL-3.0-or-later
// Reading Konfiguracja.ini and configport.ini for the headless server.
#include "serve/serve_settings.h"

#include "platform/com_port.h"
#include "platform/ini_file.h"
#include "platform/settings_files.h"
#include "server/access_list.h"
#include "xmpp/password_scramble.h"

#include <QFileInfo>

namespace {

const QString kXmpp = QStringLiteral("XMPP");

}

ServeSettings ReadServeSettings(QStringList& problems)
{
    ServeSettings s;
    if (!QFileInfo::exists(kConfigFile))
        problems.append(QStringLiteral("Konfiguracja.ini: brak pliku w folderze roboczym"));
    const IniFile ini(kConfigFile);
    s.UserName = ini.ReadString(kXmpp, QStringLiteral("username"), QString());
    s.Server = ini.ReadString(kXmpp, QStringLiteral("server"), QString());
    s.Password = UnscramblePassword(ini.ReadString(kXmpp, QStringLiteral("password"), QString()));
    s.Xmpp = ReadXmppSettings(ini);
    s.Hc12 = ini.ReadBool(QStringLiteral("Main"), QStringLiteral("HC12Mode"), false);
    if (s.UserName.isEmpty())
        problems.append(QStringLiteral("Konfiguracja.ini [XMPP] username: brak nazwy użytkownika"));
    if (s.Server.isEmpty())
        problems.append(QStringLiteral("Konfiguracja.ini [XMPP] server: brak serwera XMPP"));
    if (s.Password.isEmpty())
        problems.append(QStringLiteral(
            "Konfiguracja.ini [XMPP] password: brak zapisanego hasła (kivotec-serve nie czyta "
            "pęku kluczy; zapisz hasło w oknie Ustawienia > XMPP bez pęku kluczy)"));
    const QString port = ini.ReadString(kXmpp, QStringLiteral("port"), QString());
    if (!port.isEmpty() && s.Xmpp.Port == 5222 && port.trimmed() != QStringLiteral("5222"))
        problems.append(
            QStringLiteral("Konfiguracja.ini [XMPP] port: „%1” to nie numer portu").arg(port));
    // Only its problems: the server core reads the list itself, at the start and on SIGHUP.
    AccessList::Read(ini, &problems);

    if (!QFileInfo::exists(kSerialConfigFile)) {
        problems.append(QStringLiteral("configport.ini: brak pliku w folderze roboczym"));
    } else {
        try {
            ComPort reader;
            reader.LoadSettings(kSerialConfigFile);
            s.Serial = reader.Settings();
        } catch (const EComPort& e) {
            problems.append(QStringLiteral("configport.ini: ") + e.Message());
        }
    }
    // Reported, but no reason to stop: a board unplugged at the start comes back by itself.
    if (!QFileInfo::exists(PortDevicePath(s.Serial.Port)))
        problems.append(
            QStringLiteral("configport.ini [Serial] Port: %1 nie istnieje").arg(s.Serial.Port));
    return s;
}
