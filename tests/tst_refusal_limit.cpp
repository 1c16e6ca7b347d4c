// SPDX-License-Identifier: GPL-3.0-or-later
// Strangers' refusals: five a minute in full, the rest counted into one summary per minute,
// whatever the number of JIDs they come from.
#include "server/refusal_limit.h"

#include <QTest>

class TestRefusalLimit : public QObject
{
    Q_OBJECT
private slots:
    void fiveAMinuteThenCounted();
    void manyJidsNamedFew();
    void summaryText_data();
    void summaryText();
};

void TestRefusalLimit::fiveAMinuteThenCounted()
{
    RefusalLimit limit;
    QList<bool> taken;
    for (int i = 0; i < 8; ++i)
        taken << limit.Take(QStringLiteral("eve@evil.example"), 1000 + i);
    QCOMPARE(taken, (QList<bool> { true, true, true, true, true, false, false, false }));
    QVERIFY(!limit.Ended(60999));
    QVERIFY(limit.Ended(61000));
    // Counted ones keep their window open past its minute until they are summed up.
    QVERIFY(!limit.Take(QStringLiteral("eve@evil.example"), 70000));
    const std::optional<RefusalLimit::Summary> s = limit.Flush();
    QVERIFY(s);
    QCOMPARE(s->count, 4);
    QCOMPARE(s->jids, 1);
    QCOMPARE(s->named, QStringList { QStringLiteral("eve@evil.example") });
    QVERIFY(!limit.Flush());
    // A new minute from the next one on.
    QVERIFY(limit.Take(QStringLiteral("eve@evil.example"), 80000));
    QCOMPARE(limit.WindowEndMs(), 140000);
}

void TestRefusalLimit::manyJidsNamedFew()
{
    RefusalLimit limit;
    for (int i = 0; i < 5; ++i)
        QVERIFY(limit.Take(QStringLiteral("first@x"), i));
    for (int i = 0; i < 3000; ++i)
        QVERIFY(!limit.Take(QStringLiteral("s%1@x").arg(i % 1200), 10 + i / 100));
    const std::optional<RefusalLimit::Summary> s = limit.Flush();
    QVERIFY(s);
    QCOMPARE(s->count, 3000);
    QCOMPARE(s->jids, 1000);
    QVERIFY(s->moreJids);
    QCOMPARE(s->named, (QStringList { "s0@x", "s1@x", "s2@x" }));
}

void TestRefusalLimit::summaryText_data()
{
    QTest::addColumn<qint64>("count");
    QTest::addColumn<int>("jids");
    QTest::addColumn<bool>("more");
    QTest::addColumn<QStringList>("named");
    QTest::addColumn<QString>("text");
    QTest::newRow("one JID") << qint64(4) << 1 << false << QStringList { "eve@x" }
                             << QStringLiteral("4 from 1 JID: eve@x");
    QTest::newRow("three named") << qint64(9995) << 3 << false
                                 << QStringList { "a@x", "b@x", "c@x" }
                                 << QStringLiteral("9995 from 3 JIDs: a@x, b@x, c@x");
    QTest::newRow("fifty") << qint64(9995) << 50 << false << QStringList { "a@x", "b@x", "c@x" }
                           << QStringLiteral("9995 from 50 JIDs: a@x, b@x, c@x, ...");
    QTest::newRow("past counting")
        << qint64(20000) << 1000 << true << QStringList { "a@x", "b@x", "c@x" }
        << QStringLiteral("20000 from over 1000 JIDs: a@x, b@x, c@x, ...");
}

void TestRefusalLimit::summaryText()
{
    QFETCH(qint64, count);
    QFETCH(int, jids);
    QFETCH(bool, more);
    QFETCH(QStringList, named);
    QFETCH(QString, text);
    RefusalLimit::Summary s;
    s.count = count;
    s.jids = jids;
    s.moreJids = more;
    s.named = named;
    QCOMPARE(RefusalSummaryText(s), text);
}

QTEST_GUILESS_MAIN(TestRefusalLimit)
#include "tst_refusal_limit.moc"
