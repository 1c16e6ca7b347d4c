// SPDX-License-Identifier: GPL-3.0-or-later
// The real program finds its keyring module at the first use of the keyring: beside it in the
// build tree and in the installed layout; a missing or wrong module is said on stderr and the
// program goes on without the keyring.
#include "tests/support/work_folder.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QLibraryInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

namespace {

const QByteArray kNotLoaded = "the keyring module could not be loaded";

// The program started in the current folder, whose settings make it read the saved password
// from the keyring at start-up; moduleVariable, when not null, goes to KIVOTEC_KEYRING_MODULE.
// Its stderr, with the dynamic loader's report of the files it opened.
QByteArray StartWithSavedPassword(const QString& program, const QString& moduleVariable)
{
    WriteFile(QStringLiteral("Konfiguracja.ini"),
        "[XMPP]\r\nusername=warsztat\r\nserver=example.org\r\nsave_password=1\r\n");
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("KIVOTEC_NO_KEYRING"));
    env.remove(QStringLiteral("KIVOTEC_KEYRING_MODULE"));
    if (!moduleVariable.isNull())
        env.insert(QStringLiteral("KIVOTEC_KEYRING_MODULE"), moduleVariable);
    // A bus that is not there: the module's keyring job fails at once, and no user's keyring is
    // ever asked.
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"),
        QStringLiteral("unix:path=/nonexistent/kivotec-test-bus"));
    env.insert(QStringLiteral("KIVOTEC_REPORT_STARTUP"), QStringLiteral("2"));
    env.insert(QStringLiteral("LD_DEBUG"), QStringLiteral("files"));
    QProcess app;
    app.setProcessEnvironment(env);
    app.start(program, { QStringLiteral("--home"), QDir::currentPath() });
    if (!app.waitForFinished(60000) || app.exitStatus() != QProcess::NormalExit
        || app.exitCode() != 0 || !app.readAllStandardOutput().contains("kivotec: shown"))
        return "the program did not come up and go down cleanly";
    return app.readAllStandardError();
}

bool Loaded(const QByteArray& err, const QString& path)
{
    return err.contains("file=" + QFile::encodeName(path) + " [0];  dynamically loaded");
}

}

class TestKeyringModule : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void foundBesideTheProgram();
    void foundWhenInstalled();
    void missingWhenInstalled();
    void namedModule_data();
    void namedModule();

private:
    QTemporaryDir m_prefix;
    QString m_installedProgram;
    QString m_installedModule;
};

void TestKeyringModule::initTestCase()
{
    QVERIFY(m_prefix.isValid());
    QProcess install;
    install.setProcessChannelMode(QProcess::MergedChannels);
    install.start(QStringLiteral(KIVOTEC_CMAKE),
        { QStringLiteral("--install"), QStringLiteral(KIVOTEC_BUILD_DIR),
            QStringLiteral("--prefix"), m_prefix.path() });
    QVERIFY(install.waitForFinished(120000));
    QVERIFY2(install.exitCode() == 0, install.readAll().constData());
    m_installedProgram = m_prefix.filePath(QStringLiteral("bin/kivotec"));
    QVERIFY(QFileInfo(m_installedProgram).isExecutable());
    QDirIterator it(m_prefix.path(), { QStringLiteral("kivotec-keyring.so") }, QDir::Files,
        QDirIterator::Subdirectories);
    QVERIFY2(it.hasNext(), "the install put no keyring module anywhere");
    m_installedModule = it.next();
    QVERIFY(!m_installedModule.startsWith(m_prefix.filePath(QStringLiteral("bin"))));
}

void TestKeyringModule::foundBesideTheProgram()
{
    WorkFolder folder;
    const QByteArray err = StartWithSavedPassword(QStringLiteral(KIVOTEC_APP_BINARY), QString());
    QVERIFY2(!err.contains(kNotLoaded), err.constData());
    QVERIFY2(
        Loaded(err, QStringLiteral(KIVOTEC_KEYRING_MODULE_BINARY)), err.right(2000).constData());
}

void TestKeyringModule::foundWhenInstalled()
{
    WorkFolder folder;
    const QByteArray err = StartWithSavedPassword(m_installedProgram, QString());
    QVERIFY2(!err.contains(kNotLoaded), err.constData());
    QVERIFY2(Loaded(err, m_installedModule), err.right(2000).constData());
}

void TestKeyringModule::missingWhenInstalled()
{
    WorkFolder folder;
    QVERIFY(QFile::rename(m_installedModule, m_installedModule + QStringLiteral(".away")));
    const QByteArray err = StartWithSavedPassword(m_installedProgram, QString());
    QFile::rename(m_installedModule + QStringLiteral(".away"), m_installedModule);
    QVERIFY2(err.contains(kNotLoaded), err.constData());
    QVERIFY2(err.contains(QFile::encodeName(m_installedModule) + " (not there)"), err.constData());
}

void TestKeyringModule::namedModule_data()
{
    QTest::addColumn<QString>("module");
    QTest::addColumn<bool>("loads");
    QTest::newRow("the build's module") << QStringLiteral(KIVOTEC_KEYRING_MODULE_BINARY) << true;
    QTest::newRow("no such file") << QStringLiteral("/nonexistent/kivotec-keyring.so") << false;
    QTest::newRow("no library") << QStringLiteral(KIVOTEC_SOURCE_DIR "/README.md") << false;
    // A library, but without our entry.
    QTest::newRow("another library")
        << QLibraryInfo::path(QLibraryInfo::LibrariesPath) + QStringLiteral("/libQt6Core.so.6")
        << false;
}

void TestKeyringModule::namedModule()
{
    QFETCH(QString, module);
    QFETCH(bool, loads);
    WorkFolder folder;
    const QByteArray err = StartWithSavedPassword(QStringLiteral(KIVOTEC_APP_BINARY), module);
    QVERIFY2(err.contains(kNotLoaded) == !loads, err.constData());
    if (loads)
        QVERIFY2(Loaded(err, module), err.right(2000).constData());
    else
        QVERIFY2(err.contains(QFile::encodeName(module)), err.constData());
}

QTEST_GUILESS_MAIN(TestKeyringModule)
#include "tst_keyring_module.moc"
