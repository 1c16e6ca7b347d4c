// SPDX-License-Identifier: GPL-3.0-or-later
// SerialTransfer and SerialCommand against a scripted board: replies whole or in pieces, late,
// too long, without their end, and a write that never leaves.
#include "device/device_link.h"
#include "device/serial_transport.h"
#include "platform/com_port.h"
#include "tests/support/serial_fixture.h"

#include <QElapsedTimer>
#include <QTest>
#include <array>

using Bytes = QByteArray;

class TestSerialTransport : public QObject
{
    Q_OBJECT
private slots:
    void transferFrame_data();
    void transferFrame();
    void command_data();
    void command();
    void requestGoesOutAsItIsAfterStaleInputIsDropped();
    void writeThatNeverLeaves();
    void openErrorTexts_data();
    void openErrorTexts();
};

void TestSerialTransport::transferFrame_data()
{
    QTest::addColumn<QByteArrayList>("pieces");
    QTest::addColumn<int>("delayMs");
    QTest::addColumn<int>("gapMs");
    QTest::addColumn<int>("timeoutMs"); // for the first byte
    QTest::addColumn<bool>("result");
    QTest::addColumn<QByteArray>("buffer"); // all 32 bytes after the transfer
    QTest::addColumn<int>("minElapsedMs"); // the wait that must have passed; 0: ends when whole

    auto padded = [](const QByteArray& head) { return head + QByteArray(32 - head.size(), '\0'); };
    auto bytewise = [](const QByteArray& bytes) {
        QByteArrayList pieces;
        for (const char c : bytes)
            pieces.append(QByteArray(1, c));
        return pieces;
    };
    // Generous first-byte waits where only the pieces matter: they must make it even on a slow,
    // loaded machine.
    const QByteArray frame = Bytes::fromHex("03 010203 00");
    QTest::newRow("whole frame") << QByteArrayList { frame } << 0 << 0 << 5000 << true
                                 << padded(frame) << 0;
    QTest::newRow("frame in three pieces, read whole")
        << QByteArrayList { frame.left(1), frame.mid(1, 2), frame.mid(3) } << 0 << 120 << 5000
        << true << padded(frame) << 0;
    QTest::newRow("frame one byte at a time")
        << bytewise(frame) << 0 << 40 << 5000 << true << padded(frame) << 0;
    // A radio link's pace: 12 data bytes, 14 in all, 50 ms a byte, far past 500 ms from the
    // request; and a first byte late in the 500 ms with the rest after them.
    const QByteArray slow = Bytes::fromHex("0c 0102030405060708090a0b0c 0c");
    QTest::newRow("14 bytes at 50 ms a byte")
        << bytewise(slow) << 0 << 50 << 500 << true << padded(slow) << 0;
    QTest::newRow("first byte at 400 ms, the rest after 500 ms")
        << bytewise(slow) << 400 << 20 << 500 << true << padded(slow) << 0;
    const QByteArray full = Bytes(1, char(30)) + Bytes(30, '\x11') + Bytes(1, '\0');
    QTest::newRow("30 data bytes fill the buffer exactly")
        << QByteArrayList { full.left(10), full.mid(10) } << 0 << 50 << 5000 << true << full << 0;
    QTest::newRow("more than the buffer holds: 32 bytes taken")
        << QByteArrayList { full + "tail" } << 0 << 0 << 5000 << true << full << 0;
    // No frame can come of a length byte above 30, so the wait does not go on for one.
    QTest::newRow("length byte 31") << QByteArrayList { Bytes(1, char(31)), Bytes(40, 'x') } << 0
                                    << 300 << 5000 << true << padded(Bytes(1, char(31))) << 0;
    QTest::newRow("length byte 255") << QByteArrayList { Bytes::fromHex("ff 0102") } << 0 << 0
                                     << 5000 << true << padded(Bytes::fromHex("ff 0102")) << 0;
    QTest::newRow("frame cut short ends after the gap")
        << QByteArrayList { Bytes::fromHex("05 0102") } << 0 << 0 << 500 << true
        << padded(Bytes::fromHex("05 0102")) << kSerialByteGapMs - 10;
    QTest::newRow("silent board") << QByteArrayList {} << 0 << 0 << 500 << false
                                  << padded(QByteArray()) << 490;
}

