// SPDX-License-Identifier: GPL-3.0-or-later
// The check byte and the base64 codec against RFC 4648's vectors and the frames' own examples.
#include "device/checksum.h"
#include "platform/base64.h"

#include <QTest>

class TestCodec : public QObject
{
    Q_OBJECT
private slots:
    void checksum_data();
    void checksum();
    void encode_data();
    void encode();
    void decode_data();
    void decode();
    void encodeDecodeEveryByte();
};

void TestCodec::checksum_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("expected");
    QTest::newRow("none") << QByteArray() << 0x00;
    QTest::newRow("01 02 03") << QByteArray::fromHex("010203") << 0x00;
    QTest::newRow("one byte") << QByteArray::fromHex("a5") << 0xA5;
    QTest::newRow("frame 03 01 02 03") << QByteArray::fromHex("03010203") << 0x03;
    QTest::newRow("all high bits") << QByteArray::fromHex("ff80") << 0x7F;
}

void TestCodec::checksum()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, expected);
    QCOMPARE(
        int(XorChecksum(reinterpret_cast<const uint8_t*>(bytes.constData()), int(bytes.size()))),
        expected);
}

void TestCodec::encode_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("expected");
    // RFC 4648, section 10.
    QTest::newRow("rfc empty") << QByteArray("") << "";
    QTest::newRow("rfc f") << QByteArray("f") << "Zg==";
    QTest::newRow("rfc fo") << QByteArray("fo") << "Zm8=";
    QTest::newRow("rfc foo") << QByteArray("foo") << "Zm9v";
    QTest::newRow("rfc foob") << QByteArray("foob") << "Zm9vYg==";
    QTest::newRow("rfc fooba") << QByteArray("fooba") << "Zm9vYmE=";
    QTest::newRow("rfc foobar") << QByteArray("foobar") << "Zm9vYmFy";
    QTest::newRow("frame 03 01 02 03 00") << QByteArray::fromHex("0301020300") << "AwECAwA=";
    QTest::newRow("abc") << QByteArray("abc") << "YWJj";
    QTest::newRow("plus and slash") << QByteArray::fromHex("fbff") << "+/8=";
}

void TestCodec::encode()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, expected);
    QCOMPARE(Base64Encode(bytes), expected);
}

void TestCodec::decode_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("expected");
    QTest::newRow("rfc Zg==") << "Zg==" << QByteArray("f");
    QTest::newRow("rfc Zm8=") << "Zm8=" << QByteArray("fo");
    QTest::newRow("rfc Zm9vYmFy") << "Zm9vYmFy" << QByteArray("foobar");
    QTest::newRow("YWI unpadded") << "YWI" << QByteArray("ab");
    QTest::newRow("YQ==") << "YQ==" << QByteArray("a");
    QTest::newRow("empty") << "" << QByteArray();
    QTest::newRow("stops at space") << "YWJj ZGVm" << QByteArray("abc");
    QTest::newRow("stops at first =") << "YQ==YWJj" << QByteArray("a");
    QTest::newRow("stops at foreign char") << "YWJj*YWJj" << QByteArray("abc");
    QTest::newRow("single char gives nothing") << "Y" << QByteArray();
    QTest::newRow("frame") << "AwECAwA=" << QByteArray::fromHex("0301020300");
    QTest::newRow("non-ascii stops") << QString::fromUtf8("YWJjł") << QByteArray("abc");
}

void TestCodec::decode()
{
    QFETCH(QString, text);
    QFETCH(QByteArray, expected);
    QCOMPARE(Base64Decode(text), expected);
}

void TestCodec::encodeDecodeEveryByte()
{
    QByteArray all;
    for (int i = 0; i < 256; ++i)
        all.append(char(i));
    for (int len = 0; len <= 3; ++len) {
        const QByteArray part = all.left(all.size() - len);
        QCOMPARE(Base64Decode(Base64Encode(part)), part);
        QCOMPARE(Base64Encode(part), QString::fromLatin1(part.toBase64()));
    }
}

QTEST_GUILESS_MAIN(TestCodec)
#include "tst_codec.moc"
