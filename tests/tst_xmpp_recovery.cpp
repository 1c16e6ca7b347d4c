// SPDX-License-Identifier: GPL-3.0-or-later
// The main window over days of serving, against real servers: a client finds an agent that was
// online before it logged in (kivotec-serve, or a window that already serves a client), comes
// back by itself after the server went away and polls the same agent again (or says it is not
// there), and a serving window neither stops at a question nobody answers when the server's
// certificate changes nor misses a link that died without a word.
#include "platform/client_socket.h"
#include "platform/com_port.h"
#include "platform/widgets/message_box.h"
#include "platform/widgets/tpanel.h"
#include "tests/support/app_fixture.h"
#include "tests/support/serial_fixture.h"
#include "tests/support/serve_fixture.h"
#include "tests/support/xmpp_fixture.h"
#include "tools/tcp_relay.h"

#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QSignalSpy>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <memory>

using namespace xmpptest;

namespace {

const QString kScript = QStringLiteral(KIVOTEC_SOURCE_DIR "/scripts/xmpp-server.sh");

QByteArray Account(const QString& user, const Server& server)
{
    return "[XMPP]\r\nusername=" + user.toLatin1()
        + "\r\nserver=localhost\r\nport=" + QByteArray::number(server.port)
        + "\r\ntrusted_cert=" + server.fingerprint.toLatin1() + "\r\n";
}

// One page with the board's inputs (byte 0 of its frame) for the agent's set.
void WriteInputsPage(const QString& set)
{
    const QByteArray s = set.toUtf8();
    WriteFile(QStringLiteral("Cards.ini"),
        "[" + s + "]\r\nCNT=1\r\n[" + s + "/page0]\r\nGbxCnt=1\r\nGbxAddr0=0\r\nGbxType0=0\r\n");
    WriteFile(QStringLiteral("Panels.ini"), "[" + s + "/page0_Gbx0]\r\nCNT=8\r\n");
}

// kivotec-serve as alice with a frozen board, bob allowed to drive it; its full JID once it has
// logged in.
struct ServedBoard
{
    QTemporaryDir home;
    BoardSimProcess sim;
    std::unique_ptr<Serve> serve;
    QString jid;

    bool Start(const Server& server)
    {
        const QString link = home.filePath(QStringLiteral("board"));
        if (!sim.Start({ QStringLiteral("--frozen"), QStringLiteral("--link"), link }))
            return false;
        QFile port(home.filePath(QStringLiteral("configport.ini")));
        if (!port.open(QIODevice::WriteOnly)
            || port.write("[Serial]\r\nPort=" + link.toLocal8Bit() + "\r\n") < 0)
            return false;
        port.close();
        QFile config(home.filePath(QStringLiteral("Konfiguracja.ini")));
        if (!config.open(QIODevice::WriteOnly)
            || config.write(
                   ServeAccount(server, QStringLiteral("alice"), "bob@localhost=control\r\n"))
                < 0)
            return false;
        config.close();
        return Run();
    }
    // Started (again) on the same folder.
    bool Run()
    {
        serve = std::make_unique<Serve>();
        serve->Start(home.path());
        const QString mark = QStringLiteral("info: zalogowano jako ");
        if (!serve->WaitForLog(mark))
            return false;
        jid = serve->log.mid(serve->log.indexOf(mark) + mark.size()).section(u'\n', 0, 0);
        return true;
    }
};

// bob's window in client mode, the agent chosen in the roster window as soon as it is listed.
void StartClient(App& b, const QString& agent)
{
    b.client.Password = QStringLiteral("bob-secret");
    ChooseWhenListed(b, agent);
    b.form->XMPPMode->trigger();
}

// A server of its own (Prosody or ejabberd) on which alice has approved bob, and alice's board
// served by kivotec-serve; the working folder is bob's, with the agent's page of inputs.
struct AgentServed
{
    Server server;
    ServedBoard agent;
    WorkFolder dir;
    QString error;