void TestSerialTransport::transferFrame()
{
    QFETCH(QByteArrayList, pieces);
    QFETCH(int, delayMs);
    QFETCH(int, gapMs);
    QFETCH(int, timeoutMs);
    QFETCH(bool, result);
    QFETCH(QByteArray, buffer);
    QFETCH(int, minElapsedMs);

    ScriptedBoard board;
    QVERIFY(board.IsValid());
    board.Run({ { "at+state?", pieces, gapMs, delayMs } });
    LinkedPort line(board.Path());
    std::array<uint8_t, 32> got;
    got.fill(0xEE);
    QElapsedTimer timer;
    timer.start();
    const QByteArray command = "at+state?";
    QCOMPARE(
        SerialTransfer(line.port, line.link, reinterpret_cast<const uint8_t*>(command.constData()),
            int(command.size()), got.data(), int(got.size()), ReplyEnd::Frame, timeoutMs),
        result);
    const qint64 elapsed = timer.elapsed();
    QCOMPARE(
        QByteArray(reinterpret_cast<const char*>(got.data()), 32).toHex(' '), buffer.toHex(' '));
    QVERIFY2(elapsed >= minElapsedMs, qPrintable(QString::number(elapsed)));
    // Never beyond the first-byte wait and the cap on the rest.
    QVERIFY2(elapsed < timeoutMs + kSerialReplyCapMs, qPrintable(QString::number(elapsed)));
    QCOMPARE(line.link.events, QStringList());
}

void TestSerialTransport::command_data()
{
    QTest::addColumn<QByteArray>("sent");
    QTest::addColumn<QByteArrayList>("pieces");
    QTest::addColumn<bool>("result");
    QTest::addColumn<QByteArray>("reply");

    QTest::newRow("OK CR LF keeps the carriage return")
        << QByteArray("HCATON") << QByteArrayList { "OK\r\n" } << true << QByteArray("OK\r");
    QTest::newRow("channel reply") << QByteArray("AT+RC\r\n") << QByteArrayList { "OK+RC012\r\n" }
                                   << true << QByteArray("OK+RC012\r");
    QTest::newRow("a line in pieces")
        << QByteArray("AT+RC\r\n") << QByteArrayList { "O", "K+R", "C005", "\r", "\n" } << true
        << QByteArray("OK+RC005\r");
    QTest::newRow("text after the line feed is dropped")
        << QByteArray("HCATOFF") << QByteArrayList { "OK\nmore\n" } << true << QByteArray("OK");
    QTest::newRow("an empty line")
        << QByteArray("HCATON") << QByteArrayList { "\n" } << true << QByteArray();
    QTest::newRow("a zero byte ends the text")
        << QByteArray("HCATON") << QByteArrayList { Bytes("A\0B\r\n", 5) } << true
        << QByteArray("A");
    QTest::newRow("no line feed") << QByteArray("HCATON") << QByteArrayList { "OK\r" } << false
                                  << QByteArray();
    const QByteArray long31 = QByteArray(31, 'a');
    QTest::newRow("line feed as the 32nd byte")
        << QByteArray("HCATON") << QByteArrayList { long31 + "\n" } << true << long31;
    QTest::newRow("line feed as the 33rd byte is beyond the buffer")
        << QByteArray("HCATON") << QByteArrayList { long31 + "b\n" } << false << QByteArray();
    QTest::newRow("no answer") << QByteArray("HCATON") << QByteArrayList {} << false
                               << QByteArray();
}

