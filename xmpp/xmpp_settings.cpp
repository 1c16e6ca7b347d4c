// Reading and applying the connection keys of Konfiguracja.ini.
#include "xmpp/xmpp_settings.h"

#include "platform/client_socket.h"
#include "platform/ini_file.h"
#include "xmpp/xmpp.h"

namespace {

const QString kSection = QStringLiteral("XMPP");

}

XmppSettings ReadXmppSettings(const IniFile& ini)
{
    XmppSettings s;
    const int port = ini.ReadInteger(kSection, QStringLiteral("port"), 5222);
    if (port >= 1 && port <= 65535)
        s.Port = quint16(port);
    s.RequireTls = ini.ReadBool(kSection, QStringLiteral("require_tls"), true);
    s.TrustedCert
        = NormalizeFingerprint(ini.ReadString(kSection, QStringLiteral("trusted_cert"), QString()));
    return s;
}

void StoreTrustedCert(IniFile& ini, const QString& fingerprint)
{
    ini.WriteString(kSection, QStringLiteral("trusted_cert"), NormalizeFingerprint(fingerprint));
}

void ApplyXmppSettings(const XmppSettings& settings, XMPP& client, ClientSocket& socket)
{
    socket.SetPort(settings.Port);
    client.RequireTls = settings.RequireTls;
    client.TrustedCert = settings.TrustedCert;
}
