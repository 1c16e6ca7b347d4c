// SPDX-License-Identifier: GPL-3.0-or-later
// The serial port component on pseudo-terminals: opening by name or path, the line modes it sets,
// the open and close handlers, the byte operations, a hung-up line and the settings file.
#include "platform/com_port.h"
#include "tests/support/serial_fixture.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <termios.h>
#include <unistd.h>

namespace {

// Expects an EComPort from work and hands back its code, or -1 when none came.
template <typename Fn> int CodeOf(Fn work)
{
    try {
        work();
    } catch (const EComPort& e) {
        return e.Code();
    }
    return -1;
}

QByteArray ReadAll(ComPort& port, qsizetype count)
{
    QByteArray got;
    QDeadlineTimer deadline(kSerialSafetyMs);
    while (got.size() < count && !deadline.hasExpired()) {
        if (!port.WaitForRxChar(1000))
            continue;
        uint8_t buf[64];
        const int n = port.Read(buf, int(std::min<qsizetype>(count - got.size(), sizeof buf)));
        got.append(reinterpret_cast<const char*>(buf), n);
    }
    return got;
}

} // namespace

class TestComPort : public QObject
{
    Q_OBJECT
private slots:
    void openFails_data();
    void openFails();
    void openByPathOrShortName_data();
    void openByPathOrShortName();
    void lineModes_data();
    void lineModes();
    void handlersRunInsideOpenAndClose();
    void afterOpenErrorLeavesPortOpen();
    void bytesBothWays();
    void waitEndsAtTimeoutWithNothing();
    void clearDiscardsWaitingInput();
    void hungUpLine();
    void closedPort();
    void notificationsRefuseTheWait();
    void settingsFile();
};

void TestComPort::openFails_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("short name") << QStringLiteral("ttyKIVOTEC-NONE9");
    QTest::newRow("full path") << QStringLiteral("/dev/serial/by-id/kivotec-no-such-board");
    QTest::newRow("not a terminal") << QStringLiteral("/proc/self/status");
}

void TestComPort::openFails()
{
    QFETCH(QString, name);
    ComPort port;
    int opened = 0;
    port.AfterOpen = [&]() { ++opened; };
    port.SetPort(name);
    try {
        port.Open();
        QFAIL("the port opened");
    } catch (const EComPort& e) {
        QCOMPARE(e.Code(), 1);
        QVERIFY2(e.Message().contains(name), qPrintable(e.Message()));
    }
    QVERIFY(!port.Connected());
    QCOMPARE(opened, 0);
}

void TestComPort::openByPathOrShortName_data()
{
    QTest::addColumn<bool>("shortName");
    QTest::newRow("full path") << false;
    QTest::newRow("short name under /dev") << true;
}

void TestComPort::openByPathOrShortName()
{
    QFETCH(bool, shortName);
    ScriptedBoard board;
    QVERIFY(board.IsValid());
    QVERIFY(board.Path().startsWith(QStringLiteral("/dev/")));
    ComPort port;
    port.SetPort(shortName ? board.Path().mid(5) : board.Path());
    port.Open(); // a pseudo-terminal has no DTR or RTS line; that must not stop the open
    QVERIFY(port.Connected());
    port.Close();
    QVERIFY(!port.Connected());
    port.Open(); // and again after a close
    QVERIFY(port.Connected());
}

// A pseudo-terminal keeps the rate, stop bits, flow and the parity kind, but always reports
// 8 data bits and no parity enable, so those two are not looked at here.
void TestComPort::lineModes_data()
{
    QTest::addColumn<int>("baud");
    QTest::addColumn<int>("stop");
    QTest::addColumn<int>("parity");
    QTest::addColumn<int>("flow");
    QTest::addColumn<speed_t>("speed");
    QTest::addColumn<tcflag_t>("cflagsOn");
    QTest::addColumn<tcflag_t>("cflagsOff");
    QTest::addColumn<tcflag_t>("iflagsOn");
    QTest::addColumn<tcflag_t>("iflagsOff");

    const tcflag_t xonXoff = IXON | IXOFF;
    QTest::newRow("start values: 9600, 1 stop bit, no parity, no flow")
        << 9600 << int(StopBits::One) << int(Parity::None) << int(FlowControl::None)
        << speed_t(B9600) << tcflag_t(CREAD | CLOCAL)
        << tcflag_t(CSTOPB | CRTSCTS | PARODD | CMSPAR) << tcflag_t(0) << xonXoff;
    QTest::newRow("19200, 2 stop bits, even, hardware flow")
        << 19200 << int(StopBits::Two) << int(Parity::Even) << int(FlowControl::Hardware)
        << speed_t(B19200) << tcflag_t(CSTOPB | CRTSCTS) << tcflag_t(PARODD | CMSPAR) << tcflag_t(0)
        << xonXoff;
    QTest::newRow("115200, odd, software flow")
        << 115200 << int(StopBits::One) << int(Parity::Odd) << int(FlowControl::Software)
        << speed_t(B115200) << tcflag_t(PARODD) << tcflag_t(CSTOPB | CRTSCTS | CMSPAR) << xonXoff
        << tcflag_t(0);
    QTest::newRow("4800, mark, custom flow is no flow")
        << 4800 << int(StopBits::One) << int(Parity::Mark) << int(FlowControl::Custom)
        << speed_t(B4800) << tcflag_t(PARODD | CMSPAR) << tcflag_t(CRTSCTS) << tcflag_t(0)
        << xonXoff;
    QTest::newRow("110, space") << 110 << int(StopBits::One) << int(Parity::Space)
                                << int(FlowControl::None) << speed_t(B110) << tcflag_t(CMSPAR)
                                << tcflag_t(PARODD) << tcflag_t(0) << xonXoff;
}

