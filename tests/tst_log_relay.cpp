// SPDX-License-Identifier: GPL-3.0-or-later
// A board's log fitted into one message: what fits goes as it is, a longer one is cut at a whole
// line with a note after an empty line, counted on the escaped text as a server counts it. The
// sizes are worked out by hand from the 248 KiB body (253,952 bytes) less 512 for the note.
#include "server/log_relay.h"

#include <QTest>

namespace {

QString Lines(const QString& line, int count)
{
    QString text;
    for (int i = 0; i < count; ++i)
        text += line;
    return text;
}

}

class TestLogRelay : public QObject
{
    Q_OBJECT
private slots:
    void relay_data();
    void relay();
};

void TestLogRelay::relay_data()
{
    QTest::addColumn<QString>("log");
    QTest::addColumn<bool>("readCut");
    QTest::addColumn<QString>("relayed");

    const QString entry = QStringLiteral("12:00 21.5\n"); // 11 bytes
    QTest::newRow("a day's log goes as it is")
        << QStringLiteral("LOG 2\r\n12:00 21.5\r\n12:05 21.6\r\n") << false
        << QStringLiteral("LOG 2\r\n12:00 21.5\r\n12:05 21.6\r\n");
    QTest::newRow("exactly the limit") << Lines(entry, 23086) + QString(6, u'x') << false
                                       << Lines(entry, 23086) + QString(6, u'x');
    // 253,440 / 11 = 23,040 lines fit beside the note.
    QTest::newRow("30,000 lines") << Lines(entry, 30000) << false
                                  << Lines(entry, 23040)
            + QStringLiteral("\nKivotec: dziennik obcięty: przekazano 23040 pierwszych z 30000 "
                             "wierszy; jedna wiadomość mieści najwyżej 248 KiB.");
    // Escaped, "a<b\n" takes 7 bytes: 253,440 / 7 = 36,205 lines.
    QTest::newRow("escaping counts") << Lines(QStringLiteral("a<b\n"), 40000) << false
                                     << Lines(QStringLiteral("a<b\n"), 36205)
            + QStringLiteral("\nKivotec: dziennik obcięty: przekazano 36205 pierwszych z 40000 "
                             "wierszy; jedna wiadomość mieści najwyżej 248 KiB.");
    QTest::newRow("read stopped at its limit, fits")
        << QStringLiteral("LOG 900\r\n12:00 1\r\n12:01 2\r\n") << true
        << QStringLiteral("LOG 900\r\n12:00 1\r\n12:01 2\r\n\nKivotec: dziennik niepełny: płytka "
                          "wysłała ponad 1 MiB, odczyt przerwano; przekazano 3 pierwszych "
                          "wierszy.");
    QTest::newRow("read stopped and too long") << Lines(entry, 30000) << true
                                               << Lines(entry, 23040)
            + QStringLiteral("\nKivotec: dziennik obcięty: przekazano 23040 pierwszych z ponad "
                             "30000 wierszy; jedna wiadomość mieści najwyżej 248 KiB.");
}

void TestLogRelay::relay()
{
    QFETCH(QString, log);
    QFETCH(bool, readCut);
    QFETCH(QString, relayed);
    const QString got = RelayedLog(log, readCut);
    // Whole texts of a quarter megabyte do not print well: the ends first, then all of it.
    QCOMPARE(got.size(), relayed.size());
    QCOMPARE(got.right(200), relayed.right(200));
    QVERIFY(got == relayed);
}

QTEST_GUILESS_MAIN(TestLogRelay)
#include "tst_log_relay.moc"
