// SPDX-License-Identifier: GPL-3.0-or-later
// The real program from the command line: it comes up and goes down cleanly in a new folder and
// in one with settings, writes nothing just by starting, and keeps its files in the working
// folder it chose (--home, $KIVOTEC_HOME, the user's data folder), never the folder it was
// started in.
#include "tests/support/work_folder.h"
#include "xmpp/password_scramble.h"

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

namespace {

// The program started in the current folder with args; true when it showed its window and
// ended cleanly. No demo is offered (KIVOTEC_DATA_DIR names a folder without one), as nobody is
// there to answer.
bool ComesUpAndDown(const QStringList& args, const QMap<QString, QString>& env, QString& why)
{
    QProcess app;
    QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
    for (const QString& name : { QStringLiteral("KIVOTEC_HOME"), QStringLiteral("XDG_DATA_HOME") })
        e.remove(name);
    e.insert(QStringLiteral("KIVOTEC_REPORT_STARTUP"), QStringLiteral("2"));
    e.insert(QStringLiteral("KIVOTEC_DATA_DIR"), QStringLiteral("/nonexistent/kivotec-data"));
    for (auto it = env.begin(); it != env.end(); ++it)
        e.insert(it.key(), it.value());
    app.setProcessEnvironment(e);
    app.start(QStringLiteral(KIVOTEC_APP_BINARY), args);
    if (!app.waitForFinished(60000)) {
        why = QStringLiteral("still running after a minute");
        return false;
    }
    const QByteArray out = app.readAllStandardOutput();
    if (app.exitStatus() != QProcess::NormalExit || app.exitCode() != 0
        || !out.contains("kivotec: shown")) {
        why = QString::fromLocal8Bit(out + app.readAllStandardError());
        return false;
    }
    return true;
}

}

class TestStartup : public QObject
{
    Q_OBJECT
private slots:
    void comesUp_data();
    void comesUp();
    void choosesItsFolder_data();
    void choosesItsFolder();
};

void TestStartup::comesUp_data()
{
    QTest::addColumn<QByteArray>("konfiguracja");
    QTest::newRow("no settings file") << QByteArray();
    QTest::newRow("settings with HC-12, account and password") << QByteArray(
        "[Main]\r\nHC12Mode=1\r\n[XMPP]\r\nusername=warsztat\r\nserver=example.org\r\n"
        "password="
        + ScramblePassword(QStringLiteral("tajne")).toLatin1() + "\r\nsave_password=1\r\n");
    QTest::newRow("garbage") << QByteArrayLiteral("\x00\xff[[[\r\n=\r\n[XMPP\r\npassword=!!!\r\n");
}

void TestStartup::comesUp()
{
    QFETCH(QByteArray, konfiguracja);
    WorkFolder folder;
    if (!konfiguracja.isNull())
        WriteFile(QStringLiteral("Konfiguracja.ini"), konfiguracja);
    const QStringList before = QDir().entryList(QDir::Files);

    QString why;
    QVERIFY2(ComesUpAndDown({ QStringLiteral("--home"), folder.Path() }, {}, why), qPrintable(why));
    QCOMPARE(QDir().entryList(QDir::Files), before);
    if (!konfiguracja.isNull())
        QCOMPARE(ReadFile(QStringLiteral("Konfiguracja.ini")), konfiguracja);
}

void TestStartup::choosesItsFolder_data()
{
    // Paths below the test's own folder; HOME is always "home" there.
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("kivotecHome");
    QTest::addColumn<QString>("xdgDataHome");
    QTest::addColumn<QString>("made");
    QTest::addColumn<QStringList>("notMade");

    const QString byDefault = QStringLiteral("home/.local/share/kivotec");
    QTest::newRow("nothing named: the user's data folder")
        << QStringList() << QString() << QString() << byDefault << QStringList();
    QTest::newRow("XDG_DATA_HOME") << QStringList() << QString() << QStringLiteral("data")
                                   << QStringLiteral("data/kivotec") << QStringList { byDefault };
    QTest::newRow("a relative XDG_DATA_HOME is ignored")
        << QStringList() << QString() << QStringLiteral("relative") << byDefault
        << QStringList { QStringLiteral("started-in/relative") };
    QTest::newRow("KIVOTEC_HOME over XDG_DATA_HOME")
        << QStringList() << QStringLiteral("k/home") << QStringLiteral("data")
        << QStringLiteral("k/home") << QStringList { QStringLiteral("data/kivotec"), byDefault };
    QTest::newRow("--home over KIVOTEC_HOME")
        << QStringList { QStringLiteral("--home"), QStringLiteral("@/opt/home") }
        << QStringLiteral("k/home") << QString() << QStringLiteral("opt/home")
        << QStringList { QStringLiteral("k/home"), byDefault };
    QTest::newRow("--home=DIR") << QStringList { QStringLiteral("--home=@/eq") } << QString()
                                << QString() << QStringLiteral("eq") << QStringList { byDefault };
    QTest::newRow("--home relative to the folder started in")
        << QStringList { QStringLiteral("--home"), QStringLiteral("rel/w") } << QString()
        << QString() << QStringLiteral("started-in/rel/w") << QStringList { byDefault };
}

void TestStartup::choosesItsFolder()
{
    QFETCH(QStringList, args);
    QFETCH(QString, kivotecHome);
    QFETCH(QString, xdgDataHome);
    QFETCH(QString, made);
    QFETCH(QStringList, notMade);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const auto at = [&dir](const QString& p) {
        return p.isEmpty() || p.startsWith(QStringLiteral("relative")) ? p : dir.filePath(p);
    };
    QVERIFY(QDir().mkpath(dir.filePath(QStringLiteral("home"))));
    QVERIFY(QDir().mkpath(dir.filePath(QStringLiteral("started-in"))));
    for (QString& a : args)
        a.replace(QStringLiteral("@"), dir.path());
    QMap<QString, QString> env { { QStringLiteral("HOME"), dir.filePath(QStringLiteral("home")) } };
    if (!kivotecHome.isEmpty())
        env.insert(QStringLiteral("KIVOTEC_HOME"), at(kivotecHome));
    if (!xdgDataHome.isEmpty())
        env.insert(QStringLiteral("XDG_DATA_HOME"), at(xdgDataHome));

    const QString old = QDir::currentPath();
    QDir::setCurrent(dir.filePath(QStringLiteral("started-in")));
    QString why;
    const bool ran = ComesUpAndDown(args, env, why);
    QDir::setCurrent(old);
    QVERIFY2(ran, qPrintable(why));
    QVERIFY2(QFileInfo(dir.filePath(made)).isDir(), qPrintable(made));
    for (const QString& other : notMade)
        QVERIFY2(!QFileInfo::exists(dir.filePath(other)), qPrintable(other));
    // The folder it was started in stays as it was, but for a folder named relative to it.
    const QStringList left = QDir(dir.filePath(QStringLiteral("started-in")))
                                 .entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
    QCOMPARE(left,
        made.startsWith(QStringLiteral("started-in/")) ? QStringList { QStringLiteral("rel") }
                                                       : QStringList());
}

QTEST_GUILESS_MAIN(TestStartup)
#include "tst_startup.moc"
