// SPDX-License-Identifier: GPL-3.0-or-later
// The client says what happens, against kivotec-serve on a real Prosody: a "view" contact's
// output click is refused by the agent, which the status bar says every time and a box once,
// and the output does not look switched; the agent stops serving and the status bar says so, a
// click meanwhile sends nothing; it comes back and is polled again by itself. The serial port's
// status, of no use to a client, is not shown while it is one.
#include "platform/widgets/message_box.h"
#include "platform/widgets/tpanel.h"
#include "tests/support/app_fixture.h"
#include "tests/support/serial_fixture.h"
#include "tests/support/serve_fixture.h"
#include "tests/support/xmpp_fixture.h"

#include <QComboBox>
#include <QLabel>
#include <QTest>
#include <csignal>
#include <memory>

using namespace xmpptest;

class TestAgentWords : public QObject
{
    Q_OBJECT
private slots:
    void refusalAndAbsence();
};

void TestAgentWords::refusalAndAbsence()
{
    Server server;
    QVERIFY2(server.StartKind(QStringLiteral("prosody"), QStringLiteral("tls")),
        qPrintable(server.error));
    QVERIFY(Subscribe(server, QStringLiteral("bob"), QStringLiteral("alice")));
    ServeHome served;
    QVERIFY(MakeDemoFolder(served.home.path(), served.File(QStringLiteral("board"))));
    QString error;
    QVERIFY2(served.Start(server, "bob@localhost=view\r\n", { QStringLiteral("--frozen") }, error),
        qPrintable(error));
    const QString agent
        = served.serve.log.section(QStringLiteral("zalogowano jako "), 1).section(u'\n', 0, 0);

    WorkFolder dir;
    WriteFile(QStringLiteral("Konfiguracja.ini"),
        "[XMPP]\r\nusername=bob\r\nserver=localhost\r\nport=" + QByteArray::number(server.port)
            + "\r\ntrusted_cert=" + server.fingerprint.toLatin1() + "\r\n");
    MessageBoxRecorder boxes;
    App b;
    TForm1& f = *b.form;
    f.show();
    QVERIFY(QTest::qWaitForWindowExposed(&f));
    QVERIFY(f.PlSerial->isVisible());
    QVERIFY(!f.LbRemoteState->isVisible());
    b.client.Password = QStringLiteral("bob-secret");
    ChooseWhenListed(b, agent);
    f.XMPPMode->trigger();
    // Nothing about a port the client does not use.
    QVERIFY(!f.PlSerial->isVisible());
    QVERIFY(!f.LbCon->isVisible());
    QVERIFY(!f.CbSelChan->isVisible());
    QVERIFY(f.LbRemoteState->isVisible());
    // The demo dashboard, fetched from the agent; its output 2 is "Pompa".
    TPanel* pump = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT(
        (pump = f.findChild<TPanel*>(QStringLiteral("page0_Gbx1_OUT2"))), kWait * 2);
    QTRY_COMPARE_WITH_TIMEOUT(f.PlServer->Caption(), QStringLiteral("Odbiór danych..."), kWait);
    QVERIFY(pump->ParentColor());
    served.commands.NewCommands();

    // Refused: the agent's words in the status bar, a box the first time only.
    const QString refusal
        = QStringLiteral("Odmowa: to konto może tylko odczytywać stan i dzienniki "
                         "płytki.");
    QTest::mouseClick(pump, Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(
        f.LbRemoteState->toolTip(), QStringLiteral("at+port2=1: ") + refusal, kWait);
    QCOMPARE(boxes.Texts(),
        QStringList { QStringLiteral("Agent alice@localhost nie wykonał polecenia at+port2=1:\n\n")
            + refusal });
    QCOMPARE(boxes.Records().first().caption, QStringLiteral("Odmowa agenta"));
    QVERIFY(pump->ParentColor());
    const QString shown = f.LbRemoteState->text();
    // Once two polls have been answered after it, the second click has been carried out.
    served.commands.NewCommands();
    f.LbRemoteState->setToolTip(QString());
    QTest::mouseClick(pump, Qt::LeftButton);
    QStringList polls;
    QTRY_VERIFY_WITH_TIMEOUT(
        (polls += served.commands.NewCommands()).count(QStringLiteral("at+state?")) >= 2, kWait);
    QCOMPARE(f.LbRemoteState->toolTip(), QStringLiteral("at+port2=1: ") + refusal);
    QCOMPARE(boxes.Records().size(), 1);
    QVERIFY(!b.dashboard.Stale());
    QVERIFY(pump->ParentColor());
    // The board never heard of the clicks; the agent refused both.
    QVERIFY2(!polls.join(u'|').contains(QStringLiteral("at+port")), qPrintable(polls.join(u'|')));
    QCOMPARE(served.AuditLines().filter(QStringLiteral("refused at+port2=1")).size(), 2);
    // Short enough to be shown whole in the status bar's two lines.
    QCOMPARE(shown, f.LbRemoteState->toolTip());

    // The agent stops serving: said in words, and a click meanwhile goes nowhere.
    served.serve.Signal(SIGTERM);
    QTRY_COMPARE_WITH_TIMEOUT(f.LbRemoteState->toolTip(),
        QStringLiteral("Agent alice@localhost przestał udostępniać płytkę; odpytywanie wznowi się "
                       "samo, gdy znów ją udostępni."),
        kWait);
    QTRY_COMPARE_WITH_TIMEOUT(served.serve.process.state(), QProcess::NotRunning, kWait);
    QVERIFY(!f.Timer1->isActive());
    QCOMPARE(f.PlRemoteJID->Caption(), agent);
    QTest::mouseClick(pump, Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(f.LbRemoteState->toolTip(),
        QStringLiteral("Agent alice@localhost jest niedostępny; polecenia at+port2=1 nie "
                       "wysłano."),
        kWait);
    QCOMPARE(boxes.Records().size(), 1);

    // Back: chosen again by itself, polled, its frame shown.
    Serve again;
    again.Start(served.home.path());
    QVERIFY2(
        again.WaitForLog(QStringLiteral("info: zalogowano jako ") + agent), qPrintable(again.log));
    QTRY_COMPARE_WITH_TIMEOUT(f.LbRemoteState->toolTip(),
        QStringLiteral("Agent alice@localhost znów udostępnia płytkę."), kWait);
    QTRY_COMPARE_WITH_TIMEOUT(f.PlServer->Caption(), QStringLiteral("Odbiór danych..."), kWait);
    QCOMPARE(boxes.Records().size(), 1);

    // The end of client mode gives the serial status its place back.
    f.MnDisconnect->trigger();
    QTRY_VERIFY_WITH_TIMEOUT(!f.XMPPMode->isChecked(), kWait);
    QVERIFY(f.PlSerial->isVisible());
    QVERIFY(!f.LbRemoteState->isVisible());
    again.Signal(SIGTERM);
    again.process.waitForFinished(kWait);
}

QTEST_MAIN(TestAgentWords)
#include "tst_agent_words.moc"
