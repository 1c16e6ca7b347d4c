// SPDX-License-Identifier: GPL-3.0-or-later
// configport.ini: the serial settings' keys, their recognition and what a store writes.
#include "platform/com_port_settings.h"
#include "platform/ini_file.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

class TestComPortSettings : public QObject
{
    Q_OBJECT
private slots:
    void load_data();
    void load();
    void missingKeysKeepCurrent();
    void storeWritesBasicGroup();
};

void TestComPortSettings::load_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("port");
    QTest::addColumn<int>("baud");
    QTest::addColumn<int>("dataBits");
    QTest::addColumn<int>("stop");
    QTest::addColumn<int>("parity");
    QTest::addColumn<int>("flow");

    QTest::newRow("all given") << QByteArray(
        "[Serial]\nPort=COM3\nBaudRate=115200\nStopBits=2\nDataBits=7\n"
        "Parity=Even\nFlowControl=Hardware\n")
                               << "COM3" << 115200 << 7 << int(StopBits::Two) << int(Parity::Even)
                               << int(FlowControl::Hardware);
    QTest::newRow("word fast reads as 9600, odd as Odd")
        << QByteArray("[serial]\nport=/dev/pts/4\nBaudRate=fast\nParity=odd\n") << "/dev/pts/4"
        << 9600 << 8 << int(StopBits::One) << int(Parity::Odd) << int(FlowControl::None);
    QTest::newRow("unrecognised values take the fixed fallbacks")
        << QByteArray("[Serial]\nBaudRate=12345\nStopBits=3\nDataBits=9\nParity=maybe\n"
                      "FlowControl=sometimes\n")
        << "ttyS0" << 9600 << 8 << int(StopBits::One) << int(Parity::None)
        << int(FlowControl::Custom);
    QTest::newRow("custom rate") << QByteArray(
        "[Serial]\nBaudRate=custom\nCustomBaudRate=250000\nStopBits=1.5\n")
                                 << "ttyS0" << 0 << 8 << int(StopBits::OnePointFive)
                                 << int(Parity::None) << int(FlowControl::None);
    QTest::newRow("port name taken as written")
        << QByteArray("[Serial]\nPort=/dev/serial/by-id/usb-FTDI_FT232R-if00-port0\n")
        << "/dev/serial/by-id/usb-FTDI_FT232R-if00-port0" << 9600 << 8 << int(StopBits::One)
        << int(Parity::None) << int(FlowControl::None);
}

void TestComPortSettings::load()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, port);
    QFETCH(int, baud);
    QFETCH(int, dataBits);
    QFETCH(int, stop);
    QFETCH(int, parity);
    QFETCH(int, flow);
    QTemporaryDir dir;
    const QString name = dir.filePath(QStringLiteral("configport.ini"));
    QFile f(name);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(content);
    f.close();

    ComPortSettings s;
    LoadComPortSettings(IniFile(name), s);
    QCOMPARE(s.Port, port);
    QCOMPARE(s.BaudRate, baud);
    QCOMPARE(s.DataBits, dataBits);
    QCOMPARE(int(s.Stop), stop);
    QCOMPARE(int(s.Par), parity);
    QCOMPARE(int(s.Flow), flow);
    if (baud == 0)
        QCOMPARE(s.EffectiveBaudRate(), 250000);
}

void TestComPortSettings::missingKeysKeepCurrent()
{
    QTemporaryDir dir;
    ComPortSettings s;
    s.Port = QStringLiteral("ttyUSB0");
    s.BaudRate = 57600;
    s.Par = Parity::Mark;
    LoadComPortSettings(IniFile(dir.filePath(QStringLiteral("none.ini"))), s);
    QCOMPARE(s.Port, QStringLiteral("ttyUSB0"));
    QCOMPARE(s.BaudRate, 57600);
    QCOMPARE(s.Par, Parity::Mark);
}

void TestComPortSettings::storeWritesBasicGroup()
{
    QTemporaryDir dir;
    const QString name = dir.filePath(QStringLiteral("configport.ini"));
    ComPortSettings s;
    s.Port = QStringLiteral("COM7");
    s.BaudRate = 19200;
    s.Stop = StopBits::Two;
    s.Par = Parity::Space;
    IniFile ini(name);
    StoreComPortSettings(ini, s);
    QCOMPARE(ini.ReadSection(QStringLiteral("Serial")),
        (QStringList { "Port", "BaudRate", "StopBits", "DataBits", "Parity", "FlowControl" }));
    QCOMPARE(ini.ReadString("Serial", "BaudRate", ""), QStringLiteral("19200"));
    QCOMPARE(ini.ReadString("Serial", "StopBits", ""), QStringLiteral("2"));
    QCOMPARE(ini.ReadString("Serial", "Parity", ""), QStringLiteral("Space"));
    QCOMPARE(ini.ReadString("Serial", "FlowControl", ""), QStringLiteral("None"));

    ComPortSettings back;
    LoadComPortSettings(ini, back);
    QCOMPARE(back.Port, s.Port);
    QCOMPARE(back.BaudRate, 19200);
    QCOMPARE(back.Stop, StopBits::Two);
    QCOMPARE(back.Par, Parity::Space);

    s.BaudRate = 0;
    s.CustomBaudRate = 31250;
    StoreComPortSettings(ini, s);
    QCOMPARE(ini.ReadString("Serial", "BaudRate", ""), QStringLiteral("Custom"));
    QCOMPARE(ini.ReadInteger("Serial", "CustomBaudRate", 0), 31250);
}

QTEST_GUILESS_MAIN(TestComPortSettings)
#include "tst_com_port_settings.moc"