void TestComPort::lineModes()
{
    QFETCH(int, baud);
    QFETCH(int, stop);
    QFETCH(int, parity);
    QFETCH(int, flow);
    QFETCH(speed_t, speed);
    QFETCH(tcflag_t, cflagsOn);
    QFETCH(tcflag_t, cflagsOff);
    QFETCH(tcflag_t, iflagsOn);
    QFETCH(tcflag_t, iflagsOff);

    ScriptedBoard board;
    QVERIFY(board.IsValid());
    ComPortSettings s;
    s.Port = board.Path();
    s.BaudRate = baud;
    s.Stop = StopBits(stop);
    s.Par = Parity(parity);
    s.Flow = FlowControl(flow);
    ComPort port;
    port.SetSettings(s);
    port.Open();
    termios tio {};
    QVERIFY(board.LineModes(tio));
    QCOMPARE(cfgetospeed(&tio), speed);
    QCOMPARE(tcflag_t(tio.c_cflag & cflagsOn), cflagsOn);
    QCOMPARE(tcflag_t(tio.c_cflag & cflagsOff), tcflag_t(0));
    QCOMPARE(tcflag_t(tio.c_iflag & iflagsOn), iflagsOn);
    QCOMPARE(tcflag_t(tio.c_iflag & iflagsOff), tcflag_t(0));
    // Raw: no echo, no line editing, no carriage return turned into a line feed.
    QCOMPARE(tcflag_t(tio.c_lflag & (ECHO | ICANON)), tcflag_t(0));
    QCOMPARE(tcflag_t(tio.c_iflag & ICRNL), tcflag_t(0));

    // A change on the open port reaches the line at once.
    s.BaudRate = 38400;
    port.SetSettings(s);
    QVERIFY(board.LineModes(tio));
    QCOMPARE(cfgetospeed(&tio), speed_t(B38400));
}

void TestComPort::handlersRunInsideOpenAndClose()
{
    ScriptedBoard board;
    QVERIFY(board.IsValid());
    ComPort port;
    port.SetPort(board.Path());
    QStringList seen;
    port.AfterOpen = [&]() { seen << (port.Connected() ? "open, connected" : "open, closed"); };
    port.AfterClose = [&]() { seen << (port.Connected() ? "close, connected" : "close, closed"); };
    port.Close(); // closed already: nothing
    port.Open();
    port.Open(); // open already: nothing
    QCOMPARE(seen, QStringList { "open, connected" });
    port.Close();
    port.Close();
    QCOMPARE(seen, (QStringList { "open, connected", "close, closed" }));
}

void TestComPort::afterOpenErrorLeavesPortOpen()
{
    ScriptedBoard board;
    QVERIFY(board.IsValid());
    ComPort port;
    port.SetPort(board.Path());
    port.AfterOpen = []() { throw EComPort(3, QStringLiteral("read failed in the handler")); };
    QCOMPARE(CodeOf([&]() { port.Open(); }), 3);
    QVERIFY(port.Connected());
}

void TestComPort::bytesBothWays()
{
    ScriptedBoard board;
    QVERIFY(board.IsValid());
    board.Run({ { "ping", { "pong\r\n" } },
        { QByteArray("\x00\xff\x0a\x0d", 4), { QByteArray("\xff\x00", 2) } } });
    ComPort port;
    port.SetPort(board.Path());
    port.Open();

    port.Write(reinterpret_cast<const uint8_t*>("ping"), 4);
    QCOMPARE(ReadAll(port, 6), QByteArray("pong\r\n"));
    const uint8_t binary[] = { 0x00, 0xff, 0x0a, 0x0d };
    port.Write(binary, 4);
    QCOMPARE(ReadAll(port, 2), QByteArray("\xff\x00", 2));
    QCOMPARE(board.Received(), QByteArray("ping\x00\xff\x0a\x0d", 8));
}

void TestComPort::waitEndsAtTimeoutWithNothing()
{
    ScriptedBoard board;
    QVERIFY(board.IsValid());
    ComPort port;
    port.SetPort(board.Path());
    port.Open();
    QElapsedTimer timer;
    timer.start();
    QVERIFY(!port.WaitForRxChar(200));
    // Only a lower bound: a loaded machine may return late, never early.
    QVERIFY2(timer.elapsed() >= 190, qPrintable(QString::number(timer.elapsed())));
    QCOMPARE(port.InputCount(), 0);
    QVERIFY(!port.WaitForRxChar(0));
}

