// SPDX-License-Identifier: GPL-3.0-or-later
// DeviceExchange: the mode marks choose the path; serial frames from a scripted board and from
// the simulator (whole, in pieces, bad, silent, killed and back); XMPP answers in base64; frame
// building for the relay; PollFailures.
#include "device/device_exchange.h"
#include "device/frame.h"
#include "device/poll_failures.h"
#include "platform/com_port.h"
#include "tests/support/serial_fixture.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <csignal>
#include <thread>

namespace {

// The simulator's built-in layout, frozen (the bytes a client captured on the line): inputs 01,
// outputs 00 (08 with port 3 on), six gauge words.
const QByteArray kDefaultData = QByteArray::fromHex("01 00 d7c0 c441 f583 4cc0 9dc3 ffff");
const QByteArray kDefaultDataPort3 = QByteArray::fromHex("01 08 d7c0 c441 f583 4cc0 9dc3 ffff");

QByteArray Data(const FrameBuffer& data, int n)
{
    return QByteArray(reinterpret_cast<const char*>(data.data()), n);
}

FrameBuffer Untouched()
{
    FrameBuffer b;
    b.fill(0xEE);
    return b;
}

} // namespace

class TestDeviceExchange : public QObject
{
    Q_OBJECT
private slots:
    void serialFrames_data();
    void serialFrames();
    void noLinkMarkedSendsNothing();
    void simulator_data();
    void simulator();
    void simulatorKilledWhilePolling_data();
    void simulatorKilledWhilePolling();
    void xmppAnswers_data();
    void xmppAnswers();
    void xmppWithoutAgentLeavesPollingAlone();
    void commandBytes_data();
    void commandBytes();
    void buildFrame_data();
    void buildFrame();
    void pollFailures_data();
    void pollFailures();
};

void TestDeviceExchange::serialFrames_data()
{
    QTest::addColumn<QByteArrayList>("pieces");
    QTest::addColumn<int>("result");
    QTest::addColumn<QByteArray>("data");

    const QByteArray none;
    QTest::newRow("03 01 02 03 00") << QByteArrayList { QByteArray::fromHex("03 010203 00") } << 3
                                    << QByteArray::fromHex("010203");
    QTest::newRow("bad check byte 07")
        << QByteArrayList { QByteArray::fromHex("03 010203 07") } << 0 << none;
    QTest::newRow("00 00 carries nothing")
        << QByteArrayList { QByteArray::fromHex("00 00") } << 0 << none;
    QTest::newRow("frame in pieces read whole") << QByteArrayList { QByteArray::fromHex("03"),
        QByteArray::fromHex("0102"), QByteArray::fromHex("03 00") }
                                                << 3 << QByteArray::fromHex("010203");
    const QByteArray thirty = QByteArray::fromHex("0102030405060708090a0b0c0d0e0f"
                                                  "101112131415161718191a1b1c1d1e");
    QTest::newRow("30 data bytes")
        << QByteArrayList { QByteArray(1, char(30)) + thirty + QByteArray(1, char(0x1f)) } << 30
        << thirty;
    QTest::newRow("length byte 31 is no frame")
        << QByteArrayList { QByteArray(1, char(31)) + thirty + QByteArray::fromHex("1f 00") } << 0
        << none;
    QTest::newRow("length byte 255 is no frame")
        << QByteArrayList { QByteArray::fromHex("ff") + thirty + thirty } << 0 << none;
    QTest::newRow("frame cut short")
        << QByteArrayList { QByteArray::fromHex("03 0102") } << 0 << none;
    QTest::newRow("silent") << QByteArrayList {} << 0 << none;
}

void TestDeviceExchange::serialFrames()
{
    QFETCH(QByteArrayList, pieces);
    QFETCH(int, result);
    QFETCH(QByteArray, data);

    ScriptedBoard board;
    QVERIFY(board.IsValid());
    board.Run({ { "at+state?", pieces, 60 } });
    LinkedPort line(board.Path());
    FrameBuffer got = Untouched();
    QCOMPARE(int(DeviceExchange(line.port, line.link, QStringLiteral("at+state?"), got)), result);
    if (result > 0)
        QCOMPARE(Data(got, result).toHex(' '), data.toHex(' '));
    else
        QVERIFY(got == Untouched());
    QCOMPARE(board.Received(), QByteArray("at+state?"));
    QCOMPARE(line.link.events, QStringList());
}

void TestDeviceExchange::noLinkMarkedSendsNothing()
{
    ScriptedBoard board;
    QVERIFY(board.IsValid());
    board.Run({ { "at+state?", { QByteArray::fromHex("03 010203 00") } } });
    LinkedPort line(board.Path());
    line.link.serialMode = false;
    line.link.remoteJID = QStringLiteral("agent@example.org/Serwer");
    FrameBuffer got = Untouched();
    QCOMPARE(int(DeviceExchange(line.port, line.link, QStringLiteral("at+state?"), got)), 0);
    QCOMPARE(line.link.events, QStringList());
    QCOMPARE(line.port.InputCount(), 0);
    QCOMPARE(board.Received(), QByteArray());
}

