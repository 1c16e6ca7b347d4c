// SPDX-License-Identifier: GPL-3.0-or-later
// The saved XMPP password in the system keyring, one entry per account (user@server).
#include "app/password_store.h"

#include "app/keyring/keyring_module.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLibrary>
#include <QStringList>

namespace {

const QString kService = QStringLiteral("Kivotec XMPP");

bool Disabled() { return qEnvironmentVariableIntValue("KIVOTEC_NO_KEYRING") != 0; }

// Where the module may be: named by KIVOTEC_KEYRING_MODULE (the tests point it into the build
// tree), else beside the executable (a build tree), else in the installed layout's folder.
QStringList ModuleCandidates()
{
    const QString named = qEnvironmentVariable("KIVOTEC_KEYRING_MODULE");
    if (!named.isEmpty())
        return { named };
    const QString exeDir = QCoreApplication::applicationDirPath();
    const QString file = QStringLiteral(KIVOTEC_KEYRING_MODULE_FILE);
    return { exeDir + QLatin1Char('/') + file,
        QDir::cleanPath(
            exeDir + QStringLiteral("/" KIVOTEC_KEYRING_MODULE_INSTALL_DIR "/") + file) };
}

const KeyringModule* LoadModule()
{
    QStringList tried;
    for (const QString& path : ModuleCandidates()) {
        if (!QFileInfo::exists(path)) {
            tried << path + QStringLiteral(" (not there)");
            continue;
        }
        // Never unloaded: QtKeychain's objects may outlive any one call.
        QLibrary library(path);
        library.setLoadHints(QLibrary::PreventUnloadHint);
        if (!library.load()) {
            tried << library.errorString();
            continue;
        }
        auto entry
            = reinterpret_cast<KeyringModuleEntry>(library.resolve(KIVOTEC_KEYRING_MODULE_ENTRY));
        const KeyringModule* module = entry ? entry() : nullptr;
        if (module && module->version == KeyringModuleVersion)
            return module;
        tried << path + QStringLiteral(" (not a keyring module of this version)");
        library.unload();
    }
    qWarning("kivotec: the keyring module could not be loaded, so no password is kept in the "
             "system keyring: %s",
        qPrintable(tried.join(QStringLiteral("; "))));
    return nullptr;
}

// Loaded at the first keyring operation; a failed load is said once and not tried again.
const KeyringModule* Module()
{
    static const KeyringModule* const module = LoadModule();
    return module;
}

std::optional<bool> g_available;

}

namespace PasswordStore {

bool Available()
{
    if (Disabled())
        return false;
    if (!g_available) {
        const KeyringModule* module = Module();
        QString ignored;
        const KeyringResult probe = module
            ? module->read(kService, QStringLiteral("availability probe"), ignored)
            : KeyringResult::Failed;
        g_available = probe != KeyringResult::Failed;
    }
    return *g_available;
}

bool Write(const QString& account, const QString& password)
{
    if (Disabled())
        return false;
    const KeyringModule* module = Module();
    g_available = module && module->write(kService, account, password) == KeyringResult::Ok;
    return *g_available;
}

std::optional<QString> Read(const QString& account)
{
    if (Disabled())
        return std::nullopt;
    const KeyringModule* module = Module();
    QString password;
    if (!module || module->read(kService, account, password) != KeyringResult::Ok)
        return std::nullopt;
    return password;
}

void Remove(const QString& account)
{
    if (Disabled())
        return;
    if (const KeyringModule* module = Module())
        module->remove(kService, account);
}

}
