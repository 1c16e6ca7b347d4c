// SPDX-License-Identifier: GPL-3.0-or-later
// The serving PC still watches its own board, against a real Prosody and the simulated board: its
// dashboard moves while nobody asks and its chart buttons work as in serial mode; a contact's
// requests, paced faster than the window's own poll, are each answered once, and board-sim's
// command log (with the board's own times) shows no poll of the window's right behind one.
#include "platform/widgets/message_box.h"
#include "platform/widgets/tpanel.h"
#include "tests/support/app_fixture.h"
#include "tests/support/chart_fixture.h"
#include "tests/support/serial_fixture.h"
#include "tests/support/serve_fixture.h"
#include "tests/support/xmpp_fixture.h"

#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <optional>

using namespace xmpptest;

namespace {

struct Command
{
    qint64 ms = 0;
    QString text;
};

// "1503 at+state?" lines; notes ("# ...") left out.
QList<Command> TimedCommands(const QStringList& lines)
{
    QList<Command> commands;
    for (const QString& line : lines) {
        bool ok = false;
        const qint64 ms = line.section(u' ', 0, 0).toLongLong(&ok);
        if (ok)
            commands.append({ ms, line.section(u' ', 1) });
    }
    return commands;
}

QString ValueShown(const TForm1& f)
{
    const auto* label = f.findChild<QLabel*>(QStringLiteral("page1_Gbx0_GAUGE0_VALUE"));
    return label && label->isVisible() ? label->text() : QString();
}

}

class TestServingPoll : public QObject
{
    Q_OBJECT
private slots:
    void servingPCWatchesItsBoard();
};

void TestServingPoll::servingPCWatchesItsBoard()
{
    Server server;
    QVERIFY2(server.StartKind(QStringLiteral("prosody"), QStringLiteral("tls")),
        qPrintable(server.error));
    WorkFolder dir;
    BoardCommandLog log(dir.Path());
    BoardSimProcess sim;
    // Values that move every 100 ms, so that every poll brings a new one.
    QVERIFY2(sim.Start(QStringList { QStringLiteral("--interval"), QStringLiteral("100"),
                           QStringLiteral("--log-times") }
                 + log.Args()),
        qPrintable(sim.Error()));
    QVERIFY(MakeDemoFolder(dir.Path(), sim.Path()));
    WriteFile(QStringLiteral("Konfiguracja.ini"),
        "[XMPP]\r\nusername=alice\r\nserver=localhost\r\nport=" + QByteArray::number(server.port)
            + "\r\ntrusted_cert=" + server.fingerprint.toLatin1() + "\r\n");
    MessageBoxRecorder boxes;
    // The contact's subscription request.
    boxes.Answer(MbAnswer::Yes);
    App a;
    TForm1& f = *a.form;
    a.client.Password = QStringLiteral("alice-secret");
    f.SerialMode->trigger();
    QVERIFY(f.Serial->Connected());
    emit f.PlServer->Click();
    QTRY_COMPARE_WITH_TIMEOUT(f.PlServer->Caption(), QStringLiteral("Wyłącz serwer"), kWait);

    // Nobody asks: the dashboard moves all the same, on the page of gauges the operator looks at.
    f.show();
    QVERIFY(QTest::qWaitForWindowExposed(&f));
    f.PageControl2->setCurrentIndex(1);
    log.NewCommands();
    QStringList seen;
    QTRY_VERIFY_WITH_TIMEOUT(
        [&] {
            const QString value = ValueShown(f);
            if (!value.isEmpty() && !seen.contains(value))
                seen << value;
            return seen.size() >= 3;
        }(),
        kWait);
    QVERIFY(f.Timer2->isActive());
    const QList<Command> alone = TimedCommands(log.NewCommands());
    QVERIFY(alone.size() >= 2);
    for (qsizetype i = 1; i < alone.size(); ++i) {
        QCOMPARE(alone[i].text, QStringLiteral("at+state?"));
        // One poll a period, never two for one tick, nor one on Timer2's half period. A
        // repeating timer that fired late fires its next tick on time, so a gap may fall short
        // of the period by what a loaded machine delayed the one before.
        QVERIFY2(alone[i].ms - alone[i - 1].ms >= 600,
            qPrintable(QStringLiteral("%1 ms apart").arg(alone[i].ms - alone[i - 1].ms)));
    }

    // Its chart buttons work as in serial mode, and polling goes on after one.
    auto* chart = f.findChild<QPushButton*>(QStringLiteral("btn1hchart0"));
    QVERIFY(chart);
    QTRY_VERIFY_WITH_TIMEOUT(chart->isEnabled(), kWait);
    ChartWindowWatch watch(*a.frChart);
    QTest::mouseClick(chart, Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(watch.shown, 1, kWait);
    QCOMPARE(watch.title, QStringLiteral("Temperatura / salon - Wykres z 1 godz."));
    QVERIFY(watch.imageVisible);
    QVERIFY(f.Timer1->isActive());

    // A contact asks more often than the window polls: every request reaches the board once,
    // and the window does not poll while they come.
    Contact bob;
    QVERIFY(bob.Start(server.port, QStringLiteral("bob")));
    bob.Command(QStringLiteral("subscribe alice@localhost"));
    QString agent;
    QVERIFY(bob.Presence(
        QStringLiteral("available"), QStringLiteral("alice@localhost/Serwer/"), &agent));
    log.NewCommands();
    constexpr int kRequests = 10;
    for (int i = 0; i < kRequests; ++i) {
        QString frame;
        QVERIFY(bob.Reply(agent, QStringLiteral("at+port5=%1").arg(i % 2 ? 0 : 1), frame));
        QVERIFY2(!frame.startsWith(QStringLiteral("Kivotec:")), qPrintable(frame));
        // Paced as a client polls, faster than the window's own period.
        QTest::qWait(400);
    }
    // Then nobody asks again, and the window's own poll comes back.
    QList<Command> commands;
    QTRY_VERIFY_WITH_TIMEOUT(
        [&] {
            commands += TimedCommands(log.NewCommands());
            return !commands.isEmpty() && commands.last().text == QStringLiteral("at+state?");
        }(),
        kWait);
    std::optional<qint64> lastRelay;
    int relays = 0;
    for (const Command& c : commands) {
        if (c.text.startsWith(QStringLiteral("at+port5="))) {
            lastRelay = c.ms;
            ++relays;
            continue;
        }
        QCOMPARE(c.text, QStringLiteral("at+state?"));
        // The frame just relayed was shown: no poll of its own right behind it.
        if (lastRelay)
            QVERIFY2(c.ms - *lastRelay >= 1000,
                qPrintable(
                    QStringLiteral("a poll %1 ms after a relayed request").arg(c.ms - *lastRelay)));
    }
    QCOMPARE(relays, kRequests);
    QCOMPARE(boxes.Records().size(), 1);
    f.MnDisconnect->trigger();
    QTRY_VERIFY_WITH_TIMEOUT(!f.SerialMode->isChecked(), kWait);
}

QTEST_MAIN(TestServingPoll)
#include "tst_serving_poll.moc"