void TestDeviceExchange::simulator_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QStringList>("commands");
    QTest::addColumn<QByteArrayList>("data"); // empty: result 0

    const QStringList poll { QStringLiteral("at+state?") };
    QTest::newRow("state") << QStringList { "--frozen" } << poll << QByteArrayList { kDefaultData };
    QTest::newRow("output switched, answer at once")
        << QStringList { "--frozen" } << QStringList { "at+port3=1", "at+state?", "at+port3=0" }
        << QByteArrayList { kDefaultDataPort3, kDefaultDataPort3, kDefaultData };
    QTest::newRow("answer in 4 pieces, 60 ms apart") << QStringList { "--frozen", "--pieces", "4",
        "--gap", "60" } << poll << QByteArrayList { kDefaultData };
    QTest::newRow("answer 200 ms late")
        << QStringList { "--frozen", "--delay", "200" } << poll << QByteArrayList { kDefaultData };
    QTest::newRow("bad check byte")
        << QStringList { "--frozen", "--bad-check" } << poll << QByteArrayList { QByteArray() };
    QTest::newRow("silent board") << QStringList { "--frozen", "--silent" } << poll
                                  << QByteArrayList { QByteArray() };
    // Whatever bytes come first, the result is a frame whose check matched or nothing.
    for (int seed = 1; seed <= 3; ++seed) {
        QTest::addRow("noise before the frame, seed %d", seed)
            << QStringList { "--frozen", "--noise", "--seed", QString::number(seed) } << poll
            << QByteArrayList { QByteArray() };
    }
}

void TestDeviceExchange::simulator()
{
    QFETCH(QStringList, args);
    QFETCH(QStringList, commands);
    QFETCH(QByteArrayList, data);

    BoardSimProcess sim;
    QVERIFY2(sim.Start(args), qPrintable(sim.Error()));
    LinkedPort line(sim.Path());
    for (qsizetype i = 0; i < commands.size(); ++i) {
        FrameBuffer got = Untouched();
        const int n = DeviceExchange(line.port, line.link, commands[i], got);
        QCOMPARE(Data(got, n).toHex(' '), data[i].toHex(' '));
    }
    QCOMPARE(line.link.events, QStringList());
}

void TestDeviceExchange::simulatorKilledWhilePolling_data()
{
    QTest::addColumn<bool>("duringTheWait");
    QTest::newRow("between two polls") << false;
    QTest::newRow("while a poll waits") << true;
}

void TestDeviceExchange::simulatorKilledWhilePolling()
{
    QFETCH(bool, duringTheWait);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString link = dir.filePath(QStringLiteral("board"));
    BoardCommandLog log(dir.path());
    const QStringList args = QStringList { "--frozen", "--link", link } + log.Args();

    RecordingLink window;
    ComPort port;
    port.SetPort(link);
    int closed = 0;
    port.AfterClose = [&]() { ++closed; };
    FrameBuffer got;
    {
        auto sim = std::make_unique<BoardSimProcess>();
        // During the wait: the first poll is answered, the second held unanswered.
        QVERIFY2(sim->Start(duringTheWait ? args + QStringList { "--silent-from", "2" } : args),
            qPrintable(sim->Error()));
        port.Open();
        QCOMPARE(int(DeviceExchange(port, window, QStringLiteral("at+state?"), got)),
            kDefaultData.size());
        if (duringTheWait) {
            // The poll below blocks this thread, so the kill comes from another one; the
            // process object stays with this thread, which reaps it afterwards. The simulator
            // logs a command as it takes it, so once the second poll shows in its log the poll
            // is waiting, and no answer will come.
            const pid_t pid = pid_t(sim->Pid());
            std::thread killer([pid, &log]() {
                if (log.WaitForLines(2))
                    ::kill(pid, SIGKILL);
            });
            int code = -1;
            try {
                DeviceExchange(port, window, QStringLiteral("at+state?"), got);
            } catch (const EComPort& e) {
                code = e.Code();
            }
            killer.join();
            QCOMPARE(code, 3);
        } else {
            sim->Kill();
            QVERIFY_THROWS_EXCEPTION(
                EComPort, DeviceExchange(port, window, QStringLiteral("at+state?"), got));
        }
    }
    QCOMPARE(window.events, QStringList()); // the error goes to the caller, no box here
    port.Close();
    QVERIFY(!port.Connected());
    QCOMPARE(closed, 1);

    BoardSimProcess back;
    QVERIFY2(back.Start(args), qPrintable(back.Error()));
    port.Open();
    got = Untouched();
    const int n = DeviceExchange(port, window, QStringLiteral("at+state?"), got);
    QCOMPARE(Data(got, n).toHex(' '), kDefaultData.toHex(' '));
}

