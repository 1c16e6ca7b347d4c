// SPDX-License-Identifier: GPL-3.0-or-later
// The reference firmware on a simulated ATmega328P (tools/avr-bridge), through Kivotec's own
// serial exchanges on the bridge's pseudo-terminal, paced like a 9600-baud line: state frames from
// the pins and the ADC, trends, outputs, the text answer, the logs the chart exchange reads,
// noise and broken commands, a gauge left unwired, several boards at once, HC-12 radio channels.
//
// Expected words come from the ATmega328P datasheet and the firmware's README: the ADC reads
// V x 1024 / 5000 mV (rounded down, 1023 at most), the gauge's raw value repeats the reading's top
// four bits below it (r << 4 | r >> 6: 0 -> 0, 1023 -> 16383), the trend sits in bits 14-15. The
// levels chosen give the same reading with simavr's V x 1023 / 5000:
//   1000 mV -> 204 -> 3267 (0x0CC3)   2000 mV -> 409 -> 6550 (0x1996)   500 mV -> 102 -> 1633
//   3500 mV -> 716 -> 11467 (0x2CCB)  5000 mV -> 1023 -> 16383 (0x3FFF) 1005 mV -> 205 -> 3283
#include "device/device_exchange.h"
#include "device/frame.h"
#include "device/hc12.h"
#include "device/log_request.h"
#include "device/serial_transport.h"
#include "platform/com_port.h"
#include "tests/support/avr_bridge_fixture.h"
#include "tests/support/serial_fixture.h"
#include "tests/support/skip_status.h"

#include <QDeadlineTimer>
#include <QTest>

namespace {

QByteArray Data(const FrameBuffer& data, int n)
{
    return QByteArray(reinterpret_cast<const char*>(data.data()), n);
}

// Reads until want bytes came back (or the safety net runs out).
QByteArray Receive(ComPort& port, int want)
{
    QByteArray got;
    const QDeadlineTimer deadline(kSerialSafetyMs);
    while (got.size() < want && !deadline.hasExpired()) {
        if (!port.WaitForRxChar(int(deadline.remainingTime())))
            break;
        QByteArray chunk(port.InputCount(), '\0');
        chunk.resize(port.Read(reinterpret_cast<uint8_t*>(chunk.data()), int(chunk.size())));
        got += chunk;
    }
    return got;
}

// Writes bytes as they are and reads the answer.
QByteArray Exchange(ComPort& port, const QByteArray& bytes, int want)
{
    port.Write(reinterpret_cast<const uint8_t*>(bytes.constData()), int(bytes.size()));
    return Receive(port, want);
}

// The state frame's data through Kivotec's exchange; empty when no frame checked.
QByteArray Poll(LinkedPort& line, const QString& command = QStringLiteral("at+state?"))
{
    FrameBuffer got {};
    const int n = DeviceExchange(line.port, line.link, command, got);
    return Data(got, n);
}

// With the boards' clock held: the command goes onto the line, the clock runs ms at once, and
// the frame that came back is checked as DeviceExchange checks it. The frame then shows the
// board at a known moment of its own time, however slowly this machine runs.
QByteArray PollHeld(AvrBridgeProcess& bridge, LinkedPort& line, int ms = 100)
{
    const QByteArray command = "at+state?";
    line.port.Write(reinterpret_cast<const uint8_t*>(command.constData()), int(command.size()));
    // Written to the terminal before the control line, so the bridge has the command first.
    if (!bridge.Control(QStringLiteral("advance %1").arg(ms)))
        return "no advance: " + bridge.Error().toUtf8();
    const QByteArray bytes = Receive(line.port, 16);
    FrameBuffer received {};
    std::copy_n(bytes.constData(), std::min<qsizetype>(bytes.size(), kFrameBufferSize),
        reinterpret_cast<char*>(received.data()));
    FrameBuffer data {};
    return Data(data, CheckFrame(received, data));
}

const QByteArray kItWorks = "Kivotec ATmega328P\r\n";

} // namespace

class TestFirmware : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void stateFrames_data();
    void stateFrames();
    void trends_data();
    void trends();
    void outputsSwitchPins();
    void itWorksAnswersText();
    void logsEndWithOk();
    void noiseAndBrokenCommands_data();
    void noiseAndBrokenCommands();
    void unwiredGaugeBesideAFullBoard();
    void radioChannels_data();
    void radioChannels();
};

