// SPDX-License-Identifier: GPL-3.0-or-later
// The remote user's whole journey with two main windows in this process, against a real Prosody
// and a real ejabberd: PC A serves the simulated board, PC B adds A's account in the roster
// window, A approves, B chooses A's "Serwer/..." resource, B's dashboard fills through A, a click
// on B switches the board's output (made while a poll waits, it is carried out after it, once),
// A's board falls silent and B only counts failed polls, the board comes back and B shows it
// again, A stops serving and B says so, A serves again and B polls it again by itself.
#include "platform/client_socket.h"
#include "platform/com_port.h"
#include "platform/widgets/message_box.h"
#include "platform/widgets/tpanel.h"
#include "tests/support/app_fixture.h"
#include "tests/support/serial_fixture.h"
#include "tests/support/xmpp_fixture.h"

#include <QFile>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <csignal>

using namespace xmpptest;

namespace {

QByteArray Settings(const QString& user, const Server& server)
{
    return "[XMPP]\r\nusername=" + user.toLatin1()
        + "\r\nserver=localhost\r\nport=" + QByteArray::number(server.port)
        + "\r\ntrusted_cert=" + server.fingerprint.toLatin1() + "\r\n";
}

int CountLines(const QString& file, const QByteArray& line)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    int n = 0;
    for (const QByteArray& l : f.readAll().split('\n'))
        n += l.trimmed() == line;
    return n;
}

bool Busy()
{
    const QCursor* c = QGuiApplication::overrideCursor();
    return c && c->shape() == Qt::WaitCursor;
}

}

class TestRemoteJourney : public QObject
{
    Q_OBJECT
private slots:
    void journey_data();
    void journey();
};

void TestRemoteJourney::journey_data()
{
    QTest::addColumn<QString>("kind");
    for (const QString& kind : ServerKinds())
        QTest::newRow(qPrintable(kind)) << kind;
}

