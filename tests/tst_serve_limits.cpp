// SPDX-License-Identifier: GPL-3.0-or-later
// A board whose log answer is too long for anyone, relayed by kivotec-serve through a Prosody
// with its own default stanza limit (256 KiB): 1 MB of lines, and lines without end. The read
// stops at 1 MiB, the contact gets the whole lines that fit one message and a note saying so,
// the stream stays up (a ping is answered after it), and the server's memory stays small.
#include "tests/support/serve_fixture.h"

#include <QFile>
#include <QRegularExpression>
#include <QTest>

using namespace xmpptest;

namespace {

// A field of a process's status in KiB: "VmRSS:" now, "VmHWM:" its peak.
long StatusKiB(qint64 pid, const char* field)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith(field))
            return line.mid(int(qstrlen(field))).trimmed().split(' ').first().toLong();
    }
    return -1;
}

// The peak forgotten: VmHWM counts from now (Linux 4.0 and later).
bool ResetPeak(qint64 pid)
{
    QFile refs(QStringLiteral("/proc/%1/clear_refs").arg(pid));
    return refs.open(QIODevice::WriteOnly) && refs.write("5") == 1;
}

}

class TestServeLimits : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase() { m_server.Stop(); }
    void longLogIsCutToOneMessage_data();
    void longLogIsCutToOneMessage();

private:
    Server m_server;
};

void TestServeLimits::initTestCase()
{
    m_server.stanzaLimit = 256 * 1024;
    QVERIFY2(m_server.Start(QStringLiteral(KIVOTEC_SOURCE_DIR "/scripts/xmpp-server.sh"),
                 QStringLiteral("tls")),
        qPrintable(m_server.error));
}

void TestServeLimits::longLogIsCutToOneMessage_data()
{
    QTest::addColumn<QStringList>("simArgs");
    QTest::addColumn<QString>("header");
    QTest::addColumn<QString>("note");
    // The read keeps the whole lines of its 1,048,576 bytes: the header and 87,380 lines of 12
    // bytes ("12:00 21.5" and CR LF). One message carries 253,952 bytes less 512 for the note:
    // the header and 21,119 lines.
    QTest::newRow("1 MB of lines")
        << QStringList { "--frozen", "--log-lines", "90000" } << QStringLiteral("LOG 90000")
        << QStringLiteral("Kivotec: dziennik obcięty: przekazano 21120 "
                          "pierwszych z ponad 87381 wierszy; jedna "
                          "wiadomość mieści najwyżej 248 KiB.");
    QTest::newRow("lines without end")
        << QStringList { "--frozen", "--endless-log" } << QStringLiteral("LOG 12")
        << QStringLiteral("Kivotec: dziennik obcięty: przekazano 21120 pierwszych z ponad 87381 "
                          "wierszy; jedna wiadomość mieści najwyżej 248 KiB.");
}

void TestServeLimits::longLogIsCutToOneMessage()
{
    QFETCH(QStringList, simArgs);
    QFETCH(QString, header);
    QFETCH(QString, note);
    ServeHome board;
    QString error;
    QVERIFY2(board.Start(m_server, "bob@localhost=view\r\n", simArgs, error), qPrintable(error));
    Contact bob;
    QVERIFY2(board.Join(bob, m_server, QStringLiteral("bob"), error), qPrintable(error));

    const qint64 pid = board.serve.process.processId();
    const long before = StatusKiB(pid, "VmRSS:");
    QVERIFY(ResetPeak(pid));
    QStringList replies;
    QVERIFY2(bob.Ask(board.jid, QStringLiteral("at+log1h=temperatura"), replies),
        qPrintable(board.serve.log));
    QCOMPARE(replies.size(), 1);
    const QString& log = replies[0];
    QVERIFY2(log.endsWith(QStringLiteral("\n\n") + note), qPrintable(log.right(300)));
    // XML reads each CR LF as LF.
    const QStringList lines = log.left(log.size() - note.size() - 2).split(u'\n');
    QCOMPARE(lines.size(), 21120);
    QCOMPARE(lines.first(), header);
    const QRegularExpression entry(QStringLiteral("^\\d\\d:\\d\\d \\d\\d\\.\\d$"));
    for (qsizetype i = 1; i < lines.size(); ++i)
        QVERIFY2(entry.match(lines[i]).hasMatch(), qPrintable(lines[i]));

    // The server's stream was never closed for a stanza too large: it answers on.
    QVERIFY(bob.Barrier(board.jid));
    QVERIFY2(!board.serve.log.contains(QStringLiteral("połączenie XMPP zamknięte")),
        qPrintable(board.serve.log));
    // A wide bound over what it held before the request, so that a sanitizer's own memory does
    // not count: reading for as long as the old time limit allowed took over a gigabyte.
    const long grown = StatusKiB(pid, "VmHWM:") - before;
    QVERIFY2(before > 0 && grown < 64 * 1024, qPrintable(QString::number(grown)));
}

QTEST_GUILESS_MAIN(TestServeLimits)
#include "tst_serve_limits.moc"