void TestComPort::clearDiscardsWaitingInput()
{
    ScriptedBoard board;
    QVERIFY(board.IsValid());
    board.Run({ { "x", { "stale reply" } }, { "y", { "fresh" } } });
    ComPort port;
    port.SetPort(board.Path());
    port.Open();
    port.Write(reinterpret_cast<const uint8_t*>("x"), 1);
    QTRY_COMPARE_WITH_TIMEOUT(port.InputCount(), 11, kSerialSafetyMs);
    port.ClearBuffer(true, true);
    QCOMPARE(port.InputCount(), 0);
    port.Write(reinterpret_cast<const uint8_t*>("y"), 1);
    QCOMPARE(ReadAll(port, 5), QByteArray("fresh"));
}

void TestComPort::hungUpLine()
{
    ScriptedBoard board;
    QVERIFY(board.IsValid());
    ComPort port;
    port.SetPort(board.Path());
    int closed = 0;
    port.AfterClose = [&]() { ++closed; };
    port.Open();
    board.HangUp();
    QCOMPARE(CodeOf([&]() { port.WaitForRxChar(kSerialSafetyMs); }), 3);
    // Let go of, but open as far as the window knows until it closes the port.
    QVERIFY(port.Connected());
    QCOMPARE(closed, 0);
    QCOMPARE(CodeOf([&]() { port.WaitForRxChar(kSerialSafetyMs); }), 3);
    QCOMPARE(CodeOf([&]() { port.ClearBuffer(true, true); }), 5);
    const uint8_t byte = 'a';
    QCOMPARE(CodeOf([&]() { port.Write(&byte, 1); }), 2);
    // The port still closes, without a failure of its own.
    QCOMPARE(CodeOf([&]() { port.Close(); }), -1);
    QVERIFY(!port.Connected());
    QCOMPARE(closed, 1);
}

void TestComPort::closedPort()
{
    ComPort port;
    const uint8_t byte = 'a';
    uint8_t buf[4];
    QCOMPARE(CodeOf([&]() { port.ClearBuffer(true, true); }), 5);
    QCOMPARE(CodeOf([&]() { port.Write(&byte, 1); }), 2);
    QCOMPARE(CodeOf([&]() { port.WaitForRxChar(10); }), 21);
    QCOMPARE(port.InputCount(), 0);
    QCOMPARE(CodeOf([&]() { port.Read(buf, 4); }), 3);
}

void TestComPort::notificationsRefuseTheWait()
{
    ScriptedBoard board;
    QVERIFY(board.IsValid());
    board.Run({ { "?", { "!" } } });
    ComPort port;
    port.SetPort(board.Path());
    port.Open();
    port.SetRxCharNotifications(true);
    QSignalSpy rx(&port, &ComPort::RxChar);
    QCOMPARE(CodeOf([&]() { port.WaitForRxChar(10); }), 20);
    port.Write(reinterpret_cast<const uint8_t*>("?"), 1);
    QVERIFY(rx.wait(kSerialSafetyMs));
    port.SetRxCharNotifications(false);
    QCOMPARE(port.InputCount(), 1);
    QVERIFY(port.WaitForRxChar(0));
}

void TestComPort::settingsFile()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString file = dir.filePath(QStringLiteral("configport.ini"));
    ComPortSettings s;
    s.Port = QStringLiteral("/dev/serial/by-id/usb-board");
    s.BaudRate = 57600;
    s.Par = Parity::Space;
    s.Stop = StopBits::Two;
    ComPort port;
    port.SetSettings(s);
    port.StoreSettings(file);
    QFile f(file);
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QByteArray text = f.readAll();
    QVERIFY2(text.contains("[Serial]") && text.contains("Port=/dev/serial/by-id/usb-board")
            && text.contains("BaudRate=57600") && text.contains("Parity=Space")
            && text.contains("StopBits=2"),
        text.constData());

    ComPort other;
    other.LoadSettings(file);
    QCOMPARE(other.Port(), s.Port);
    QCOMPARE(other.Settings().BaudRate, 57600);
    QCOMPARE(other.Settings().Par, Parity::Space);
    QCOMPARE(other.Settings().Stop, StopBits::Two);

    // A missing file keeps what the port had.
    ComPort fresh;
    fresh.LoadSettings(dir.filePath(QStringLiteral("none.ini")));
    QCOMPARE(fresh.Port(), ComPortSettings::DefaultPortName());

    QCOMPARE(CodeOf([&]() {
        port.StoreSettings(dir.filePath(QStringLiteral("no/such/folder/configport.ini")));
    }),
        16);
}

QTEST_GUILESS_MAIN(TestComPort)
#include "tst_com_port.moc"