void TestRemoteJourney::journey()
{
    QFETCH(QString, kind);
    Server server;
    QVERIFY2(server.StartKind(kind, QStringLiteral("tls")), qPrintable(server.error));
    WorkFolder dir;
    const QString log = dir.Path() + QStringLiteral("/board.log");
    BoardSimProcess sim;
    // Answers 150 ms late, as a slow board does: each poll of B waits long enough to be seen.
    QVERIFY2(sim.Start({ QStringLiteral("--frozen"), QStringLiteral("--delay"),
                 QStringLiteral("150"), QStringLiteral("--log"), log }),
        qPrintable(sim.Error()));
    WriteFile(
        QStringLiteral("configport.ini"), "[Serial]\r\nPort=" + sim.Path().toLocal8Bit() + "\r\n");
    MessageBoxRecorder boxes;
    // A's question about B's request, then B's about A's request back: both approved.
    boxes.Answer(MbAnswer::Yes);
    boxes.Answer(MbAnswer::Yes);

    // PC A: the board on its serial port, served over XMPP.
    WriteFile(QStringLiteral("Konfiguracja.ini"), Settings(QStringLiteral("alice"), server));
    App a;
    a.client.Password = QStringLiteral("alice-secret");
    a.form->SerialMode->trigger();
    QVERIFY(a.form->Serial->Connected());
    emit a.form->PlServer->Click();
    QTRY_COMPARE_WITH_TIMEOUT(a.form->PlXMPP->Caption(), QStringLiteral("Połączony"), kWait);
    const QString agent = a.client.Jid;
    QVERIFY2(agent.startsWith(QStringLiteral("alice@localhost/Serwer/")), qPrintable(agent));
    // B's dashboard for that agent, as its user would have set it up.
    WritePortsDashboard(agent);

    // PC B: client mode. The roster window opens after the roster: A's account is added, and
    // once A has approved and its server resource is listed, it is chosen with a double-click.
    WriteFile(QStringLiteral("Konfiguracja.ini"), Settings(QStringLiteral("bob"), server));
    App b;
    TForm1& f = *b.form;
    b.client.Password = QStringLiteral("bob-secret");
    f.show();
    QVERIFY(QTest::qWaitForWindowExposed(&f));
    QTimer chooser;
    QStringList seenInWindow;
    b.OnRosterShown([&chooser, &seenInWindow, agent](TFrRoster& w) {
        w.EdJID->setText(QStringLiteral("alice@localhost"));
        QTest::mouseClick(w.BtnAdd, Qt::LeftButton);
        QObject::disconnect(&chooser, nullptr, nullptr, nullptr);
        QObject::connect(&chooser, &QTimer::timeout, &w, [&w, &chooser, &seenInWindow, agent] {
            for (int r = 0; r < w.LvRoster->rowCount(); ++r) {
                const QString jid = w.LvRoster->item(r, 0)->text();
                const QString resource = w.LvRoster->item(r, 2)->text();
                if (jid + QLatin1Char('/') + resource != agent)
                    continue;
                seenInWindow = { jid, w.LvRoster->item(r, 1)->text(), resource };
                chooser.stop();
                const QRect cell = w.LvRoster->visualRect(w.LvRoster->model()->index(r, 0));
                QTest::mouseClick(w.LvRoster->viewport(), Qt::LeftButton, {}, cell.center());
                QTest::mouseDClick(w.LvRoster->viewport(), Qt::LeftButton, {}, cell.center());
                return;
            }
        });
        chooser.start(50);
        // Never left open when something goes wrong.
        QTimer::singleShot(kWait, &w, [&w] { w.reject(); });
    });
    f.XMPPMode->trigger();
    QTRY_COMPARE_WITH_TIMEOUT(f.PlRemoteJID->Caption(), agent, kWait * 2);
    QCOMPARE(seenInWindow,
        QStringList({ QStringLiteral("alice@localhost"), QStringLiteral("Bots"),
            agent.section(QLatin1Char('/'), 1) }));
    QCOMPARE(f.PlRemoteJID->Color(), clWhite);
    QCOMPARE(boxes.Records().size(), 2);
    QCOMPARE(boxes.Records().at(0).caption, QStringLiteral("Potwierdź"));
    QVERIFY(
        boxes.Records().at(0).text.endsWith(QStringLiteral("bob@localhost\n\nWitaj! Chce "
                                                           "subskrybowac Twoj status obecnosci")));
    QVERIFY(f.Timer1->isActive());

    // B's dashboard fills from A's board: input 0 of the frozen board is on.
    auto* in0 = f.findChild<TPanel*>(QStringLiteral("page0_Gbx0_IN0"));
    auto* in1 = f.findChild<TPanel*>(QStringLiteral("page0_Gbx0_IN1"));
    auto* out3 = f.findChild<TPanel*>(QStringLiteral("page0_Gbx1_OUT3"));
    QVERIFY(in0 && in1 && out3);
    QTRY_VERIFY_WITH_TIMEOUT(!in0->ParentColor(), kWait);
    QVERIFY(in1->ParentColor());
    QVERIFY(out3->ParentColor());
    QCOMPARE(f.PlServer->Caption(), QStringLiteral("Odbiór danych..."));

    // While a poll waits for A: the cursor is busy, the window repaints, and a click on output 3
    // is held for after the poll.
    int paintsWhileBusy = 0;
    bool clicked = false;
    struct PaintCounter : QObject
    {
        int* count;
        bool eventFilter(QObject*, QEvent* e) override
        {
            if (e->type() == QEvent::Paint && Busy())
                ++*count;
            return false;
        }
    } counter;
    counter.count = &paintsWhileBusy;
    f.PlStatus->installEventFilter(&counter);
    QTimer during;
    connect(&during, &QTimer::timeout, &f, [&] {
        if (!Busy())
            return;
        f.PlStatus->update();
        if (!clicked) {
            clicked = true;
            QTest::mouseClick(out3, Qt::LeftButton);
        }
    });
    during.start(5);
    QTRY_VERIFY_WITH_TIMEOUT(clicked && paintsWhileBusy > 0, kWait);
    during.stop();
    f.PlStatus->removeEventFilter(&counter);
    // Carried out once, and the board's output shows on B.
    QSignalSpy polls(f.Timer1, &QTimer::timeout);
    QTRY_VERIFY_WITH_TIMEOUT(!out3->ParentColor(), kWait);
    QTRY_COMPARE_WITH_TIMEOUT(CountLines(log, "at+port3=1"), 1, kWait);
    // A poll of B begun after that, answered by A only after whatever B sent before it: a
    // second click, which B would have sent before that poll, would be in the board's log.
    const qsizetype clickedAt = polls.size();
    QTRY_VERIFY_WITH_TIMEOUT(polls.size() > clickedAt, kWait);
    QCOMPARE(f.PollFailureCount().Count(), 0u);
    QCOMPARE(CountLines(log, "at+port3=1"), 1);
    QCOMPARE(CountLines(log, "at+port3=0"), 0);
    QVERIFY(!out3->ParentColor());
    QVERIFY(!Busy());

    // A's board falls silent: each poll of B runs out after 3 s, and that is a failed poll, no
    // more. From the fourth in a row the receive indicator is cleared.
    const int boxesBefore = int(boxes.Records().size());
    QCOMPARE(::kill(pid_t(sim.Pid()), SIGSTOP), 0);
    QTRY_COMPARE_WITH_TIMEOUT(f.PollFailureCount().Count(), 3u, kWait * 2);
    QTRY_COMPARE_WITH_TIMEOUT(f.PlServer->Caption(), QString(), kWait);
    QCOMPARE(f.LbRemoteState->toolTip(),
        QStringLiteral("Agent alice@localhost nie odpowiada (albo jego płytka); wartości są "
                       "ostatnimi odebranymi."));
    QVERIFY2(int(boxes.Records().size()) == boxesBefore, qPrintable(boxes.Texts().join(u'|')));
    QVERIFY(f.XMPPMode->isChecked());
    QVERIFY(f.MnDisconnect->isEnabled());
    QCOMPARE(f.PlXMPP->Caption(), QStringLiteral("Połączony"));
    QCOMPARE(f.PlRemoteJID->Caption(), agent);
    QTRY_VERIFY_WITH_TIMEOUT(f.Timer1->isActive(), kWait);

    // It answers again: B shows A's frames.
    QCOMPARE(::kill(pid_t(sim.Pid()), SIGCONT), 0);
    QTRY_COMPARE_WITH_TIMEOUT(f.PollFailureCount().Count(), 0u, kWait);
    QTRY_COMPARE_WITH_TIMEOUT(f.PlServer->Caption(), QStringLiteral("Odbiór danych..."), kWait);
    QCOMPARE(f.LbRemoteState->toolTip(), QString());
    QVERIFY(!in0->ParentColor());
    QVERIFY(!out3->ParentColor());

    // A stops serving: its server resource goes unavailable, and B says so in words, keeps the
    // agent (greyed) and stops asking it.
    emit a.form->PlServer->Click();
    QTRY_COMPARE_WITH_TIMEOUT(a.form->PlServer->Caption(), QStringLiteral("Włącz serwer"), kWait);
    QTRY_COMPARE_WITH_TIMEOUT(f.LbRemoteState->toolTip(),
        QStringLiteral("Agent alice@localhost przestał udostępniać płytkę; odpytywanie wznowi się "
                       "samo, gdy znów ją udostępni."),
        kWait);
    QVERIFY(f.LbRemoteState->isVisible());
    QCOMPARE(f.PlRemoteJID->Caption(), agent);
    QCOMPARE(f.PlRemoteJID->Color(), clBtnFace);
    QCOMPARE(f.PlServer->Caption(), QStringLiteral("Agent niedostępny"));
    QVERIFY(!f.Timer1->isActive());
    QVERIFY(b.dashboard.Stale());
    QVERIFY2(int(boxes.Records().size()) == boxesBefore, qPrintable(boxes.Texts().join(u'|')));

    // A serves again, under the same resource: B chooses it again by itself and polls it.
    emit a.form->PlServer->Click();
    QTRY_COMPARE_WITH_TIMEOUT(a.form->PlServer->Caption(), QStringLiteral("Wyłącz serwer"), kWait);
    QCOMPARE(a.client.Jid, agent);
    QTRY_COMPARE_WITH_TIMEOUT(f.LbRemoteState->toolTip(),
        QStringLiteral("Agent alice@localhost znów udostępnia płytkę."), kWait);
    QCOMPARE(f.PlRemoteJID->Color(), clWhite);
    QTRY_COMPARE_WITH_TIMEOUT(f.PlServer->Caption(), QStringLiteral("Odbiór danych..."), kWait);
    QTRY_VERIFY_WITH_TIMEOUT(!b.dashboard.Stale(), kWait);
    QVERIFY2(int(boxes.Records().size()) == boxesBefore, qPrintable(boxes.Texts().join(u'|')));

    // "Rozłącz" still ends client mode.
    f.MnDisconnect->trigger();
    QTRY_VERIFY_WITH_TIMEOUT(!f.XMPPMode->isChecked(), kWait);
    QCOMPARE(f.PlXMPP->Caption(), QStringLiteral("Rozłączony"));
    QVERIFY(!f.Timer1->isActive());
    a.form->close();
    b.form->close();
}

QTEST_MAIN(TestRemoteJourney)
#include "tst_remote_journey.moc"