void TestFirmware::initTestCase() { KIVOTEC_REQUIRE_FIRMWARE(); }

void TestFirmware::stateFrames_data()
{
    QTest::addColumn<QStringList>("controls");
    QTest::addColumn<QString>("command");
    QTest::addColumn<QByteArray>("data");
    // Two seconds on: each trend has its eight readings and reads steady (2).
    QTest::newRow("nothing wired") << QStringList { "advance 2000" } << "at+state?"
                                   << QByteArray::fromHex("3f 00 0080 0080 0080 0080 0080 0080");
    QTest::newRow("a level on every channel, two inputs pulled low")
        << QStringList { "adc 0 1000", "adc 1 5000", "adc 2 2000", "adc 3 3500", "adc 4 500",
               "adc 5 0", "in 0 0", "in 5 0", "advance 2000" }
        << "at+state?" << QByteArray::fromHex("1e 00 c38c ffbf 9699 cbac 6186 0080");
    // The relay passes a contact's whole message to the board: what stands before the command is
    // noise to it.
    QTest::newRow("a word before the command, as the relay passes it")
        << QStringList { "adc 2 3500", "in 3 0", "advance 2000" } << "please at+state?"
        << QByteArray::fromHex("37 00 0080 0080 cbac 0080 0080 0080");
    QTest::newRow("an output switched answers with the frame after the switch")
        << QStringList { "adc 0 2000", "advance 2000" } << "at+port4=1"
        << QByteArray::fromHex("3f 10 9699 0080 0080 0080 0080 0080");
}

void TestFirmware::stateFrames()
{
    QFETCH(QStringList, controls);
    QFETCH(QString, command);
    QFETCH(QByteArray, data);
    AvrBridgeProcess bridge;
    QVERIFY2(bridge.Start({ AvrBridgeProcess::FirmwareElf() }), qPrintable(bridge.Error()));
    for (const QString& c : controls)
        QVERIFY2(bridge.Control(c), qPrintable(bridge.Error()));
    LinkedPort line(bridge.Path());
    QCOMPARE(Poll(line, command).toHex(' '), data.toHex(' '));
    // The line's pace: the frame was read whole although it came a byte a millisecond.
    QCOMPARE(line.link.events, QStringList());
}

void TestFirmware::trends_data()
{
    QTest::addColumn<QStringList>("controls");
    QTest::addColumn<QByteArray>("data");
    const QStringList steady1000 { "adc 0 1000", "advance 2000" };
    // Within its first second a gauge has fewer than eight readings: no trend (0).
    QTest::newRow("none at the start") << QStringList { "adc 0 1000",
        "advance 10" } << QByteArray::fromHex("3f 00 c30c 0000 0000 0000 0000 0000");
    QTest::newRow("steady once it has a second of readings")
        << steady1000 << QByteArray::fromHex("3f 00 c38c 0080 0080 0080 0080 0080");
    QTest::newRow("rising after a step up")
        << steady1000 + QStringList { "adc 0 2000", "advance 300" }
        << QByteArray::fromHex("3f 00 96d9 0080 0080 0080 0080 0080");
    QTest::newRow("steady again a second after the step")
        << steady1000 + QStringList { "adc 0 2000", "advance 300", "advance 1000" }
        << QByteArray::fromHex("3f 00 9699 0080 0080 0080 0080 0080");
    QTest::newRow("falling after a step down") << QStringList { "adc 0 2000", "advance 2000",
        "adc 0 500", "advance 300" } << QByteArray::fromHex("3f 00 6146 0080 0080 0080 0080 0080");
    // Two steps of the converter either way are noise.
    QTest::newRow("a step of one count is steady")
        << steady1000 + QStringList { "adc 0 1005", "advance 300" }
        << QByteArray::fromHex("3f 00 d38c 0080 0080 0080 0080 0080");
    QTest::newRow("none again after a reset")
        << steady1000 + QStringList { "reset", "advance 10" }
        << QByteArray::fromHex("3f 00 c30c 0000 0000 0000 0000 0000");
}

