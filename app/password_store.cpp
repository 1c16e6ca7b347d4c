// The saved XMPP password in the system keyring, one entry per account (user@server).
#include "app/password_store.h"

#include <QEventLoop>
#include <qt6keychain/keychain.h>

namespace {

const QString kService = QStringLiteral("Kivotec XMPP");

bool Disabled() { return qEnvironmentVariableIntValue("KIVOTEC_NO_KEYRING") != 0; }

// The keyring answers asynchronously; the settings commands need the answer before they go on.
void RunJob(QKeychain::Job& job)
{
    job.setAutoDelete(false);
    job.setInsecureFallback(false);
    QEventLoop loop;
    QObject::connect(&job, &QKeychain::Job::finished, &loop, &QEventLoop::quit);
    job.start();
    loop.exec(QEventLoop::ExcludeUserInputEvents);
}

std::optional<bool> g_available;

}

namespace PasswordStore {

bool Available()
{
    if (Disabled())
        return false;
    if (!g_available) {
        QKeychain::ReadPasswordJob probe(kService);
        probe.setKey(QStringLiteral("availability probe"));
        RunJob(probe);
        g_available
            = probe.error() == QKeychain::NoError || probe.error() == QKeychain::EntryNotFound;
    }
    return *g_available;
}

bool Write(const QString& account, const QString& password)
{
    if (Disabled())
        return false;
    QKeychain::WritePasswordJob job(kService);
    job.setKey(account);
    job.setTextData(password);
    RunJob(job);
    g_available = job.error() == QKeychain::NoError;
    return *g_available;
}

std::optional<QString> Read(const QString& account)
{
    if (Disabled())
        return std::nullopt;
    QKeychain::ReadPasswordJob job(kService);
    job.setKey(account);
    RunJob(job);
    if (job.error() != QKeychain::NoError)
        return std::nullopt;
    return job.textData();
}

void Remove(const QString& account)
{
    if (Disabled())
        return;
    QKeychain::DeletePasswordJob job(kService);
    job.setKey(account);
    RunJob(job);
}

}