    bool Start(const QString& kind)
    {
        if (!server.StartKind(kind, QStringLiteral("tls"))) {
            error = server.error;
            return false;
        }
        if (!Subscribe(server, QStringLiteral("bob"), QStringLiteral("alice"))) {
            error = QStringLiteral("alice did not approve bob");
            return false;
        }
        if (!agent.Start(server)) {
            error = agent.serve ? agent.serve->log : agent.sim.Error();
            return false;
        }
        WriteFile(QStringLiteral("Konfiguracja.ini"), Account(QStringLiteral("bob"), server));
        WriteInputsPage(agent.jid);
        return true;
    }
};

// The working folder's settings for alice's PC with a frozen board of its own, account being its
// Konfiguracja.ini; written before the window reads them.
bool WriteServingPC(BoardSimProcess& sim, const QByteArray& account)
{
    if (!sim.Start({ QStringLiteral("--frozen") }))
        return false;
    WriteFile(
        QStringLiteral("configport.ini"), "[Serial]\r\nPort=" + sim.Path().toLocal8Bit() + "\r\n");
    WriteFile(QStringLiteral("Konfiguracja.ini"), account);
    return true;
}

// The window opens the port and serves; true once it does.
bool StartServing(App& a)
{
    a.client.Password = QStringLiteral("alice-secret");
    a.form->SerialMode->trigger();
    emit a.form->PlServer->Click();
    return QTest::qWaitFor(
        [&a] { return a.form->PlServer->Caption() == QStringLiteral("Wyłącz serwer"); }, kWait);
}

TPanel* Input(App& app, int n)
{
    return app.form->findChild<TPanel*>(QStringLiteral("page0_Gbx0_IN%1").arg(n));
}

}

class TestXmppRecovery : public QObject
{
    Q_OBJECT
private slots:
    void agentOnlineFirstIsListed_data();
    void agentOnlineFirstIsListed();
    void clientLogsInAgainWhileWindowServes();
    void clientComesBackAndPollsAgain();
    void newCertificateAsksNobodyWhileServing();
    void servingWindowNoticesDeadLink();
};

void TestXmppRecovery::agentOnlineFirstIsListed_data()
{
    QTest::addColumn<QString>("kind");
    for (const QString& kind : ServerKinds())
        QTest::newRow(qPrintable(kind)) << kind;
}

// kivotec-serve announces itself once, at its login. A client that logs in after it gets that
// presence in answer to its own, and must not lose it to the roster that follows.
void TestXmppRecovery::agentOnlineFirstIsListed()
{
    QFETCH(QString, kind);
    AgentServed served;
    QVERIFY2(served.Start(kind), qPrintable(served.error));
    const QString agent = served.agent.jid;
    MessageBoxRecorder boxes;
    App b;
    QStringList row;
    ChooseWhenListed(b, agent, &row);
    b.client.Password = QStringLiteral("bob-secret");
    b.form->XMPPMode->trigger();
    QTRY_COMPARE_WITH_TIMEOUT(b.form->PlRemoteJID->Caption(), agent, kWait);
    QCOMPARE(row,
        QStringList(
            { QStringLiteral("alice@localhost"), QStringLiteral("Own"), agent.section(u'/', 1) }));
    // Polled: the frozen board's first input is on.
    QVERIFY(Input(b, 0));
    QTRY_VERIFY_WITH_TIMEOUT(!Input(b, 0)->ParentColor(), kWait);
    QVERIFY(Input(b, 1)->ParentColor());
    QVERIFY2(boxes.Records().isEmpty(), qPrintable(boxes.Texts().join(u'|')));
    b.form->close();
}