void TestFirmware::trends()
{
    QFETCH(QStringList, controls);
    QFETCH(QByteArray, data);
    AvrBridgeProcess bridge;
    QVERIFY2(bridge.Start({ QStringLiteral("--paused"), AvrBridgeProcess::FirmwareElf() }),
        qPrintable(bridge.Error()));
    for (const QString& c : controls)
        QVERIFY2(bridge.Control(c), qPrintable(bridge.Error()));
    LinkedPort line(bridge.Path());
    QCOMPARE(PollHeld(bridge, line).toHex(' '), data.toHex(' '));
}

void TestFirmware::outputsSwitchPins()
{
    AvrBridgeProcess bridge;
    QVERIFY2(bridge.Start({ AvrBridgeProcess::FirmwareElf() }), qPrintable(bridge.Error()));
    LinkedPort line(bridge.Path());
    struct Step
    {
        const char* command;
        int outputs; // the frame's output byte; -1: no answer
        int pin; // the output whose pin the bridge saw change; -1: none
        bool high;
    };
    // Outputs 6 and 7 have no pin; a port above 7 or a level other than 0 and 1 is no command.
    // Each line the bridge prints comes before the answer's bytes, so the next change seen is
    // the next one made: a step that changes nothing is shown by the step after it.
    const Step steps[] = {
        { "at+port3=1", 0x08, 3, true },
        { "at+port5=1", 0x28, 5, true },
        { "at+port3=1", 0x28, -1, false },
        { "at+port6=1", 0x28, -1, false },
        { "at+port8=1", -1, -1, false },
        { "at+port2=5", -1, -1, false },
        { "at+port3=0", 0x20, 3, false },
        { "at+port0=1", 0x21, 0, true },
        { "at+port5=0", 0x01, 5, false },
    };
    for (const Step& step : steps) {
        const QByteArray data = Poll(line, QString::fromLatin1(step.command));
        if (step.outputs < 0) {
            QVERIFY2(data.isEmpty(), step.command);
        } else {
            QVERIFY2(data.size() == 14, step.command);
            QCOMPARE(uint8_t(data[1]), uint8_t(step.outputs));
        }
        if (step.pin >= 0)
            QVERIFY2(bridge.WaitForOutput(0, step.pin, step.high), qPrintable(bridge.Error()));
    }
    QCOMPARE(bridge.OutputLines(),
        QStringList({ "out 0 3 1 D11", "out 0 5 1 D13", "out 0 3 0 D11", "out 0 0 1 D8",
            "out 0 5 0 D13" }));
    QCOMPARE(uint8_t(Poll(line)[1]), uint8_t(0x01));
}

void TestFirmware::itWorksAnswersText()
{
    AvrBridgeProcess bridge;
    QVERIFY2(bridge.Start({ AvrBridgeProcess::FirmwareElf() }), qPrintable(bridge.Error()));
    LinkedPort line(bridge.Path());
    QByteArray reply;
    QVERIFY(SerialCommand(line.port, line.link, "at+itworks?", reply));
    QCOMPARE(reply, QByteArray("Kivotec ATmega328P\r"));
}

