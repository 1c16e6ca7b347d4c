// The real program from the command line: it comes up and goes down cleanly in a new folder and
// in one with settings, and writes nothing just by starting.
#include "tests/support/work_folder.h"
#include "xmpp/password_scramble.h"

#include <QDir>
#include <QProcess>
#include <QTest>

class TestStartup : public QObject
{
    Q_OBJECT
private slots:
    void comesUp_data();
    void comesUp();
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

    QProcess app;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("KIVOTEC_REPORT_STARTUP"), QStringLiteral("2"));
    app.setProcessEnvironment(env);
    app.start(QStringLiteral(KIVOTEC_APP_BINARY), {});
    QVERIFY(app.waitForFinished(60000));
    QCOMPARE(app.exitStatus(), QProcess::NormalExit);
    QCOMPARE(app.exitCode(), 0);
    QVERIFY2(app.readAllStandardOutput().contains("kivotec: shown"), "the window never showed");
    QCOMPARE(QDir().entryList(QDir::Files), before);
    if (!konfiguracja.isNull())
        QCOMPARE(ReadFile(QStringLiteral("Konfiguracja.ini")), konfiguracja);
}

QTEST_GUILESS_MAIN(TestStartup)
#include "tst_startup.moc"
