// SPDX-License-Identifier: GPL-3.0-or-later
// kivotec-serve and its signals, as a process against Prosody and board-sim: a burst of
// thousands of SIGHUPs ends in a reload and leaves it answering, and SIGTERM during a slow board
// exchange ends it within a second, the exchange given up and its contact left unanswered.
#include "tests/support/serve_fixture.h"
#include "tests/support/work_folder.h"

#include <QElapsedTimer>
#include <QRegularExpression>
#include <QTest>
#include <csignal>
#include <unistd.h>

using namespace xmpptest;

class TestServeSignals : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase() { m_server.Stop(); }
    void burstOfReloads();
    void stopDuringSlowExchange_data();
    void stopDuringSlowExchange();

private:
    Server m_server;
};

void TestServeSignals::initTestCase()
{
    QVERIFY2(m_server.Start(QStringLiteral(KIVOTEC_SOURCE_DIR "/scripts/xmpp-server.sh"),
                 QStringLiteral("tls")),
        qPrintable(m_server.error));
}

// Once the handler wrote to a blocking socket pair: signals that came while the event loop was
// busy (here in a slow board exchange) filled its buffer, the main thread then blocked inside its
// own handler, and neither a request nor SIGTERM was taken again.
void TestServeSignals::burstOfReloads()
{
    ServeHome board;
    QString error;
    // The log answer takes 1.4 s, fifteen pieces a tenth of a second apart: long enough for most
    // of the burst, and well inside the 3 s a log answer may take on a loaded machine.
    QVERIFY2(board.Start(m_server, "bob@localhost=control\r\n",
                 { "--frozen", "--pieces", "15", "--gap", "100" }, error),
        qPrintable(error));
    Contact bob;
    QVERIFY2(board.Join(bob, m_server, QStringLiteral("bob"), error), qPrintable(error));
    WriteFile(board.File(QStringLiteral("Konfiguracja.ini")),
        ServeAccount(m_server, QStringLiteral("alice"),
            "bob@localhost=control\r\ncarol@localhost=view\r\n"));
    board.commands.NewCommands();
    bob.Command(QStringLiteral("send ") + board.jid + QStringLiteral(" at+log1h=temperatura"));
    QVERIFY(WaitUntil([&] { return !board.commands.NewCommands().isEmpty(); }));
    // A little apart, so that most of them reach the handler one by one rather than merged
    // into one pending signal.
    const pid_t pid = pid_t(board.serve.process.processId());
    for (int i = 0; i < 3000; ++i) {
        QCOMPARE(::kill(pid, SIGHUP), 0);
        ::usleep(200);
    }

    // The log goes out, and words are answered after it, the board not needed.
    QStringList replies;
    QVERIFY2(bob.Ask(board.jid, QStringLiteral("pomoc"), replies), qPrintable(board.serve.log));
    QCOMPARE(replies.size(), 2);
    QVERIFY2(replies[0].startsWith(QStringLiteral("LOG 12\n")), qPrintable(replies[0]));
    QVERIFY2(
        replies[1].startsWith(QStringLiteral("Kivotec: można zapytać o:")), qPrintable(replies[1]));
    QVERIFY2(board.serve.WaitForLog(QStringLiteral("info: lista dostępu wczytana: 2 wpisów")),
        qPrintable(board.serve.log));
    // The burst is taken as one; a second reload could only come from a pause within it longer
    // than the server's 200 ms, which a very loaded machine may make.
    const int reloads = int(board.serve.log.count(QStringLiteral("lista dostępu wczytana")));
    QVERIFY2(reloads >= 1 && reloads < 10, qPrintable(board.serve.log));
    // The list read after the burst holds: carol is approved as it says.
    Contact carol;
    QVERIFY2(board.Join(carol, m_server, QStringLiteral("carol"), error), qPrintable(error));
    QVERIFY(carol.Ask(board.jid, QStringLiteral("at+port3=1"), replies));
    QCOMPARE(
        replies, QStringList { "Odmowa: to konto może tylko odczytywać stan i dzienniki płytki." });

    board.serve.Signal(SIGTERM);
    QVERIFY(WaitUntil([&] { return board.serve.process.state() == QProcess::NotRunning; }));
    QCOMPARE(board.serve.process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(board.serve.process.exitCode(), 0);
}

void TestServeSignals::stopDuringSlowExchange_data()
{
    QTest::addColumn<QStringList>("simArgs");
    QTest::addColumn<QString>("body");
    // What the board is sent for it.
    QTest::addColumn<QString>("command");
    // The audit line it leaves, after the time and the JID; none for a read.
    QTest::addColumn<QString>("audit");
    // Twelve log lines in thirty pieces a tenth of a second apart: three seconds' answer.
    QTest::newRow("log answer in pieces")
        << QStringList { "--frozen", "--pieces", "30", "--gap", "100" }
        << QStringLiteral("at+log1h=temperatura") << QStringLiteral("at+log1h=temperatura")
        << QString();
    // A frame in eight pieces 240 ms apart: each within the gap a reply may have, 1.7 s in all.
    QTest::newRow("output command, frame in pieces")
        << QStringList { "--frozen", "--pieces", "8", "--gap", "240" }
        << QStringLiteral("at+port3=1") << QStringLiteral("at+port3=1")
        << QStringLiteral("no-reply at+port3=1");
    // Nor is "the board does not answer" said in words for an exchange given up.
    QTest::newRow("state in words, frame in pieces")
        << QStringList { "--frozen", "--pieces", "8", "--gap", "240" } << QStringLiteral("stan")
        << QStringLiteral("at+state?") << QString();
}

void TestServeSignals::stopDuringSlowExchange()
{
    QFETCH(QStringList, simArgs);
    QFETCH(QString, body);
    QFETCH(QString, command);
    QFETCH(QString, audit);
    ServeHome board;
    QString error;
    QVERIFY2(board.Start(m_server, "bob@localhost=control\r\n", simArgs, error), qPrintable(error));
    Contact bob;
    QVERIFY2(board.Join(bob, m_server, QStringLiteral("bob"), error), qPrintable(error));
    board.commands.NewCommands();
    bob.Command(QStringLiteral("send ") + board.jid + u' ' + body);
    // The board has the command: the exchange is under way.
    QVERIFY(WaitUntil([&] { return board.commands.NewCommands() == QStringList { command }; }));

    QElapsedTimer stopping;
    stopping.start();
    board.serve.Signal(SIGTERM);
    QVERIFY(board.serve.process.waitForFinished(kWait));
    const qint64 took = stopping.elapsed();
    QCOMPARE(board.serve.process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(board.serve.process.exitCode(), 0);
    QVERIFY2(took < 1000, qPrintable(QString::number(took) + " ms\n" + board.serve.log));
    // Gone without answering: its unavailable presence is the last it sent.
    QVERIFY2(bob.Presence(QStringLiteral("unavailable"), board.jid), qPrintable(board.serve.log));
    QCOMPARE(bob.MessagesSince(), 0);
    QCOMPARE(bob.Messages(), 0);
    const QStringList lines = board.AuditLines();
    QCOMPARE(lines.size(), audit.isEmpty() ? 0 : 1);
    if (!audit.isEmpty())
        QVERIFY2(lines[0].endsWith(QStringLiteral(" bob@localhost/phone ") + audit),
            qPrintable(lines[0]));
}

QTEST_GUILESS_MAIN(TestServeSignals)
#include "tst_serve_signals.moc"
