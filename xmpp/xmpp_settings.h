// The [XMPP] keys of Konfiguracja.ini that shape the connection rather than the account.
#pragma once

#include <QString>

class ClientSocket;
class IniFile;
class XMPP;

struct XmppSettings
{
    // "port": absent or not a port number means 5222; never written by the application.
    quint16 Port = 5222;
    // "require_tls": on unless the user wrote "0".
    bool RequireTls = true;
    // "trusted_cert": the SHA-256 fingerprint of a certificate the user chose to trust.
    QString TrustedCert;
};

XmppSettings ReadXmppSettings(const IniFile& ini);
// After the user accepted the certificate of a "tls_untrusted" event.
void StoreTrustedCert(IniFile& ini, const QString& fingerprint);
void ApplyXmppSettings(const XmppSettings& settings, XMPP& client, ClientSocket& socket);