// A window that serves a client announces itself no more; a second client logging in then
// finds it all the same, and drives it beside the first.
void TestXmppRecovery::clientLogsInAgainWhileWindowServes()
{
    Server server;
    QVERIFY2(server.Start(kScript, QStringLiteral("tls")), qPrintable(server.error));
    QVERIFY(Subscribe(server, QStringLiteral("bob"), QStringLiteral("alice")));
    WorkFolder dir;
    BoardSimProcess sim;
    QVERIFY2(
        WriteServingPC(sim, Account(QStringLiteral("alice"), server)), qPrintable(sim.Error()));
    MessageBoxRecorder boxes;
    App a;
    QVERIFY(StartServing(a));
    const QString agent = a.client.Jid;

    WriteFile(QStringLiteral("Konfiguracja.ini"), Account(QStringLiteral("bob"), server));
    WriteInputsPage(agent);
    App first;
    StartClient(first, agent);
    QTRY_VERIFY_WITH_TIMEOUT(Input(first, 0) && !Input(first, 0)->ParentColor(), kWait);
    // Serving the first client: the server's presence goes out no more.
    QTRY_COMPARE_WITH_TIMEOUT(a.form->PlRemoteJID->Caption(), first.client.Jid, kWait);

    App second;
    StartClient(second, agent);
    QTRY_COMPARE_WITH_TIMEOUT(second.form->PlRemoteJID->Caption(), agent, kWait);
    QVERIFY(second.client.Jid != first.client.Jid);
    QTRY_VERIFY_WITH_TIMEOUT(Input(second, 0) && !Input(second, 0)->ParentColor(), kWait);
    QVERIFY2(boxes.Records().isEmpty(), qPrintable(boxes.Texts().join(u'|')));
    for (App* app : { &second, &first, &a })
        app->form->close();
    server.Stop();
}

// The server goes away under a polling client and comes back with its certificate: the client
// keeps its agent and last values (grey), counts down to each attempt as the server mode does,
// logs in again and polls the agent once it is back. Gone with the agent, the client says the
// agent is not there, and polls it again once it returns.
void TestXmppRecovery::clientComesBackAndPollsAgain()
{
    AgentServed served;
    QVERIFY2(served.Start(QStringLiteral("prosody")), qPrintable(served.error));
    Server& server = served.server;
    ServedBoard& agent = served.agent;
    MessageBoxRecorder boxes;
    App b;
    TForm1& f = *b.form;
    StartClient(b, agent.jid);
    QTRY_VERIFY_WITH_TIMEOUT(Input(b, 0) && !Input(b, 0)->ParentColor(), kWait);
    QSignalSpy attempts(f.XMPPSession, &XmppSession::Attempting);
    const quint16 port = server.port;

    server.Stop();
    // Lost; the last values stay, grey, and the next attempt is counted down.
    QTRY_VERIFY_WITH_TIMEOUT(
        f.PlServer->Caption().startsWith(QStringLiteral("Łączenie za ")), kWait);
    QVERIFY2(
        f.PlServer->toolTip().startsWith(QStringLiteral("Połączenie z serwerem XMPP utracone (")),
        qPrintable(f.PlServer->toolTip()));
    QCOMPARE(f.PlXMPP->Caption(), QStringLiteral("Błąd"));
    QVERIFY(b.dashboard.Stale());
    QVERIFY(!f.Timer1->isActive());
    QVERIFY(f.XMPPMode->isChecked());
    QVERIFY(f.MnDisconnect->isEnabled());
    QCOMPARE(f.PlRemoteJID->Caption(), agent.jid);
    QVERIFY(!Input(b, 0)->ParentColor());
    QTRY_VERIFY_WITH_TIMEOUT(!attempts.isEmpty(), kWait);
    QVERIFY2(server.StartAgain(port), qPrintable(server.error));
    // Back with the same certificate: nothing to ask.
    QTRY_COMPARE_WITH_TIMEOUT(f.PlXMPP->Caption(), QStringLiteral("Połączony"), 3 * kWait);
    QTRY_VERIFY_WITH_TIMEOUT(!b.dashboard.Stale(), 3 * kWait);
    QCOMPARE(f.PlRemoteJID->Caption(), agent.jid);
    QVERIFY(f.Timer1->isActive());
    QVERIFY2(boxes.Records().isEmpty(), qPrintable(boxes.Texts().join(u'|')));

    // The server and the agent go; the server comes back alone.
    server.Stop();
    QTRY_VERIFY_WITH_TIMEOUT(b.dashboard.Stale(), kWait);
    agent.serve->process.kill();
    agent.serve->process.waitForFinished(kWait);
    QVERIFY2(server.StartAgain(port), qPrintable(server.error));
    QTRY_COMPARE_WITH_TIMEOUT(
        f.PlServer->Caption(), QStringLiteral("Agent niedostępny"), 3 * kWait);
    QCOMPARE(f.PlXMPP->Caption(), QStringLiteral("Połączony"));
    QVERIFY(!f.Timer1->isActive());
    QVERIFY(b.dashboard.Stale());
    QCOMPARE(f.PlRemoteJID->Caption(), agent.jid);
    QVERIFY(f.PlServer->toolTip().contains(agent.jid));
    QCOMPARE(f.LbRemoteState->toolTip(),
        QStringLiteral("Agent alice@localhost jest niedostępny; odpytywanie wznowi się samo, gdy "
                       "się pojawi."));

    QVERIFY2(agent.Run(), qPrintable(agent.serve->log));
    QTRY_VERIFY_WITH_TIMEOUT(!b.dashboard.Stale(), kWait);
    QVERIFY(f.Timer1->isActive());
    QCOMPARE(f.PlServer->Caption(), QStringLiteral("Odbiór danych..."));
    QCOMPARE(f.LbRemoteState->toolTip(),
        QStringLiteral("Agent alice@localhost znów udostępnia płytkę."));
    QVERIFY2(boxes.Records().isEmpty(), qPrintable(boxes.Texts().join(u'|')));

    f.MnDisconnect->trigger();
    QTRY_VERIFY_WITH_TIMEOUT(!f.XMPPMode->isChecked(), kWait);
    QVERIFY(!f.XMPPSession->Active());
}

