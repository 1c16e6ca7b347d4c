// SPDX-License-Identifier: GPL-3.0-or-later
// Reading and applying the connection keys of Konfiguracja.ini.
#include "xmpp/xmpp_settings.h"

#include "platform/client_socket.h"
#include "platform/ini_file.h"
#include "xmpp/xmpp.h"

#include <QHostAddress>

namespace {

const QString kSection = QStringLiteral("XMPP");
constexpr quint16 kDefaultPort = 5222;

bool ParsePort(const QString& text, quint16& port)
{
    if (text.isEmpty() || text.size() > 5)
        return false;
    for (const QChar c : text) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    }
    const int value = text.toInt();
    if (value < 1 || value > 65535)
        return false;
    port = quint16(value);
    return true;
}

// Only the usual spellings: four decimal parts, or IPv6 (the parser would also take "1234").
bool IsIpAddress(const QString& host)
{
    if (!host.contains(QLatin1Char(':')) && host.count(QLatin1Char('.')) != 3)
        return false;
    QHostAddress address;
    return address.setAddress(host);
}

}

ServerAddress SplitServerAddress(const QString& text)
{
    ServerAddress a;
    QString portText;
    bool hasPort = false;
    if (text.startsWith(QLatin1Char('['))) {
        const qsizetype close = text.indexOf(QLatin1Char(']'));
        if (close < 0)
            return a;
        a.Host = text.mid(1, close - 1);
        const QString rest = text.mid(close + 1);
        if (!rest.isEmpty()) {
            if (!rest.startsWith(QLatin1Char(':')))
                return a;
            hasPort = true;
            portText = rest.mid(1);
        }
        // Brackets are only for an IPv6 address, whose colons would read as a port.
        if (!a.Host.contains(QLatin1Char(':')) || !IsIpAddress(a.Host))
            return a;
    } else if (text.count(QLatin1Char(':')) == 1) {
        const qsizetype colon = text.indexOf(QLatin1Char(':'));
        a.Host = text.left(colon);
        hasPort = true;
        portText = text.mid(colon + 1);
    } else {
        // No colon, or a bare IPv6 address.
        a.Host = text;
    }
    if (a.Host.isEmpty() || (hasPort && !ParsePort(portText, a.Port)))
        return a;
    a.Ok = true;
    return a;
}

QString JoinServerAddress(const QString& host, quint16 port)
{
    if (port == 0 || port == kDefaultPort || host.isEmpty())
        return host;
    const QString shown
        = host.contains(QLatin1Char(':')) ? QLatin1Char('[') + host + QLatin1Char(']') : host;
    return shown + QLatin1Char(':') + QString::number(port);
}

bool ServerAddressValid(const QString& text)
{
    const ServerAddress a = SplitServerAddress(text);
    if (!a.Ok)
        return false;
    if (a.Host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0 || IsIpAddress(a.Host))
        return true;
    const qsizetype dot = a.Host.indexOf(QLatin1Char('.'));
    if (dot <= 0 || a.Host.size() - dot - 1 < 2)
        return false;
    return !a.Host.contains(QStringLiteral(".."));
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

void StoreXmppPort(IniFile& ini, quint16 port)
{
    if (port == 0 || port == kDefaultPort)
        ini.DeleteKey(kSection, QStringLiteral("port"));
    else
        ini.WriteInteger(kSection, QStringLiteral("port"), port);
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
