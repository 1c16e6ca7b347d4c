// SPDX-License-Identifier: GPL-3.0-or-later
// The saved password's keyring path, on a private session bus with a real secret service.
#include "app/password_store.h"
#include "platform/client_socket.h"
#include "tests/support/app_fixture.h"
#include "xmpp/password_scramble.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

class TestKeyring : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void storeRoundTrip();
    void savedPasswordGoesToKeyringNotFile();
    void untickingRemovesIt();
};

void TestKeyring::initTestCase()
{
    QVERIFY2(PasswordStore::Available(), "no secret service on the session bus");
}

void TestKeyring::storeRoundTrip()
{
    const QString account = QStringLiteral("probe@example.org");
    QVERIFY(PasswordStore::Write(account, QString::fromUtf8("Żółw→7")));
    QCOMPARE(PasswordStore::Read(account), std::optional<QString>(QString::fromUtf8("Żółw→7")));
    PasswordStore::Remove(account);
    QCOMPARE(PasswordStore::Read(account), std::nullopt);
}

void TestKeyring::savedPasswordGoesToKeyringNotFile()
{
    WorkFolder folder;
    {
        App app;
        app.Setup([](TFrXMPPLogin& d) {
            d.EdUsername->setText(QStringLiteral("warsztat"));
            d.EdServer->setText(QStringLiteral("jabber.example.org"));
            d.EdPassword->setText(QStringLiteral("sekret-9"));
            d.ChbxSavePassword->setChecked(true);
            QVERIFY(!d.LbPasswordNote->isVisibleTo(&d));
            d.BtnSave->click();
        });
    }
    const QByteArray file = ReadFile(QStringLiteral("Konfiguracja.ini"));
    QVERIFY(file.contains("save_password=1"));
    QVERIFY(file.contains("password=\r\n"));
    QVERIFY(!file.contains(ScramblePassword(QStringLiteral("sekret-9")).toLatin1()));
    QCOMPARE(PasswordStore::Read(QStringLiteral("warsztat@jabber.example.org")),
        std::optional<QString>(QStringLiteral("sekret-9")));

    App next;
    QCOMPARE(next.client.Password, QStringLiteral("sekret-9"));
}

void TestKeyring::untickingRemovesIt()
{
    WorkFolder folder;
    App app;
    auto fill = [](bool save) {
        return [save](TFrXMPPLogin& d) {
            d.EdUsername->setText(QStringLiteral("jan"));
            d.EdServer->setText(QStringLiteral("example.org"));
            d.EdPassword->setText(QStringLiteral("haslo1"));
            d.ChbxSavePassword->setChecked(save);
            d.BtnSave->click();
        };
    };
    app.Setup(fill(true));
    QVERIFY(PasswordStore::Read(QStringLiteral("jan@example.org")));
    app.Setup(fill(false));
    QCOMPARE(PasswordStore::Read(QStringLiteral("jan@example.org")), std::nullopt);
    QCOMPARE(app.client.Password, QStringLiteral("haslo1"));
}

QTEST_MAIN(TestKeyring)
#include "tst_keyring.moc"
