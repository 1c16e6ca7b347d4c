// SPDX-License-Identifier: GPL-3.0-or-later
// The overview's rules on a client with no network under it: which roster entries are boards,
// who is asked and who is not, the period between two requests to one agent, and the agent the
// main window drives, whose answers come from its own poll. The real server's side is
// tst_overview's.
#include "overview/board_watch.h"
#include "tests/support/memory_socket.h"
#include "tests/support/work_folder.h"
#include "xmpp/xmpp.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>

using namespace xmpptest;

namespace {

const QString kA = QStringLiteral("a@example.org/Serwer/pc/ttyUSB0/C000");
const QString kB = QStringLiteral("b@example.org/Serwer/pi/ttyAMA0/C001");

// A frame of two data bytes, 0x01 and 0x02, base64-coded as an agent sends it.
const QByteArray kFrame = "AgECAw==";

struct Client : MemoryClient
{
    Client()
    {
        xmpp.SetEventHandler([this] {
            TPL e;
            if (xmpp.TakeEvent(QStringLiteral("presence"), e))
                xmpp.UpdatePresence(e);
        });
        LegacyLogin();
        // a and b are boards; c is in another group; d has never announced itself; e is a
        // board whose only resource is a client's.
        xmpp.Parse("<iq type='result' id='r1'><query xmlns='jabber:iq:roster'>"
                   "<item jid='a@example.org' subscription='both'><group>Bots</group></item>"
                   "<item jid='b@example.org' subscription='both'><group>Bots</group></item>"
                   "<item jid='c@example.org' subscription='both'><group>Own</group></item>"
                   "<item jid='d@example.org' subscription='to' name=' Dom '><group>Bots</group>"
                   "</item>"
                   "<item jid='e@example.org' subscription='both'><group>Bots</group></item>"
                   "</query></iq>");
        xmpp.Parse("<presence from='" + kA.toUtf8() + "'/><presence from='" + kB.toUtf8()
            + "' type='unavailable'/><presence from='b@example.org/Klient/pc/1'/>"
              "<presence from='c@example.org/Serwer/x/y/C000'/>"
              "<presence from='e@example.org/Klient/pc/2'/>");
        socket.Take();
    }

    void Answer(const QString& from, const QByteArray& body)
    {
        xmpp.Parse("<message from='" + from.toUtf8() + "' type='chat'><body>" + body
            + "</body></message>");
    }
};

QStringList Rows(const BoardWatch& w)
{
    QStringList rows;
    for (const TBoard& b : w.Boards())
        rows << b.jid + u' ' + b.name
                + (b.online ? QStringLiteral(" online") : QStringLiteral(" away"));
    return rows;
}

// What the client writes next, once it has written something.
QByteArray NextWrite(Client& c)
{
    if (!QTest::qWaitFor([&c] { return !c.socket.written.isEmpty(); }, 10000))
        return QByteArray();
    return c.socket.Take();
}

QByteArray Request(const QString& to)
{
    return "<message type=\"chat\" to=\"" + to.toUtf8()
        + "\" ><subject></subject><body>at+state?</body></message>";
}

}

class TestBoardWatch : public QObject
{
    Q_OBJECT
private slots:
    void init() { m_folder = std::make_unique<WorkFolder>(); }
    void cleanup() { m_folder.reset(); }

    void boardsAndWhoIsAsked();
    void notBeforeThePeriod();
    void drivenAgentIsObserved();
    void connectionEndIsNobodysFailure();
    void ageText_data();
    void ageText();
    void frameTimeText_data();
    void frameTimeText();

private:
    std::unique_ptr<WorkFolder> m_folder;
};

void TestBoardWatch::boardsAndWhoIsAsked()
{
    Client c;
    BoardWatch w(c.xmpp);
    w.Refresh();
    QCOMPARE(Rows(w),
        QStringList({ kA + " a@example.org online", kB + " b@example.org away",
            "d@example.org Dom away", "e@example.org e@example.org away" }));
    // Nothing was asked before it started: the first write is this.
    w.Start();
    QCOMPARE(NextWrite(c), Request(kA));
    // b comes online: asked at once.
    c.xmpp.Parse("<presence from='" + kB.toUtf8() + "'/>");
    w.Refresh();
    QCOMPARE(NextWrite(c), Request(kB));
    c.Answer(kA, kFrame);
    QTRY_VERIFY(w.Find(kA)->lastFrame.isValid());
    QCOMPARE(w.Find(kA)->failures.Count(), 0u);
    QVERIFY(!w.Find(kB)->lastFrame.isValid());
    // Stopped, it asks nothing and forgets what was out: b's late answer is told to nobody.
    w.Stop();
    QVERIFY(!w.Requests.Pending(kB));
    c.Answer(kB, kFrame);
    QCoreApplication::processEvents();
    QVERIFY(!w.Find(kB)->lastFrame.isValid());
}

