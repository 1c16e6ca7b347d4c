// SPDX-License-Identifier: GPL-3.0-or-later
// The HC-12 channel: its labels and set names, the channel reply, the query at open and the
// change of channel against the simulator and against a module that answers only in part.
#include "device/hc12.h"
#include "tests/support/serial_fixture.h"

#include <QTest>

namespace {

const QByteArray kOk = "OK\r\n";

} // namespace

class TestHc12 : public QObject
{
    Q_OBJECT
private slots:
    void labels();
    void channelReply_data();
    void channelReply();
    void queryWithSimulator_data();
    void queryWithSimulator();
    void queryWithPartialModule_data();
    void queryWithPartialModule();
    void changeChannel_data();
    void changeChannel();
};

void TestHc12::labels()
{
    const QStringList items = ChannelLabels();
    QCOMPARE(items.size(), 100);
    QCOMPARE(items.first(), QStringLiteral("C001"));
    QCOMPARE(items.at(11), QStringLiteral("C012"));
    QCOMPARE(items.last(), QStringLiteral("C100"));
    QCOMPARE(NoChannelText(), QStringLiteral("C000"));
    QCOMPARE(ChannelLabel(5), QStringLiteral("C005"));
    QCOMPARE(ChannelLabel(127), QStringLiteral("C127"));
    QCOMPARE(
        SerialSetName(QStringLiteral("ttyUSB0"), ChannelLabel(12)), QStringLiteral("ttyUSB0/C012"));
    QCOMPARE(SerialSetName(QStringLiteral("COM3"), NoChannelText()), QStringLiteral("COM3/C000"));
}

void TestHc12::channelReply_data()
{
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<int>("channel"); // -1: nothing read
    QTest::newRow("OK+RC012 with the carriage return") << QByteArray("OK+RC012\r") << 12;
    QTest::newRow("OK+RC005") << QByteArray("OK+RC005") << 5;
    QTest::newRow("OK+RC100") << QByteArray("OK+RC100") << 100;
    QTest::newRow("OK+RC000") << QByteArray("OK+RC000") << 0;
    QTest::newRow("OK+RC127, outside the list") << QByteArray("OK+RC127") << 127;
    QTest::newRow("at most three digits") << QByteArray("OK+RC1234") << 123;
    QTest::newRow("one digit") << QByteArray("OK+RC7\r") << 7;
    QTest::newRow("no digits") << QByteArray("OK+RC\r") << -1;
    QTest::newRow("nothing at all") << QByteArray() << -1;
    QTest::newRow("letter case matters") << QByteArray("ok+rc012") << -1;
    QTest::newRow("must begin the reply") << QByteArray(" OK+RC012") << -1;
    QTest::newRow("another answer") << QByteArray("OK+C005\r") << -1;
}

void TestHc12::channelReply()
{
    QFETCH(QByteArray, reply);
    QFETCH(int, channel);
    const std::optional<int> got = ParseChannelReply(reply);
    QCOMPARE(got.value_or(-1), channel);
}

void TestHc12::queryWithSimulator_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("channel");
    QTest::addColumn<QStringList>("events");
    QTest::newRow("module on channel 12")
        << QStringList { "--channel", "12" } << 12 << QStringList { "stop", "start" };
    QTest::newRow("answers in pieces") << QStringList { "--channel", "7", "--pieces", "3", "--gap",
        "40" } << 7 << QStringList { "stop", "start" };
    // A plain cable: "HCATON" goes unanswered, so nothing more is asked and polling stays off.
    QTest::newRow("plain cable") << QStringList { "--no-hc12" } << -1 << QStringList();
}

void TestHc12::queryWithSimulator()
{
    QFETCH(QStringList, args);
    QFETCH(int, channel);
    QFETCH(QStringList, events);
    BoardSimProcess sim;
    QVERIFY2(sim.Start(args), qPrintable(sim.Error()));
    LinkedPort line(sim.Path());
    QCOMPARE(Hc12QueryChannel(line.port, line.link).value_or(-1), channel);
    QCOMPARE(line.link.events, events);
}