void TestDeviceExchange::xmppAnswers_data()
{
    QTest::addColumn<bool>("answered");
    QTest::addColumn<QString>("body");
    QTest::addColumn<QByteArray>("data");

    QTest::newRow("AwECAwA=") << true << QStringLiteral("AwECAwA=")
                              << QByteArray::fromHex("010203");
    // The space cuts the text to AwEC: 03 01 02 and zeros, whose check does not match.
    QTest::newRow("space inside the base64 text")
        << true << QStringLiteral("AwEC AwA=") << QByteArray();
    QTest::newRow("bad check byte") << true << QStringLiteral("AwECAwc=") << QByteArray();
    QTest::newRow("empty body") << true << QString() << QByteArray();
    QTest::newRow("no answer") << false << QString() << QByteArray();
    // 03 01 02 03 00 and 40 more bytes: cut at 32, the frame at the front still good.
    QTest::newRow("longer than the buffer")
        << true
        << QString::fromLatin1(
               (QByteArray::fromHex("03 010203 00") + QByteArray(40, '\x55')).toBase64())
        << QByteArray::fromHex("010203");
    QTest::newRow("length byte above 30")
        << true << QString::fromLatin1(QByteArray(45, '\x7f').toBase64()) << QByteArray();
}

void TestDeviceExchange::xmppAnswers()
{
    QFETCH(bool, answered);
    QFETCH(QString, body);
    QFETCH(QByteArray, data);

    ComPort port; // closed: the XMPP path must not touch it
    RecordingLink link;
    link.serialMode = false;
    link.xmppMode = true;
    link.remoteJID = QStringLiteral("agent@example.org/Serwer/PC/ttyUSB0/C000");
    link.agent = [&](const QString&, const QString&, QString& reply) {
        link.events.append(QStringLiteral("answer"));
        reply = body;
        return answered;
    };
    FrameBuffer got = Untouched();
    const int n = DeviceExchange(port, link, QStringLiteral("at+state?"), got);
    QCOMPARE(Data(got, n).toHex(' '), data.toHex(' '));
    if (n == 0)
        QVERIFY(got == Untouched());
    QCOMPARE(link.events,
        (QStringList { "stop", "agent agent@example.org/Serwer/PC/ttyUSB0/C000 at+state?", "answer",
            "start" }));
}

void TestDeviceExchange::xmppWithoutAgentLeavesPollingAlone()
{
    ComPort port;
    RecordingLink link;
    link.serialMode = false;
    link.xmppMode = true;
    FrameBuffer got = Untouched();
    QCOMPARE(int(DeviceExchange(port, link, QStringLiteral("at+state?"), got)), 0);
    QCOMPARE(link.events, QStringList());
}

void TestDeviceExchange::commandBytes_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("ASCII as it is") << QStringLiteral("at+port3=1") << QByteArray("at+port3=1");
    QTest::newRow("Polish letters in Windows-1250")
        << QStringLiteral("at+żółć") << QByteArray("at+\xbf\xf3\xb3\xe6");
    QTest::newRow("what the code page lacks")
        << QStringLiteral("a\u4e2db\U0001F600c") << QByteArray("a?b?c");
}

void TestDeviceExchange::commandBytes()
{
    QFETCH(QString, command);
    QFETCH(QByteArray, bytes);
    QCOMPARE(CommandBytes(command).toHex(' '), bytes.toHex(' '));
}

void TestDeviceExchange::buildFrame_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<QByteArray>("frame");
    QTest::newRow("01 02 03") << QByteArray::fromHex("010203")
                              << QByteArray::fromHex("03 010203 00");
    QTest::newRow("nothing") << QByteArray() << QByteArray::fromHex("00 00");
    QTest::newRow("31 bytes do not fit") << QByteArray(31, '\x01') << QByteArray();
}

void TestDeviceExchange::buildFrame()
{
    QFETCH(QByteArray, data);
    QFETCH(QByteArray, frame);
    QCOMPARE(
        BuildFrame(reinterpret_cast<const uint8_t*>(data.constData()), int(data.size())).toHex(' '),
        frame.toHex(' '));
}

void TestDeviceExchange::pollFailures_data()
{
    QTest::addColumn<QString>("polls"); // g good reply, f failed poll
    QTest::addColumn<QString>("cleared"); // per failed poll: 1 when the indicator is to be cleared
    QTest::addColumn<int>("count");
    QTest::newRow("three failures leave it") << "fff"
                                             << "000" << 3;
    QTest::newRow("the fourth and later clear it") << "ffffff"
                                                   << "000111" << 3;
    QTest::newRow("a good reply starts again") << "fffgfff"
                                               << "000000" << 3;
    QTest::newRow("every second poll good") << "fgfgfg"
                                            << "000" << 0;
}

void TestDeviceExchange::pollFailures()
{
    QFETCH(QString, polls);
    QFETCH(QString, cleared);
    QFETCH(int, count);
    PollFailures failures;
    QString got;
    for (QChar c : polls) {
        if (c == QLatin1Char('g'))
            failures.Success();
        else
            got += failures.Failure() ? QLatin1Char('1') : QLatin1Char('0');
    }
    QCOMPARE(got, cleared);
    QCOMPARE(int(failures.Count()), count);
}

QTEST_GUILESS_MAIN(TestDeviceExchange)
#include "tst_device_exchange.moc"