// Answered at once, an agent is still asked only once a period; its clock is the watch's own.
void TestBoardWatch::notBeforeThePeriod()
{
    Client c;
    BoardWatch w(c.xmpp);
    w.PeriodMs = 300;
    w.Requests.WaitMs = 600;
    // Read as each request goes out.
    QElapsedTimer clock;
    clock.start();
    QList<qint64> asked;
    connect(&w, &BoardWatch::Asked, this, [&] { asked << clock.elapsed(); });
    w.Start();
    QCOMPARE(NextWrite(c), Request(kA));
    c.Answer(kA, kFrame);
    QCOMPARE(NextWrite(c), Request(kA));
    QCOMPARE(asked.size(), 2);
    QVERIFY2(asked[1] - asked[0] >= w.PeriodMs, qPrintable(QString::number(asked[1] - asked[0])));
    // Unanswered, the next one waits for the request's end, longer than the period here.
    QCOMPARE(NextWrite(c), Request(kA));
    QCOMPARE(asked.size(), 3);
    QVERIFY2(asked[2] - asked[1] >= 600, qPrintable(QString::number(asked[2] - asked[1])));
    QCOMPARE(w.Find(kA)->failures.Count(), 1u);
}

void TestBoardWatch::drivenAgentIsObserved()
{
    Client c;
    BoardWatch w(c.xmpp);
    w.Driven = [] { return kA; };
    QSignalSpy notices(&w, &BoardWatch::Notice);
    w.Start();
    c.xmpp.Parse("<presence from='" + kB.toUtf8() + "'/>");
    w.Refresh();
    // b is asked, a never: the main window polls it.
    QCOMPARE(NextWrite(c), Request(kB));
    const uint8_t none[1] = { 0 };
    for (int i = 0; i < 3; ++i)
        w.Observe(kA, none, 0);
    QVERIFY(w.Find(kA)->NotAnswering());
    QCOMPARE(notices.size(), 1);
    QCOMPARE(notices.at(0).at(1).toString(), QStringLiteral("a@example.org nie odpowiada"));
    const uint8_t frame[2] = { 1, 2 };
    w.Observe(kA, frame, 2);
    QCOMPARE(w.Find(kA)->failures.Count(), 0u);
    QVERIFY(w.Find(kA)->lastFrame.isValid());
    QCOMPARE(notices.size(), 2);
    QCOMPARE(notices.at(1).at(1).toString(), QStringLiteral("a@example.org znów odpowiada"));
    // No longer driven: asked from the list again.
    w.Driven = nullptr;
    w.Refresh();
    QCOMPARE(NextWrite(c), Request(kA));
}

// The client's own login mark outlives its connection; what counts is the session's.
void TestBoardWatch::connectionEndIsNobodysFailure()
{
    Client c;
    BoardWatch w(c.xmpp);
    bool connected = true;
    w.LoggedIn = [&connected] { return connected; };
    w.PeriodMs = 300;
    w.Start();
    QCOMPARE(NextWrite(c), Request(kA));
    connected = false;
    w.Refresh();
    QVERIFY(c.xmpp.Authenticated);
    // The request out is forgotten, its deadline with it: no failure can come of it.
    QCOMPARE(w.Requests.InFlight(), 0);
    QCOMPARE(w.Find(kA)->failures.Count(), 0u);
    // Back: asked again once its period from the last request is over.
    connected = true;
    w.Refresh();
    QCOMPARE(NextWrite(c), Request(kA));
    QCOMPARE(w.Find(kA)->failures.Count(), 0u);
}

void TestBoardWatch::ageText_data()
{
    QTest::addColumn<qint64>("seconds");
    QTest::addColumn<QString>("text");
    // A clock set back makes a frame from the future: no negative age.
    QTest::newRow("clock set back") << qint64(-5) << QStringLiteral("0 s");
    QTest::newRow("just now") << qint64(0) << QStringLiteral("0 s");
    QTest::newRow("last second") << qint64(59) << QStringLiteral("59 s");
    QTest::newRow("one minute") << qint64(60) << QStringLiteral("1 min");
    QTest::newRow("almost two minutes") << qint64(119) << QStringLiteral("1 min");
    QTest::newRow("last minute of the hour") << qint64(3599) << QStringLiteral("59 min");
    QTest::newRow("one hour") << qint64(3600) << QStringLiteral("1 h");
    QTest::newRow("last hour of the day") << qint64(86399) << QStringLiteral("23 h");
    QTest::newRow("one day") << qint64(86400) << QStringLiteral("1 d");
    QTest::newRow("a fortnight") << qint64(14 * 86400 + 7200) << QStringLiteral("14 d");
}

void TestBoardWatch::ageText()
{
    QFETCH(qint64, seconds);
    QFETCH(QString, text);
    QCOMPARE(AgeText(seconds), text);
}

void TestBoardWatch::frameTimeText_data()
{
    QTest::addColumn<QDateTime>("when");
    QTest::addColumn<QDateTime>("now");
    QTest::addColumn<QString>("text");
    const QDateTime now(QDate(2026, 3, 14), QTime(0, 0, 30));
    QTest::newRow("today") << QDateTime(QDate(2026, 3, 14), QTime(0, 0, 5)) << now
                           << QStringLiteral("00:00:05");
    QTest::newRow("before midnight") << QDateTime(QDate(2026, 3, 13), QTime(23, 59, 58)) << now
                                     << QStringLiteral("2026-03-13 23:59:58");
    QTest::newRow("a year ago, same day") << QDateTime(QDate(2025, 3, 14), QTime(9, 7, 1)) << now
                                          << QStringLiteral("2025-03-14 09:07:01");
}

void TestBoardWatch::frameTimeText()
{
    QFETCH(QDateTime, when);
    QFETCH(QDateTime, now);
    QFETCH(QString, text);
    QCOMPARE(FrameTimeText(when, now), text);
}

QTEST_GUILESS_MAIN(TestBoardWatch)
#include "tst_board_watch.moc"
