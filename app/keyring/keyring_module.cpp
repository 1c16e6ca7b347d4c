// SPDX-License-Identifier: GPL-3.0-or-later
// The keyring module: the saved XMPP password through QtKeychain. Kept out of the executable so
// that a run which never touches the keyring does not load QtKeychain at all.
#include "app/keyring/keyring_module.h"

#include <QEventLoop>
#include <qt6keychain/keychain.h>

namespace {

// The keyring answers asynchronously; the settings commands need the answer before they go on.
KeyringResult Run(QKeychain::Job& job)
{
    job.setAutoDelete(false);
    job.setInsecureFallback(false);
    QEventLoop loop;
    QObject::connect(&job, &QKeychain::Job::finished, &loop, &QEventLoop::quit);
    job.start();
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    switch (job.error()) {
    case QKeychain::NoError:
        return KeyringResult::Ok;
    case QKeychain::EntryNotFound:
        return KeyringResult::NotFound;
    default:
        return KeyringResult::Failed;
    }
}

KeyringResult Read(const QString& service, const QString& key, QString& password)
{
    QKeychain::ReadPasswordJob job(service);
    job.setKey(key);
    const KeyringResult result = Run(job);
    if (result == KeyringResult::Ok)
        password = job.textData();
    return result;
}

KeyringResult Write(const QString& service, const QString& key, const QString& password)
{
    QKeychain::WritePasswordJob job(service);
    job.setKey(key);
    job.setTextData(password);
    return Run(job);
}

KeyringResult Remove(const QString& service, const QString& key)
{
    QKeychain::DeletePasswordJob job(service);
    job.setKey(key);
    return Run(job);
}

const KeyringModule kModule { KeyringModuleVersion, Read, Write, Remove };

}

extern "C" Q_DECL_EXPORT const KeyringModule* kivotec_keyring_module() { return &kModule; }
