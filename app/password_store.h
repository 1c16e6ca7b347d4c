// SPDX-License-Identifier: GPL-3.0-or-later
// The saved XMPP password in the system keyring, one entry per account (user@server).
#pragma once

#include <QString>
#include <optional>

namespace PasswordStore {

// False where no keyring service answers (no session bus, no secret service), where the keyring
// module (loaded at the first use, see keyring/keyring_module.h) cannot be loaded, or where the
// environment sets KIVOTEC_NO_KEYRING; the caller then falls back to the settings file.
bool Available();
bool Write(const QString& account, const QString& password);
std::optional<QString> Read(const QString& account);
void Remove(const QString& account);

}