// While it serves nobody may be at the PC: a certificate that changes is shown in the status bar
// with both fingerprints, and the window goes on trying; the question opens on a click there.
void TestXmppRecovery::newCertificateAsksNobodyWhileServing()
{
    Server server;
    QVERIFY2(server.Start(kScript, QStringLiteral("tls")), qPrintable(server.error));
    const QString old = server.fingerprint;
    WorkFolder dir;
    BoardSimProcess sim;
    QVERIFY2(
        WriteServingPC(sim, Account(QStringLiteral("alice"), server)), qPrintable(sim.Error()));
    MessageBoxRecorder boxes;
    App a;
    TForm1& f = *a.form;
    QVERIFY(StartServing(a));

    const quint16 port = server.port;
    server.Stop();
    QVERIFY2(server.StartAgain(port, true), qPrintable(server.error));
    QVERIFY(server.fingerprint != old);
    QTRY_VERIFY_WITH_TIMEOUT(
        f.PlServer->Caption().startsWith(QStringLiteral("Nowy certyfikat (")), 3 * kWait);
    const QString hint = f.PlServer->toolTip();
    QVERIFY2(hint.contains(QStringLiteral("Zaufany odcisk SHA-256: ") + old), qPrintable(hint));
    QVERIFY2(hint.contains(QStringLiteral("Przedstawiony odcisk SHA-256: ") + server.fingerprint),
        qPrintable(hint));
    // Polled locally meanwhile, and tried again without a word to anyone.
    QVERIFY(f.Timer1->isActive());
    QSignalSpy attempts(f.XMPPSession, &XmppSession::Attempting);
    QTRY_VERIFY_WITH_TIMEOUT(attempts.size() >= 1, 3 * kWait);
    QTRY_VERIFY_WITH_TIMEOUT(f.XMPPSession->Waiting(), 3 * kWait);
    QVERIFY(f.PlServer->Caption().startsWith(QStringLiteral("Nowy certyfikat (")));
    QCOMPARE(boxes.Records().size(), 0);

    boxes.Answer(MbAnswer::Yes);
    emit f.PlServer->Click();
    QCOMPARE(boxes.Records().size(), 1);
    const MessageBoxRecord question = boxes.Records().first();
    QCOMPARE(question.caption, QStringLiteral("Potwierdź"));
    QVERIFY2(question.text.contains(server.fingerprint), qPrintable(question.text));
    QVERIFY2(question.text.contains(QStringLiteral("Dotąd zaufany odcisk SHA-256:\n") + old),
        qPrintable(question.text));
    QTRY_COMPARE_WITH_TIMEOUT(f.PlServer->Caption(), QStringLiteral("Wyłącz serwer"), kWait);
    QCOMPARE(f.PlXMPP->Caption(), QStringLiteral("Połączony"));
    QCOMPARE(f.PlServer->toolTip(), QString());
    QVERIFY(ReadFile(QStringLiteral("Konfiguracja.ini"))
                .contains("trusted_cert=" + server.fingerprint.toLatin1()));
    QCOMPARE(boxes.Records().size(), 1);
    f.close();
    server.Stop();
}