void TestFirmware::logsEndWithOk()
{
    AvrBridgeProcess bridge;
    QVERIFY2(bridge.Start({ AvrBridgeProcess::FirmwareElf() }), qPrintable(bridge.Error()));
    LinkedPort line(bridge.Path());
    struct Step
    {
        QStringList controls;
        QString command;
        QString reply;
    };
    QString fullHour = QStringLiteral("LOG A0 12\r\n");
    for (int minute = 15; minute <= 70; minute += 5)
        fullHour += QStringLiteral("%1:%2 16383\r\n")
                        .arg(minute / 60, 2, 10, QLatin1Char('0'))
                        .arg(minute % 60, 2, 10, QLatin1Char('0'));
    fullHour += QStringLiteral("OK\r\n");
    // One sample every 5 minutes of the board's time, one every 30; the times are counted from
    // its start, as it has no clock.
    const std::vector<Step> steps = {
        { {}, "at+log1h=A0", "LOG A0 0\r\nOK\r\n" },
        { { "adc 0 1000", "advance 300000", "adc 0 2000", "advance 300000", "adc 0 5000",
              "advance 60000" },
            "at+log1h=A0", "LOG A0 2\r\n00:05 3267\r\n00:10 6550\r\nOK\r\n" },
        { {}, "at+log12h=A0", "LOG A0 0\r\nOK\r\n" },
        { {}, "at+log1h=A1", "LOG A1 2\r\n00:05 0\r\n00:10 0\r\nOK\r\n" },
        { { "advance 3600000" }, "at+log12h=A0",
            "LOG A0 2\r\n00:30 16383\r\n01:00 16383\r\nOK\r\n" },
        // Thirteen and more samples: the oldest ones are gone.
        { {}, "at+log1h=A0", fullHour },
    };
    for (const Step& step : steps) {
        for (const QString& c : step.controls)
            QVERIFY2(bridge.Control(c), qPrintable(bridge.Error()));
        QString reply;
        QVERIFY2(
            SerialLogRequest(line.port, line.link, step.command, reply), qPrintable(step.command));
        QCOMPARE(reply, step.reply);
    }
    // A7 is no gauge: no answer within the chart exchange's wait.
    QString reply;
    QVERIFY(!SerialLogRequest(line.port, line.link, QStringLiteral("at+log1h=A7"), reply));
    QCOMPARE(reply, QString());
    QCOMPARE(line.link.events, QStringList());
}

void TestFirmware::noiseAndBrokenCommands_data()
{
    QTest::addColumn<QByteArrayList>("pieces"); // written one after the other
    QTest::addColumn<int>("gapMs"); // of the board's time between two pieces
    QByteArray binary;
    for (int i = 0; i < 256; ++i)
        binary += char(i);
    QTest::newRow("binary noise") << QByteArrayList { binary } << 0;
    // Each byte that ends a wrong start may begin the right command.
    QTest::newRow("beginnings of commands just before one") << QByteArrayList { "aat+at+" } << 0;
    QTest::newRow("a command split by two seconds") << QByteArrayList { "at+sta", "te?" } << 2000;
    QTest::newRow("a command split in every byte")
        << QByteArrayList { "a", "t", "+", "s", "t", "a", "t", "e", "?" } << 50;
    QTest::newRow("an overlong command")
        << QByteArrayList { "at+state" + QByteArray(200, 'x') + "?" } << 0;
    QTest::newRow("a command that does not end")
        << QByteArrayList { "at+log1h=" + QByteArray(300, 'A') } << 0;
    QTest::newRow("no commands of the board's")
        << QByteArrayList { "AT+STATE?at+state at+stat?at+port9=1at+port1=xat+log1h=B0at+log2h=A0" }
        << 0;
}

// Whatever came before, the next command is answered, and nothing else is: the answer to a
// known command after the bytes is the only thing that comes back.
void TestFirmware::noiseAndBrokenCommands()
{
    QFETCH(QByteArrayList, pieces);
    QFETCH(int, gapMs);
    AvrBridgeProcess bridge;
    QVERIFY2(bridge.Start({ AvrBridgeProcess::FirmwareElf() }), qPrintable(bridge.Error()));
    LinkedPort line(bridge.Path());
    const bool split = pieces.size() > 1;
    for (qsizetype i = 0; i < pieces.size(); ++i) {
        line.port.Write(
            reinterpret_cast<const uint8_t*>(pieces[i].constData()), int(pieces[i].size()));
        if (i + 1 < pieces.size())
            QVERIFY2(bridge.Control(QStringLiteral("advance %1").arg(gapMs)),
                qPrintable(bridge.Error()));
    }
    if (split) {
        // The pieces made one command: its frame, and then nothing but the text.
        QCOMPARE(Receive(line.port, 16).size(), 16);
    }
    QCOMPARE(Exchange(line.port, "at+itworks?", kItWorks.size()), kItWorks);
    QCOMPARE(Poll(line).size(), 14);
}