void TestSerialTransport::command()
{
    QFETCH(QByteArray, sent);
    QFETCH(QByteArrayList, pieces);
    QFETCH(bool, result);
    QFETCH(QByteArray, reply);

    ScriptedBoard board;
    QVERIFY(board.IsValid());
    board.Run({ { sent, pieces, 40 } });
    LinkedPort line(board.Path());
    QByteArray got = "left over";
    QCOMPARE(SerialCommand(line.port, line.link, sent, got, result ? 5000 : 500), result);
    QCOMPARE(got, reply);
    QCOMPARE(board.Received(), sent); // no terminator added
}

void TestSerialTransport::requestGoesOutAsItIsAfterStaleInputIsDropped()
{
    ScriptedBoard board;
    QVERIFY(board.IsValid());
    // The first reply comes late, after its transfer gave up; the second transfer must not
    // take it for its own.
    board.Run({ { "one", { "", "late\n" }, 700 }, { "two", { "two\n" } } });
    LinkedPort line(board.Path());
    QByteArray reply;
    QVERIFY(!SerialCommand(line.port, line.link, "one", reply, 200));
    QTRY_VERIFY_WITH_TIMEOUT(line.port.InputCount() == 5, kSerialSafetyMs);
    QVERIFY(SerialCommand(line.port, line.link, "two", reply, 5000));
    QCOMPARE(reply, QByteArray("two"));
    QCOMPARE(board.Received(), QByteArray("onetwo"));
}

void TestSerialTransport::writeThatNeverLeaves()
{
    ScriptedBoard board;
    QVERIFY(board.IsValid());
    // With software flow the far end's XOFF stops the line's output, and nothing written gets
    // out until an XON that never comes.
    board.Run({ { "x", { "\x13r" } } });
    ComPortSettings s;
    s.Port = board.Path();
    s.Flow = FlowControl::Software;
    ComPort port;
    port.SetSettings(s);
    port.Open();
    const uint8_t x = 'x';
    port.Write(&x, 1);
    // The line takes its input in order, so once the r is in, the XOFF before it has acted.
    QTRY_COMPARE_WITH_TIMEOUT(port.InputCount(), 1, kSerialSafetyMs);
    RecordingLink link;
    // More than the system's queue holds, so the write cannot just be taken in and forgotten.
    const QByteArray big(1 << 20, 'y');
    uint8_t buffer[32];
    QVERIFY(!SerialTransfer(port, link, reinterpret_cast<const uint8_t*>(big.constData()),
        int(big.size()), buffer, 32, ReplyEnd::Frame));
    QCOMPARE(link.events,
        (QStringList { QStringLiteral("stop"),
            QStringLiteral("error: Wysyłanie danych zakończone niepowodzeniem!") }));
    QCOMPARE(SerialPortErrorCaption(), QStringLiteral("Błąd portu szeregowego"));
}

void TestSerialTransport::openErrorTexts_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("text");
    QTest::newRow("1") << 1
                       << QStringLiteral("Błąd otwarcia portu 'COM3'. Wybrany port jest "
                                         "nieprawidłowy lub zajęty.");
    QTest::newRow("2") << 2 << QStringLiteral("Błąd odczytu na porcie szeregowym.");
    QTest::newRow("3") << 3 << QStringLiteral("Błąd odczytu na porcie szeregowym.");
    QTest::newRow("21") << 21 << QStringLiteral("Niezidentyfikowany błąd portu 'COM3'.");
    QTest::newRow("17") << 17 << QStringLiteral("Niezidentyfikowany błąd portu 'COM3'.");
}

void TestSerialTransport::openErrorTexts()
{
    QFETCH(int, code);
    QFETCH(QString, text);
    QCOMPARE(SerialOpenErrorText(code, QStringLiteral("COM3")), text);
}

QTEST_GUILESS_MAIN(TestSerialTransport)
#include "tst_serial_transport.moc"