void TestHc12::queryWithPartialModule_data()
{
    QTest::addColumn<QByteArrayList>("answers"); // to HCATON, AT+RC and HCATOFF; empty: none
    QTest::addColumn<int>("channel");
    QTest::addColumn<QStringList>("events");
    QTest::addColumn<QByteArray>("sent");

    const QByteArray all = "HCATONAT+RC\r\nHCATOFF";
    QTest::newRow("OK+RC without digits, polling still starts")
        << QByteArrayList { kOk, "OK+RC\r\n", kOk } << -1 << QStringList { "stop", "start" } << all;
    QTest::newRow("AT+RC unanswered") << QByteArrayList { kOk, "", kOk } << -1
                                      << QStringList { "stop" } << QByteArray("HCATONAT+RC\r\n");
    QTest::newRow("HCATOFF unanswered: channel read, polling stays off")
        << QByteArrayList { kOk, "OK+RC012\r\n", "" } << 12 << QStringList { "stop" } << all;
    QTest::newRow("an answer without its line feed counts as none")
        << QByteArrayList { "OK" } << -1 << QStringList() << QByteArray("HCATON");
}

void TestHc12::queryWithPartialModule()
{
    QFETCH(QByteArrayList, answers);
    QFETCH(int, channel);
    QFETCH(QStringList, events);
    QFETCH(QByteArray, sent);

    const QByteArrayList commands { "HCATON", "AT+RC\r\n", "HCATOFF" };
    std::vector<ScriptedBoard::Step> steps;
    for (qsizetype i = 0; i < answers.size(); ++i) {
        QByteArrayList pieces;
        if (!answers[i].isEmpty())
            pieces << answers[i];
        steps.push_back({ commands[i], pieces, 0 });
    }
    ScriptedBoard board;
    QVERIFY(board.IsValid());
    board.Run(steps);
    LinkedPort line(board.Path());
    QCOMPARE(Hc12QueryChannel(line.port, line.link).value_or(-1), channel);
    QCOMPARE(line.link.events, events);
    QCOMPARE(board.Received(), sent);
}

void TestHc12::changeChannel_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("result");
    QTest::addColumn<QStringList>("events");
    QTest::addColumn<int>("channelAfter"); // read back from the module; -1: not asked

    const QString message
        = QStringLiteral("info: Ustawiono kanał C005 w module komunikacji bezprzewodowej - HC12");
    QTest::newRow("module answers every command")
        << QStringList() << int(Hc12Change::Switched)
        << QStringList { "stop", "switched", message, "start" } << 5;
    QTest::newRow("no answer to HCATON: nothing happens")
        << QStringList { "--no-hc12" } << int(Hc12Change::NotAnswered) << QStringList() << -1;
}

void TestHc12::changeChannel()
{
    QFETCH(QStringList, args);
    QFETCH(int, result);
    QFETCH(QStringList, events);
    QFETCH(int, channelAfter);

    BoardSimProcess sim;
    QVERIFY2(sim.Start(args), qPrintable(sim.Error()));
    LinkedPort line(sim.Path());
    const Hc12Change got = Hc12ChangeChannel(
        line.port, line.link, QStringLiteral("C005"),
        [&] { line.link.events.append(QStringLiteral("switched")); },
        [&](const QString& text) { line.link.events.append(QStringLiteral("info: ") + text); });
    QCOMPARE(int(got), result);
    QCOMPARE(line.link.events, events);
    if (channelAfter >= 0) {
        line.link.events.clear();
        QCOMPARE(Hc12QueryChannel(line.port, line.link).value_or(-1), channelAfter);
    }
}

QTEST_GUILESS_MAIN(TestHc12)
#include "tst_hc12.moc"