// Logged in through a relay that then passes nothing on: the unanswered ping gives the
// connection up, the board is polled locally, the attempts that meet the dead path are given up
// at the login deadline, and once it carries again the window serves again by itself.
void TestXmppRecovery::servingWindowNoticesDeadLink()
{
    Server server;
    QVERIFY2(server.Start(kScript, QStringLiteral("notls")), qPrintable(server.error));
    TcpRelay relay(server.port);
    WorkFolder dir;
    BoardSimProcess sim;
    QVERIFY2(WriteServingPC(sim,
                 "[XMPP]\r\nusername=alice\r\nserver=localhost\r\nrequire_tls=0\r\nport="
                     + QByteArray::number(relay.Port()) + "\r\n"),
        qPrintable(sim.Error()));
    MessageBoxRecorder boxes;
    App a;
    TForm1& f = *a.form;
    f.XMPPSession->LoginDeadlineMs = 3000;
    f.XMPPSession->KeepaliveIdleMs = 1000;
    f.XMPPSession->KeepaliveAnswerMs = 1000;
    QSignalSpy lost(f.XMPPSession, &XmppSession::ConnectionLost);
    QVERIFY(StartServing(a));

    relay.Stall();
    QTRY_VERIFY_WITH_TIMEOUT(lost.size() == 1, kWait);
    QCOMPARE(lost.first().at(2).toString(),
        QStringLiteral("serwer nie odpowiedział na ping w ciągu 1 s"));
    QTRY_VERIFY_WITH_TIMEOUT(
        f.PlServer->Caption().startsWith(QStringLiteral("Łączenie za ")), kWait);
    QCOMPARE(f.PlXMPP->Caption(), QStringLiteral("Błąd"));
    QVERIFY(f.Timer1->isActive());
    QVERIFY(!f.Timer2->isActive());
    QTRY_VERIFY_WITH_TIMEOUT(lost.size() == 2, kWait);
    QCOMPARE(lost.last().at(2).toString(),
        QStringLiteral("serwer nie odpowiedział w wyznaczonym czasie (3 s)"));

    relay.Resume();
    QTRY_COMPARE_WITH_TIMEOUT(f.PlServer->Caption(), QStringLiteral("Wyłącz serwer"), 3 * kWait);
    QCOMPARE(f.PlXMPP->Caption(), QStringLiteral("Połączony"));
    QVERIFY(f.Timer2->isActive());
    QVERIFY2(boxes.Records().isEmpty(), qPrintable(boxes.Texts().join(u'|')));
    f.close();
    server.Stop();
}

QTEST_MAIN(TestXmppRecovery)
#include "tst_xmpp_recovery.moc"
