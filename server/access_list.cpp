// SPDX-License-Identifier: GPL-3.0-or-later
// The access list's reading and writing.
#include "server/access_list.h"

#include "platform/ini_file.h"
#include "xmpp/xmpp_records.h"

bool IsBareJid(const QString& jid)
{
    const qsizetype at = jid.indexOf(QLatin1Char('@'));
    if (at <= 0 || at == jid.size() - 1 || jid.indexOf(QLatin1Char('@'), at + 1) >= 0)
        return false;
    // An INI line that starts so is a comment or a section, never a key: the entry would be
    // lost, or split the list.
    if (QStringView(u";#[").contains(jid.front()))
        return false;
    // What no JID holds (RFC 7622), and "=", which would end the key of its INI line.
    for (const QChar c : jid) {
        if (c.isSpace() || c.category() == QChar::Other_Control
            || QStringView(u"/\"&'<>:=").contains(c))
            return false;
    }
    return true;
}

QString AccessRightName(AccessRight right)
{
    switch (right) {
    case AccessRight::View:
        return QStringLiteral("view");
    case AccessRight::Control:
        return QStringLiteral("control");
    case AccessRight::None:
        break;
    }
    return QStringLiteral("none");
}

AccessList AccessList::Read(const IniFile& ini, QStringList* problems)
{
    AccessList list;
    const IniSectionValues values = ini.ReadSectionValues(kAccessSection);
    for (const QString& key : ini.ReadSection(kAccessSection)) {
        const QString value = values.String(key, QString()).trimmed().toLower();
        AccessRight right = AccessRight::None;
        if (value == QStringLiteral("view"))
            right = AccessRight::View;
        else if (value == QStringLiteral("control"))
            right = AccessRight::Control;
        if (!IsBareJid(key)) {
            if (problems)
                problems->append(
                    QStringLiteral("[Access] %1: to nie jest goły JID (nazwa@serwer)").arg(key));
            continue;
        }
        if (right == AccessRight::None) {
            if (problems)
                problems->append(
                    QStringLiteral("[Access] %1: uprawnienie „%2” nieznane (view albo control)")
                        .arg(key, values.String(key, QString())));
            continue;
        }
        list.m_entries.insert(key.toLower(), right);
    }
    return list;
}

void AccessList::Store(IniFile& ini, const QString& bareJid, AccessRight right)
{
    if (right == AccessRight::None)
        ini.DeleteKey(kAccessSection, bareJid);
    else
        ini.WriteString(kAccessSection, bareJid, AccessRightName(right));
}

AccessRight AccessList::Of(const QString& jid, AccessRight def) const
{
    return m_entries.value(BareJid(jid).toLower(), def);
}