void TestFirmware::unwiredGaugeBesideAFullBoard()
{
    AvrBridgeProcess bridge;
    QVERIFY2(bridge.Start(
                 { AvrBridgeProcess::FirmwareElf(), AvrBridgeProcess::FirmwareA5UnusedElf() }, 2),
        qPrintable(bridge.Error()));
    for (const char* c :
        { "0 adc 5 5000", "1 adc 5 5000", "1 adc 4 1000", "1 in 1 0", "advance 600000" })
        QVERIFY2(bridge.Control(c), qPrintable(bridge.Error()));
    LinkedPort full(bridge.Paths()[0]);
    LinkedPort unwired(bridge.Paths()[1]);
    QCOMPARE(Poll(full).toHex(' '),
        QByteArray::fromHex("3f 00 0080 0080 0080 0080 0080 ffbf").toHex(' '));
    // A5 has no value: 0xFFFF, whatever its pin sees.
    QCOMPARE(Poll(unwired).toHex(' '),
        QByteArray::fromHex("3d 00 0080 0080 0080 0080 c38c ffff").toHex(' '));
    QString reply;
    QVERIFY(SerialLogRequest(unwired.port, unwired.link, QStringLiteral("at+log1h=A5"), reply));
    QCOMPARE(reply, QStringLiteral("LOG A5 0\r\nOK\r\n"));
    QVERIFY(SerialLogRequest(unwired.port, unwired.link, QStringLiteral("at+log1h=A4"), reply));
    QCOMPARE(reply, QStringLiteral("LOG A4 2\r\n00:05 3267\r\n00:10 3267\r\nOK\r\n"));
    QVERIFY(SerialLogRequest(full.port, full.link, QStringLiteral("at+log1h=A5"), reply));
    QCOMPARE(reply, QStringLiteral("LOG A5 2\r\n00:05 16383\r\n00:10 16383\r\nOK\r\n"));
    // Each board has its own pins.
    QCOMPARE(uint8_t(Poll(unwired, QStringLiteral("at+port0=1"))[1]), uint8_t(0x01));
    QVERIFY2(bridge.WaitForOutput(1, 0, true), qPrintable(bridge.Error()));
    QCOMPARE(uint8_t(Poll(full)[1]), uint8_t(0x00));
    QCOMPARE(bridge.OutputLines(), QStringList { "out 1 0 1 D8" });
}

void TestFirmware::radioChannels_data()
{
    QTest::addColumn<QString>("channels");
    QTest::addColumn<int>("heardOn1"); // input byte of the board heard on channel 1; -1 none
    QTest::addColumn<int>("heardOn2");
    // Board 0 has input 0 low (0x3e), board 1 input 1 (0x3d).
    QTest::newRow("a channel each") << "1,2" << 0x3e << 0x3d;
    // Both answer at once: in the air neither is heard.
    QTest::newRow("both on one channel") << "1,1" << -1 << -1;
}

void TestFirmware::radioChannels()
{
    QFETCH(QString, channels);
    QFETCH(int, heardOn1);
    QFETCH(int, heardOn2);
    AvrBridgeProcess bridge;
    // The HC-12's transfer delay measured in its manual: 31 ms there and back for a byte.
    QVERIFY2(bridge.Start(
                 { QStringLiteral("--radio"), QStringLiteral("15"), QStringLiteral("--channels"),
                     channels, AvrBridgeProcess::FirmwareElf(), AvrBridgeProcess::FirmwareElf() }),
        qPrintable(bridge.Error()));
    for (const char* c : { "0 in 0 0", "1 in 1 0", "advance 2000" })
        QVERIFY2(bridge.Control(c), qPrintable(bridge.Error()));
    LinkedPort line(bridge.Path());
    QCOMPARE(Hc12QueryChannel(line.port, line.link).value_or(-1), 1);
    QCOMPARE(line.link.events, QStringList({ "stop", "start" }));
    const QByteArray on1 = Poll(line);
    QCOMPARE(on1.isEmpty() ? -1 : int(uint8_t(on1[0])), heardOn1);
    line.link.events.clear();
    QString info;
    QCOMPARE(Hc12ChangeChannel(
                 line.port, line.link, ChannelLabel(2), [] {},
                 [&](const QString& text) { info = text; }),
        Hc12Change::Switched);
    QCOMPARE(info, ChannelSetMessage(ChannelLabel(2)));
    const QByteArray on2 = Poll(line);
    QCOMPARE(on2.isEmpty() ? -1 : int(uint8_t(on2[0])), heardOn2);
}

KIVOTEC_TEST_GUILESS_MAIN(TestFirmware)
#include "tst_firmware.moc"
