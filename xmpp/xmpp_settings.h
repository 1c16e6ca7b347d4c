// SPDX-License-Identifier: GPL-3.0-or-later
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

// What the login dialog's server field holds: "host" or "host:port" (an IPv6 address in
// brackets when a port follows it). Port 0: none was given.
struct ServerAddress
{
    QString Host;
    quint16 Port = 0;
    bool Ok = false;
};

ServerAddress SplitServerAddress(const QString& text);
// The field's text for a stored server and port; the usual port is not shown.
QString JoinServerAddress(const QString& host, quint16 port);
// A name of the dialog's form (a dot, not first, two characters after it, no ".."), "localhost"
// or an IP address, with an optional port of 1 to 65535.
bool ServerAddressValid(const QString& text);

XmppSettings ReadXmppSettings(const IniFile& ini);
// The port goes to "port" only when it is not the usual one; otherwise the key is removed.
void StoreXmppPort(IniFile& ini, quint16 port);
// After the user accepted the certificate of a "tls_untrusted" event.
void StoreTrustedCert(IniFile& ini, const QString& fingerprint);
void ApplyXmppSettings(const XmppSettings& settings, XMPP& client, ClientSocket& socket);
