// SPDX-License-Identifier: GPL-3.0-or-later
// Who may do what with the served board: the [Access] section of Konfiguracja.ini, one key per
// bare JID with the value "view" (state and log commands) or "control" (outputs too).
#pragma once

#include <QMap>
#include <QString>
#include <QStringList>

class IniFile;

enum class AccessRight { None, View, Control };

QString AccessRightName(AccessRight right);

// name@domain with no resource, and nothing an INI key cannot hold (nor start with): an entry
// the list can keep.
bool IsBareJid(const QString& jid);

class AccessList
{
public:
    // Entries that are no bare JID or name no right are left out, each described in problems.
    static AccessList Read(const IniFile& ini, QStringList* problems = nullptr);
    // Writes one entry (None removes it); throws EIniFileException as every write does.
    static void Store(IniFile& ini, const QString& bareJid, AccessRight right);

    // The right of a JID, full or bare; def for one that is not listed.
    AccessRight Of(const QString& jid, AccessRight def = AccessRight::None) const;
    const QMap<QString, AccessRight>& Entries() const { return m_entries; }

private:
    // Keyed by the bare JID in lower case: servers compare the node and the domain so.
    QMap<QString, AccessRight> m_entries;
};

inline const QString kAccessSection = QStringLiteral("Access");
