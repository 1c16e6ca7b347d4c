// SPDX-License-Identifier: GPL-3.0-or-later
// The stored password's obscuring: it must give back every password exactly.
#include "platform/cp1250.h"
#include "xmpp/password_scramble.h"

#include <QRegularExpression>
#include <QTest>

class TestPassword : public QObject
{
    Q_OBJECT
private slots:
    void everyByteValueRoundTrips();
    void passwords_data();
    void passwords();
    void emptyIsEmpty();
    void storedFormIsObscuredBase64();
    void garbageGivesNoPassword_data();
    void garbageGivesNoPassword();
};

void TestPassword::everyByteValueRoundTrips()
{
    // One password per 8-bit character of the code page, alone and among others.
    QString all;
    for (int b = 1; b < 256; ++b) {
        const QString p = Cp1250::Decode(QByteArray(1, char(b)));
        QCOMPARE(UnscramblePassword(ScramblePassword(p)), p);
        QCOMPARE(
            UnscramblePassword(ScramblePassword(QStringLiteral("ab") + p + QStringLiteral("z"))),
            QStringLiteral("ab") + p + QStringLiteral("z"));
        all += p;
    }
    QCOMPARE(UnscramblePassword(ScramblePassword(all)), all);
}

void TestPassword::passwords_data()
{
    QTest::addColumn<QString>("password");
    QTest::newRow("ascii") << "tajne123";
    QTest::newRow("polish") << QString::fromUtf8("Zażółć gęślą jaźń");
    QTest::newRow("blanks kept") << "  a b  ";
    QTest::newRow("base64 lookalike") << "YWJj==";
    QTest::newRow("outside the code page") << QString::fromUtf8("пароль→密码");
    QTest::newRow("emoji") << QString::fromUtf8("klucz🔑");
    // Bytes that, read as Windows-1250, form a valid UTF-8 sequence: "Ă©" is C3 A9.
    QTest::newRow("code page text that looks like utf-8") << QString::fromUtf8("xĂ©y");
    QTest::newRow("long") << QString(500, QLatin1Char('q'));
}

void TestPassword::passwords()
{
    QFETCH(QString, password);
    QCOMPARE(UnscramblePassword(ScramblePassword(password)), password);
}

void TestPassword::emptyIsEmpty()
{
    QCOMPARE(ScramblePassword(QString()), QString());
    QCOMPARE(UnscramblePassword(QString()), QString());
}

void TestPassword::storedFormIsObscuredBase64()
{
    const QString stored = ScramblePassword(QStringLiteral("tajne123"));
    QVERIFY(QRegularExpression(QStringLiteral("^[A-Za-z0-9+/]+=*$")).match(stored).hasMatch());
    // Neither the password nor its plain base64 forms may be read off the stored value.
    QVERIFY(!stored.contains(QStringLiteral("tajne")));
    QVERIFY(!stored.contains(QStringLiteral("dGFqbmUxMjM")));
    const QByteArray once = QByteArray::fromBase64(stored.toLatin1());
    QVERIFY(!once.contains("dGFqbmUxMjM"));
    QVERIFY(QByteArray::fromBase64(QByteArray::fromBase64(once)) != QByteArray("tajne123"));
}

void TestPassword::garbageGivesNoPassword_data()
{
    QTest::addColumn<QString>("stored");
    // Worked out by hand: the first decoding stops at the first character outside the alphabet,
    // and what little survives it is no base64 of anything, so every step after gives nothing.
    QTest::newRow("outside the alphabet") << QStringLiteral("!!!");
    QTest::newRow("padding only") << QStringLiteral("====");
    QTest::newRow("a letter beyond ASCII first") << QString::fromUtf8("źle");
    QTest::newRow("one character, no whole byte") << QStringLiteral("A");
    // 7500 bytes 0xFF, none of which the second decoding takes.
    QTest::newRow("long run of slashes") << QString(10000, QLatin1Char('/'));
    // 0x69 0xB7 0x1D: "i" alone is no whole byte, and 0xB7 stops the decoding.
    QTest::newRow("valid base64 of the wrong thing") << QStringLiteral("abcd");
}

// A hand-edited or damaged stored value gives an empty password, never stray characters that
// would be sent to the server as the user's.
void TestPassword::garbageGivesNoPassword()
{
    QFETCH(QString, stored);
    QCOMPARE(UnscramblePassword(stored), QString());
}

QTEST_GUILESS_MAIN(TestPassword)
#include "tst_password.moc"
