// SPDX-License-Identifier: GPL-3.0-or-later
// What the keyring module offers the program, which loads it at the first use of the keyring.
#pragma once

#include <QString>

// Results of the keyring's answers, as the program tells them apart.
enum class KeyringResult { Ok, NotFound, Failed };

// Raised whenever a function below changes its meaning or arguments; the program refuses a
// module built with another value.
inline constexpr int KeyringModuleVersion = 1;

struct KeyringModule
{
    int version;
    KeyringResult (*read)(const QString& service, const QString& key, QString& password);
    KeyringResult (*write)(const QString& service, const QString& key, const QString& password);
    KeyringResult (*remove)(const QString& service, const QString& key);
};

// The module's one exported symbol, returning the table above.
#define KIVOTEC_KEYRING_MODULE_ENTRY "kivotec_keyring_module"
using KeyringModuleEntry = const KeyringModule* (*)();
