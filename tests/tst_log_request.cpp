// SPDX-License-Identifier: GPL-3.0-or-later
// The log request over the serial port against a scripted board: answers whole, in pieces spread
// past the first second, without their status line, and the status line rule itself.
#include "device/log_request.h"
#include "tests/support/serial_fixture.h"

#include <QElapsedTimer>
#include <QTest>

class TestLogRequest : public QObject
{
    Q_OBJECT
private slots:
    void request_data();
    void request();
    void commandGoesOutUnchanged();
    void statusLine_data();
    void statusLine();
};

void TestLogRequest::request_data()
{
    QTest::addColumn<QByteArrayList>("pieces");
    QTest::addColumn<int>("gapMs");
    QTest::addColumn<bool>("result");
    QTest::addColumn<QString>("reply");
    QTest::addColumn<bool>("waitsItsTimeOut");

    QTest::newRow("whole answer")
        << QByteArrayList { "LOG 2\r\n12:00 21.5\r\n12:05 21.6\r\nOK\r\n" } << 0 << true
        << QStringLiteral("LOG 2\r\n12:00 21.5\r\n12:05 21.6\r\nOK\r\n") << false;
    // Spread over more than the first second: the wait for the first byte is not the whole wait.
    QTest::newRow("pieces past the first second")
        << QByteArrayList { "LOG 2\r\n", "12:00 21.5\r\n", "12:05 21.6\r\n", "OK\r\n" } << 450
        << true << QStringLiteral("LOG 2\r\n12:00 21.5\r\n12:05 21.6\r\nOK\r\n") << false;
    QTest::newRow("status line split") << QByteArrayList { "LOG 0\r\nO", "K", "\r", "\n" } << 100
                                       << true << QStringLiteral("LOG 0\r\nOK\r\n") << false;
    QTest::newRow("OK inside other lines is no status line")
        << QByteArrayList { "LOOK\r\nOK+RC001\r\n", "OK\n" } << 300 << true
        << QStringLiteral("LOOK\r\nOK+RC001\r\nOK\n") << false;
    QTest::newRow("Windows-1250 text")
        << QByteArrayList { "LOG 1\r\nza\xbf\xf3\xb3\r\nOK\r\n" } << 0 << true
        << QStringLiteral("LOG 1\r\nzażół\r\nOK\r\n") << false;
    QTest::newRow("final OK without line feed: accepted at the deadline")
        << QByteArrayList { "LOG 0\r\nOK" } << 0 << true << QStringLiteral("LOG 0\r\nOK") << true;
    QTest::newRow("no status line") << QByteArrayList { "LOG 1\r\n12:00 1\r\n" } << 0 << false
                                    << QStringLiteral("LOG 1\r\n12:00 1\r\n") << true;
    QTest::newRow("silent board") << QByteArrayList {} << 0 << false << QString() << true;
}

void TestLogRequest::request()
{
    QFETCH(QByteArrayList, pieces);
    QFETCH(int, gapMs);
    QFETCH(bool, result);
    QFETCH(QString, reply);
    QFETCH(bool, waitsItsTimeOut);

    ScriptedBoard board;
    QVERIFY(board.IsValid());
    board.Run({ { "at+log1h?", pieces, gapMs } });
    LinkedPort line(board.Path());
    QString got = QStringLiteral("stale");
    QElapsedTimer timer;
    timer.start();
    QCOMPARE(SerialLogRequest(line.port, line.link, QStringLiteral("at+log1h?"), got), result);
    const qint64 elapsed = timer.elapsed();
    QCOMPARE(got, reply);
    QCOMPARE(line.link.events, QStringList());
    // A silent board is given up after the first second; anything else gets three in all.
    const qint64 limit = pieces.isEmpty() ? kLogFirstByteMs : kLogReplyMs;
    if (waitsItsTimeOut)
        QVERIFY2(elapsed >= limit - 10, qPrintable(QString::number(elapsed)));
    else
        QVERIFY2(elapsed < kLogReplyMs, qPrintable(QString::number(elapsed)));
    if (pieces.isEmpty())
        QVERIFY2(elapsed < kLogReplyMs, qPrintable(QString::number(elapsed)));
}

void TestLogRequest::commandGoesOutUnchanged()
{
    ScriptedBoard board;
    QVERIFY(board.IsValid());
    const QByteArray command = "at+log1h=Temperatura salon";
    board.Run({ { command, { "LOG 0\r\nOK\r\n" }, 0 } });
    LinkedPort line(board.Path());
    QString got;
    QVERIFY(SerialLogRequest(line.port, line.link, QString::fromLatin1(command), got));
    QCOMPARE(board.Received(), command);
}

void TestLogRequest::statusLine_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("without");

    QTest::newRow("serial, CR LF") << QStringLiteral("LOG 2\r\nA 1\r\nB 2\r\nOK\r\n")
                                   << QStringLiteral("LOG 2\r\nA 1\r\nB 2\r\n");
    QTest::newRow("agent answer with line feed, status appended")
        << QStringLiteral("H\nA 1\nB 2\n\nOK") << QStringLiteral("H\nA 1\nB 2\n\n");
    QTest::newRow("agent answer without line feed, status appended")
        << QStringLiteral("H\nA 1\nB 2\nOK") << QStringLiteral("H\nA 1\nB 2\n");
    QTest::newRow("n/a") << QStringLiteral("n/a\nOK") << QStringLiteral("n/a\n");
    QTest::newRow("only the status line") << QStringLiteral("OK\r\n") << QString();
    QTest::newRow("bare OK") << QStringLiteral("OK") << QString();
    QTest::newRow("the last of two")
        << QStringLiteral("A\nOK\nB\nOK\n") << QStringLiteral("A\nOK\nB\n");
    QTest::newRow("OK in a word") << QStringLiteral("LOOK\r\n") << QStringLiteral("LOOK\r\n");
    QTest::newRow("OK with a blank") << QStringLiteral(" OK\n") << QStringLiteral(" OK\n");
    QTest::newRow("empty") << QString() << QString();
}

void TestLogRequest::statusLine()
{
    QFETCH(QString, text);
    QFETCH(QString, without);
    QCOMPARE(WithoutStatusLine(text), without);
}

QTEST_MAIN(TestLogRequest)
#include "tst_log_request.moc"
