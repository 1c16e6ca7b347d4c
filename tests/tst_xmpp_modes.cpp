// SPDX-License-Identifier: GPL-3.0-or-later
// The main window on XMPP against a real Prosody: serving its serial board ("Włącz serwer", a
// contact's subscription approved, its commands relayed to the simulated board and answered),
// driving a remote board through its agent in client mode, and charting a board another PC serves.
#include "charts/chart_command.h"
#include "dashboard/chart_press.h"
#include "device/checksum.h"
#include "platform/base64.h"
#include "platform/client_socket.h"
#include "platform/com_port.h"
#include "platform/widgets/message_box.h"
#include "platform/widgets/tpanel.h"
#include "tests/support/app_fixture.h"
#include "tests/support/chart_fixture.h"
#include "tests/support/dialog_answer.h"
#include "tests/support/serial_fixture.h"
#include "tests/support/serve_fixture.h"
#include "tests/support/work_folder.h"
#include "tests/support/xmpp_fixture.h"

#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QMenu>
#include <QProcess>
#include <QPushButton>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <csignal>
#include <optional>

using namespace xmpptest;

class TestXmppModes : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void servesBoardToApprovedContact();
    void clientPollsRemoteBoard();
    void silentAgentLooksStale();
    void certificateQuestion_data();
    void certificateQuestion();
    void serverAsksForPasswordAndTrust();
    void scriptPrintsWhatToType();
    void clientChartsServedBoard();
    void questionDoesNotHoldUpServing();
    void serverLogsInAgainAfterServerRestart();
    void servesThroughUnplug();

private:
    // Alice's account on m_server with its certificate trusted.
    void WriteAccount() const;
    // The board's port, and the account.
    void WriteServingSettings(const QString& port) const;
    // The account, and one page of the remote board's inputs (byte 0 of its frame).
    void WriteClientSettings(const QString& board) const;

    Server m_server;
};

void TestXmppModes::initTestCase()
{
    QVERIFY2(m_server.Start(QStringLiteral(KIVOTEC_SOURCE_DIR "/scripts/xmpp-server.sh"),
                 QStringLiteral("tls")),
        qPrintable(m_server.error));
}

void TestXmppModes::cleanupTestCase() { m_server.Stop(); }

void TestXmppModes::WriteAccount() const
{
    WriteFile(QStringLiteral("Konfiguracja.ini"),
        "[XMPP]\r\nusername=alice\r\nserver=localhost\r\nport=" + QByteArray::number(m_server.port)
            + "\r\ntrusted_cert=" + m_server.fingerprint.toLatin1() + "\r\n");
}

void TestXmppModes::WriteServingSettings(const QString& port) const
{
    WriteFile(QStringLiteral("configport.ini"), "[Serial]\r\nPort=" + port.toLocal8Bit() + "\r\n");
    WriteAccount();
}

void TestXmppModes::WriteClientSettings(const QString& board) const
{
    WriteAccount();
    WriteFile(QStringLiteral("Cards.ini"),
        "[" + board.toLatin1() + "]\r\nCNT=1\r\n[" + board.toLatin1()
            + "/page0]\r\nGbxCnt=1\r\nGbxAddr0=0\r\nGbxType0=0\r\n");
    WriteFile(QStringLiteral("Panels.ini"), "[" + board.toLatin1() + "/page0_Gbx0]\r\nCNT=8\r\n");
}

void TestXmppModes::servesBoardToApprovedContact()
{
    WorkFolder dir;
    BoardSimProcess sim;
    // What reached the board since the last look, one command a line.
    BoardCommandLog commands(dir.Path());
    QVERIFY2(sim.Start(QStringList { QStringLiteral("--frozen") } + commands.Args()),
        qPrintable(sim.Error()));
    WriteServingSettings(sim.Path());
    // The board's outputs (byte 1 of its frame) on the one page.
    const QByteArray set = sim.Path().toLocal8Bit() + "/C000";
    WriteFile(QStringLiteral("Cards.ini"),
        "[" + set + "]\r\nCNT=1\r\n[" + set
            + "/page0]\r\nGbxCnt=1\r\nGbxAddr0=1\r\nGbxType0=1\r\n");
    WriteFile(QStringLiteral("Panels.ini"), "[" + set + "/page0_Gbx0]\r\nCNT=8\r\n");
    MessageBoxRecorder boxes;
    // The contact's subscription request is approved.
    boxes.Answer(MbAnswer::Yes);
    App app;
    TForm1& f = *app.form;
    app.client.Password = QStringLiteral("alice-secret");

    f.SerialMode->trigger();
    QVERIFY(f.Serial->Connected());
    QCOMPARE(f.PlServer->Caption(), QStringLiteral("Włącz serwer"));
    emit f.PlServer->Click();
    QTRY_COMPARE_WITH_TIMEOUT(f.PlXMPP->Caption(), QStringLiteral("Połączony"), kWait);
    QCOMPARE(f.PlServer->Caption(), QStringLiteral("Wyłącz serwer"));
    // The board is still polled here while nobody asks (tst_serving_poll).
    QVERIFY(f.Timer1->isActive());
    QVERIFY(f.Timer2->isActive());
    // The dashboard stays for the operator.
    QCOMPARE(f.PageControl2->count(), 1);
    auto* out3 = f.findChild<TPanel*>(QStringLiteral("page0_Gbx0_OUT3"));
    QVERIFY(out3);
    QVERIFY(out3->ParentColor());
    // Four parts, the port by its short name: Serwer/<PC>/<pts number>/C000.
    const QStringList parts = app.client.Resource.split(QLatin1Char('/'));
    QCOMPARE(parts.size(), 4);
    QCOMPARE(parts[0], QStringLiteral("Serwer"));
    QCOMPARE(parts[2], sim.Path().section(QLatin1Char('/'), -1));
    QCOMPARE(parts[3], QStringLiteral("C000"));
    const QString server = app.client.Jid;
    QVERIFY2(server.startsWith(QStringLiteral("alice@localhost/Serwer/")), qPrintable(server));
    // With the poll stopped only relayed commands reach the board from here on; a relay does
    // not start it again.
    f.Timer1->stop();
    commands.NewCommands();

    Session bob(m_server.port, QStringLiteral("bob"), QStringLiteral("Klient/test"));
    bob.OnEvent = [&bob](const QString& name, const TPL& e) {
        if (name == QStringLiteral("presence") && e.type == QStringLiteral("subscribe"))
            bob.xmpp.SendPresenceTo(QStringLiteral("subscribed"), e.from, QString());
    };
    QVERIFY(bob.LogIn(m_server.fingerprint));
    // Not approved yet: a command gets no answer and never reaches the board. The server takes
    // stanzas in order, so the first answer below comes after this one was dropped.
    QVERIFY(!app.client.InRoster(QStringLiteral("bob@localhost")));
    bob.xmpp.SendMessageTo(server, QString(), QStringLiteral("at+port3=1"), QStringLiteral("chat"));
    bob.xmpp.SendPresenceTo(
        QStringLiteral("subscribe"), QStringLiteral("alice@localhost"), QStringLiteral("hi"));
    QTRY_VERIFY_WITH_TIMEOUT(app.client.InRoster(QStringLiteral("bob@localhost")), kWait);
    QCOMPARE(boxes.Records().size(), 1);
    QCOMPARE(boxes.Records().first().text,
        QStringLiteral("Prośba o zezwolenie na subskrybcję\nstatusu obecności od: bob@localhost"
                       "\n\nhi"));
    QCOMPARE(boxes.Records().first().caption, QStringLiteral("Potwierdź"));

    // A word in front of the command is allowed; the answer is the board's frame in base64.
    bob.xmpp.SendMessageTo(
        server, QString(), QStringLiteral("proszę at+state?"), QStringLiteral("chat"));
    QTRY_VERIFY_WITH_TIMEOUT(bob.Count(QStringLiteral("message")) >= 1, kWait);
    QCOMPARE(bob.Count(QStringLiteral("message")), 1);
    QCOMPARE(commands.NewCommands(), QStringList { QStringLiteral("at+state?") });
    const QByteArray frame = Base64Decode(bob.All(QStringLiteral("message")).last().body);
    QVERIFY(frame.size() >= 3);
    const int n = uint8_t(frame[0]);
    QCOMPARE(frame.size(), n + 2);
    QCOMPARE(uint8_t(frame[n + 1]),
        XorChecksum(reinterpret_cast<const uint8_t*>(frame.constData()) + 1, n));
    // The frozen board's first gauge: 21.5 rising, bytes 2 and 3 of its data.
    QCOMPARE(uint8_t(frame[3]), uint8_t(215));
    QCOMPARE(f.PlRemoteJID->Caption(), bob.xmpp.Jid);

    QVERIFY2(f.PlStatus->toolTip().contains(bob.xmpp.Jid), qPrintable(f.PlStatus->toolTip()));

    // A chart command goes to the board; its log comes back without the status line.
    bob.xmpp.SendMessageTo(server, QString(), QStringLiteral("at+log1h?"), QStringLiteral("chat"));
    QTRY_VERIFY_WITH_TIMEOUT(bob.Count(QStringLiteral("message")) >= 2, kWait);
    const QString log = bob.All(QStringLiteral("message")).last().body;
    // XML reads the board's CR LF as line feeds.
    QVERIFY2(log.startsWith(QStringLiteral("LOG 12\n")), qPrintable(log));
    // The frozen board's clock stands at 12:00, its temperature at 21.5.
    QVERIFY2(log.endsWith(QStringLiteral("\n12:00 21.5\n")), qPrintable(log));
    QCOMPARE(log.count(u'\n'), 13);
    // A log command the board does not know: no log, "n/a".
    bob.xmpp.SendMessageTo(
        server, QString(), QStringLiteral("at+log12h=nic"), QStringLiteral("chat"));
    QTRY_VERIFY_WITH_TIMEOUT(bob.Count(QStringLiteral("message")) >= 3, kWait);
    QCOMPARE(bob.All(QStringLiteral("message")).last().body, QStringLiteral("n/a"));

    // The frame relayed for a switched output shows on the server's own dashboard.
    commands.NewCommands();
    bob.xmpp.SendMessageTo(server, QString(), QStringLiteral("at+port3=1"), QStringLiteral("chat"));
    QTRY_VERIFY_WITH_TIMEOUT(bob.Count(QStringLiteral("message")) >= 4, kWait);
    QVERIFY(!out3->ParentColor());
    QVERIFY(!f.Timer1->isActive());
    // Passed on as it came; a late word about the unknown log command may stand before it.
    const QStringList switched = commands.NewCommands();
    QVERIFY2(!switched.isEmpty() && switched.last() == QStringLiteral("at+port3=1"),
        qPrintable(switched.join(u'|')));

    // "at+state" without "?" goes to the board as it is (the board takes it for the beginning
    // of "at+state?" and gives up on it); a stamped delayed chat and a normal message go nowhere.
    // The answered "at+state?" behind them shows they have all been taken.
    bob.xmpp.SendMessageTo(server, QString(), QStringLiteral("at+state"), QStringLiteral("chat"));
    bob.xmpp.Send(QStringLiteral("<message type='chat' to='") + server
        + QStringLiteral("'><body>at+port1=1</body><delay xmlns='urn:xmpp:delay' "
                         "stamp='2026-01-01T00:00:00Z'/></message>"));
    bob.xmpp.SendMessageTo(
        server, QString(), QStringLiteral("at+port2=1"), QStringLiteral("normal"));
    bob.xmpp.SendMessageTo(server, QString(), QStringLiteral("at+state?"), QStringLiteral("chat"));
    QTRY_VERIFY_WITH_TIMEOUT(bob.Count(QStringLiteral("message")) >= 5, kWait);
    QCOMPARE(bob.Count(QStringLiteral("message")), 5);
    QCOMPARE(commands.NewCommands(),
        (QStringList { QStringLiteral("# dropped: at+state"), QStringLiteral("at+state?") }));

    // A minute after the last command nobody is named any more.
    const int64_t later = app.client.Now() + 61;
    app.client.Now = [later] { return later; };
    f.Timer2Timer();
    QCOMPARE(f.PlStatus->toolTip(),
        QStringLiteral("Żaden klient nie był obsłużony w ostatniej minucie."));
    QVERIFY2(boxes.Records().size() == 1, qPrintable(boxes.Texts().join(u'|')));

    // "stan" from a person: the board asked afresh, its frame in words along this dashboard (one
    // unnamed page, its box without a caption, the switches without names, port 3 on).
    commands.NewCommands();
    bob.xmpp.SendMessageTo(server, QString(), QStringLiteral("stan"), QStringLiteral("chat"));
    QTRY_VERIFY_WITH_TIMEOUT(bob.Count(QStringLiteral("message")) >= 6, kWait);
    QCOMPARE(bob.All(QStringLiteral("message")).last().body,
        QStringLiteral("Kivotec: stan płytki\nStrona 1:\n- wyjście 0: wył.; wyjście 1: wył.; "
                       "wyjście 2: wył.; wyjście 3: wł.; wyjście 4: wył.; wyjście 5: wył.; "
                       "wyjście 6: wył.; wyjście 7: wył."));
    QCOMPARE(commands.NewCommands(), QStringList { QStringLiteral("at+state?") });

    // A chart pressed on the serving PC starts its poll again afterwards, as in serial mode.
    RunChartCommand({ QStringLiteral("T"), QStringLiteral("at+log1h?") }, f, *app.frChart);
    QVERIFY(f.Timer1->isActive());

    // "Wyłącz serwer": once the server has closed the connection, local polling resumes.
    emit f.PlServer->Click();
    QTRY_COMPARE_WITH_TIMEOUT(f.PlServer->Caption(), QStringLiteral("Włącz serwer"), kWait);
    QCOMPARE(f.PlXMPP->Caption(), QStringLiteral("Rozłączony"));
    QVERIFY(f.Timer1->isActive());
    QVERIFY(!f.Timer2->isActive());
    QCOMPARE(f.PageControl2->count(), 1);
    QCOMPARE(f.PlRemoteJID->Caption(), QString());
    QCOMPARE(f.PlStatus->toolTip(), QString());
    f.close();
}

void TestXmppModes::clientPollsRemoteBoard()
{
    WorkFolder dir;
    // The agent's board: inputs 0x05 at byte 0.
    BoardAgent agent;
    QVERIFY(agent.Start(m_server.port, QStringLiteral("0500")));

    const QString board = QStringLiteral("bob@localhost/board");
    WriteClientSettings(board);
    MessageBoxRecorder boxes;
    App app;
    TForm1& f = *app.form;
    app.client.Password = QStringLiteral("alice-secret");
    // The roster window opens after the roster; this test chooses the agent by hand below.
    int rosterShown = 0;
    app.OnRosterShown([&rosterShown](TFrRoster& w) {
        ++rosterShown;
        w.reject();
    });
    f.XMPPMode->trigger();
    QVERIFY(f.XMPPMode->isChecked());
    QTRY_COMPARE_WITH_TIMEOUT(f.PlXMPP->Caption(), QStringLiteral("Połączony"), kWait);
    QVERIFY(f.PlRemoteJID->isEnabled());
    QVERIFY(app.client.Resource.startsWith(QStringLiteral("Klient/")));
    // The roster result starts polling; with no agent chosen a poll sends nothing.
    QTRY_VERIFY_WITH_TIMEOUT(f.Timer1->isActive(), kWait);
    QCOMPARE(rosterShown, 1);
    f.Timer1Timer();
    QCOMPARE(f.PollFailureCount().Count(), 1u);

    // The agent as the roster window sets it.
    f.PlRemoteJID->SetCaption(board);
    app.dashboard.Build(f.PageControl2, f.PgEditMenu, board);
    f.Timer1Timer();
    QCOMPARE(f.PollFailureCount().Count(), 0u);
    QVERIFY(f.Timer1->isActive());
    QCOMPARE(f.PlServer->Caption(), QStringLiteral("Odbiór danych..."));
    auto* in0 = f.findChild<TPanel*>(QStringLiteral("page0_Gbx0_IN0"));
    auto* in1 = f.findChild<TPanel*>(QStringLiteral("page0_Gbx0_IN1"));
    QVERIFY(in0 && in1);
    QVERIFY(!in0->ParentColor());
    QVERIFY(in1->ParentColor());
    QVERIFY2(boxes.Records().isEmpty(), qPrintable(boxes.Texts().join(u'|')));

    f.MnDisconnect->trigger();
    QTRY_VERIFY_WITH_TIMEOUT(!f.XMPPMode->isChecked(), kWait);
    QCOMPARE(f.PlXMPP->Caption(), QStringLiteral("Rozłączony"));
    QVERIFY(!f.Timer1->isActive());
    QVERIFY(f.MnConnect->menuAction()->isEnabled());
    agent.Stop();
}

void TestXmppModes::silentAgentLooksStale()
{
    WorkFolder dir;
    BoardAgent agent;
    QVERIFY(agent.Start(m_server.port, QStringLiteral("0500")));

    const QString board = QStringLiteral("bob@localhost/board");
    WriteClientSettings(board);
    MessageBoxRecorder boxes;
    App app;
    TForm1& f = *app.form;
    app.client.Password = QStringLiteral("alice-secret");
    f.XMPPMode->trigger();
    QTRY_VERIFY_WITH_TIMEOUT(f.Timer1->isActive(), kWait);
    f.PlRemoteJID->SetCaption(board);
    app.dashboard.Build(f.PageControl2, f.PgEditMenu, board);
    f.Timer1Timer();
    QCOMPARE(f.PollFailureCount().Count(), 0u);
    QVERIFY(!app.dashboard.Stale());

    // The agent's answers arrive garbled: no good frame, three polls in a row.
    QCOMPARE(::kill(pid_t(agent.Pid()), SIGUSR1), 0);
    for (unsigned failures : { 1u, 2u, 3u }) {
        f.Timer1Timer();
        QCOMPARE(f.PollFailureCount().Count(), failures);
        QCOMPARE(app.dashboard.Stale(), failures == 3);
    }
    QVERIFY(f.XMPPMode->isChecked());
    // The serial status is not the agent's.
    QCOMPARE(f.PlSerial->Caption(), QStringLiteral("Rozłączony"));

    // Good frames again: the look clears by itself.
    QCOMPARE(::kill(pid_t(agent.Pid()), SIGUSR1), 0);
    f.Timer1Timer();
    QCOMPARE(f.PollFailureCount().Count(), 0u);
    QVERIFY(!app.dashboard.Stale());
    QVERIFY2(boxes.Records().isEmpty(), qPrintable(boxes.Texts().join(u'|')));
    f.MnDisconnect->trigger();
    QTRY_VERIFY_WITH_TIMEOUT(!f.XMPPMode->isChecked(), kWait);
}

void TestXmppModes::certificateQuestion_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("trust");
    QTest::newRow("Prosody, Tak") << "prosody" << true;
    QTest::newRow("Prosody, Nie") << "prosody" << false;
    QTest::newRow("ejabberd, Tak") << "ejabberd" << true;
}

// The test servers' certificates are self-signed: the first connection asks, "Tak" logs in.
void TestXmppModes::certificateQuestion()
{
    QFETCH(QString, kind);
    QFETCH(bool, trust);
    Server other;
    Server* server = &m_server;
    if (kind != QStringLiteral("prosody")) {
        QVERIFY2(other.StartKind(kind, QStringLiteral("tls")), qPrintable(other.error));
        server = &other;
    }
    WorkFolder dir;
    WriteFile(QStringLiteral("Konfiguracja.ini"),
        "[XMPP]\r\nusername=carol\r\nserver=localhost\r\nport=" + QByteArray::number(server->port)
            + "\r\n");
    MessageBoxRecorder boxes;
    boxes.Answer(trust ? MbAnswer::Yes : MbAnswer::No);
    App app;
    TForm1& f = *app.form;
    app.client.Password = QStringLiteral("carol-secret");
    f.XMPPMode->trigger();
    QTRY_VERIFY_WITH_TIMEOUT(!boxes.Records().isEmpty(), kWait);
    const MessageBoxRecord question = boxes.Records().first();
    QCOMPARE(question.caption, QStringLiteral("Potwierdź"));
    QCOMPARE(question.icon, MbIcon::Question);
    QCOMPARE(question.buttons, MbButtons::YesNo);
    QVERIFY2(question.text.contains(QStringLiteral("Certyfikat jest samopodpisany")),
        qPrintable(question.text));
    QVERIFY2(question.text.contains(server->fingerprint), qPrintable(question.text));

    if (trust) {
        QTRY_COMPARE_WITH_TIMEOUT(f.PlXMPP->Caption(), QStringLiteral("Połączony"), kWait);
        QVERIFY(app.client.Authenticated);
        QVERIFY(f.XMPPMode->isChecked());
        QVERIFY(ReadFile(QStringLiteral("Konfiguracja.ini"))
                    .contains("trusted_cert=" + server->fingerprint.toLatin1()));
        f.MnDisconnect->trigger();
        QTRY_VERIFY_WITH_TIMEOUT(!f.XMPPSocket->Active(), kWait);
    } else {
        QTRY_VERIFY_WITH_TIMEOUT(!f.XMPPSocket->Active() && !f.XMPPMode->isChecked(), kWait);
        // Nothing starts again behind the user's back: no attempt waits to be made.
        QVERIFY(!f.XMPPSession->Active());
        QCOMPARE(f.PlXMPP->Caption(), QStringLiteral("Rozłączony"));
        QVERIFY(!ReadFile(QStringLiteral("Konfiguracja.ini")).contains("trusted_cert"));
    }
    QVERIFY2(boxes.Records().size() == 1, qPrintable(boxes.Texts().join(u'|')));
    other.Stop();
}

// "Włącz serwer" without a saved password asks for it, then for the certificate, then serves.
void TestXmppModes::serverAsksForPasswordAndTrust()
{
    WorkFolder dir;
    BoardSimProcess sim;
    QVERIFY2(sim.Start({ QStringLiteral("--frozen") }), qPrintable(sim.Error()));
    WriteFile(
        QStringLiteral("configport.ini"), "[Serial]\r\nPort=" + sim.Path().toLocal8Bit() + "\r\n");
    WriteFile(QStringLiteral("Konfiguracja.ini"),
        "[XMPP]\r\nusername=alice\r\nserver=localhost\r\nport=" + QByteArray::number(m_server.port)
            + "\r\n");
    MessageBoxRecorder boxes;
    boxes.Answer(MbAnswer::Yes);
    App app;
    TForm1& f = *app.form;
    QVERIFY(app.client.Password.isEmpty());
    f.SerialMode->trigger();
    QVERIFY(f.Serial->Connected());

    QString shownServer;
    WithDialog([&] { emit f.PlServer->Click(); },
        [&](QWidget& dialog) {
            QCOMPARE(&dialog, static_cast<QWidget*>(app.login.get()));
            shownServer = app.login->EdServer->text();
            app.login->EdPassword->setText(QStringLiteral("alice-secret"));
            app.login->BtnSave->click();
        });
    QCOMPARE(shownServer, QStringLiteral("localhost:") + QString::number(m_server.port));
    QTRY_COMPARE_WITH_TIMEOUT(f.PlXMPP->Caption(), QStringLiteral("Połączony"), kWait);
    QCOMPARE(f.PlServer->Caption(), QStringLiteral("Wyłącz serwer"));
    QCOMPARE(boxes.Records().size(), 1);
    QCOMPARE(boxes.Records().first().caption, QStringLiteral("Potwierdź"));
    QVERIFY(app.client.Jid.startsWith(QStringLiteral("alice@localhost/Serwer/")));
    f.close();
}

// The test server on a port of the user's choice, and the values it tells the user to type.
void TestXmppModes::scriptPrintsWhatToType()
{
    quint16 port = 0;
    {
        QTcpServer probe;
        QVERIFY(probe.listen(QHostAddress::LocalHost));
        port = probe.serverPort();
    }
    QTemporaryDir dir;
    const QString script = QStringLiteral(KIVOTEC_SOURCE_DIR "/scripts/xmpp-server.sh");
    QProcess start;
    start.start(script,
        { QStringLiteral("start"), dir.path(), QStringLiteral("tls"), QString::number(port) });
    QVERIFY(start.waitForFinished(120000));
    const QString out = QString::fromUtf8(start.readAllStandardOutput());
    QCOMPARE(start.exitCode(), 0);
    QVERIFY2(out.startsWith(QStringLiteral("port=%1\n").arg(port)), qPrintable(out));
    for (const QString& line : { QStringLiteral("Serwer XMPP:        localhost:%1").arg(port),
             QStringLiteral("Nazwa użytkownika:  alice     Hasło: alice-secret"),
             QStringLiteral("Nazwa użytkownika:  bob       Hasło: bob-secret") })
        QVERIFY2(out.contains(line), qPrintable(out));

    Session bob(port, QStringLiteral("bob"), QStringLiteral("Klient/test"));
    QFile fingerprint(dir.filePath(QStringLiteral("fingerprint")));
    QVERIFY(fingerprint.open(QIODevice::ReadOnly));
    QVERIFY(bob.LogIn(QString::fromLatin1(fingerprint.readAll()).trimmed()));
    QCOMPARE(QProcess::execute(script, { QStringLiteral("stop"), dir.path() }), 0);
}

// A client charts a board that another PC serves: the real main window in server mode, in a
// process of its own, relays the log command to the simulated board.
void TestXmppModes::clientChartsServedBoard()
{
    WorkFolder dir;
    QDir().mkpath(QStringLiteral("charts"));
    QVERIFY(QFile::copy(QStringLiteral(KIVOTEC_SOURCE_DIR "/charts/chart.php"),
        QStringLiteral("charts/chart.php")));
    const QByteArray account = "\r\nserver=localhost\r\nport=" + QByteArray::number(m_server.port)
        + "\r\ntrusted_cert=" + m_server.fingerprint.toLatin1() + "\r\n";

    // bob is approved by alice, the server's account, before the server starts.
    {
        Session alice(m_server.port, QStringLiteral("alice"), QStringLiteral("setup"));
        alice.OnEvent = [&alice](const QString& name, const TPL& e) {
            if (name == QStringLiteral("presence") && e.type == QStringLiteral("subscribe"))
                alice.xmpp.SendPresenceTo(QStringLiteral("subscribed"), e.from, QString());
        };
        Session bob(m_server.port, QStringLiteral("bob"), QStringLiteral("setup"));
        QVERIFY(alice.LogIn(m_server.fingerprint));
        QVERIFY(bob.LogIn(m_server.fingerprint));
        bob.xmpp.SendPresenceTo(
            QStringLiteral("subscribe"), QStringLiteral("alice@localhost"), QString());
        // Approved now or by an earlier test: alice's roster shows it.
        alice.xmpp.SendQuery(
            QString(), QStringLiteral("jabber:iq:roster"), QStringLiteral("get"), QString());
        QTRY_VERIFY_WITH_TIMEOUT(alice.xmpp.InRoster(QStringLiteral("bob@localhost")), kWait);
    }

    BoardSimProcess sim;
    QVERIFY2(sim.Start({ QStringLiteral("--frozen") }), qPrintable(sim.Error()));
    QDir().mkpath(QStringLiteral("server"));
    WriteFile(QStringLiteral("server/configport.ini"),
        "[Serial]\r\nPort=" + sim.Path().toLocal8Bit() + "\r\n");
    WriteFile(QStringLiteral("server/Konfiguracja.ini"), "[XMPP]\r\nusername=alice" + account);
    QProcess server;
    server.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    server.start(QStringLiteral(KIVOTEC_SERVE_BOARD), { dir.Path() + QStringLiteral("/server") });
    QByteArray said;
    QTRY_VERIFY_WITH_TIMEOUT((said += server.readAllStandardOutput()).contains('\n')
            || server.state() == QProcess::NotRunning,
        kWait * 2);
    QVERIFY2(said.startsWith("ready alice@localhost/Serwer/"), said.constData());
    const QByteArray board = said.mid(6).trimmed();

    // The client's dashboard for the served board: its temperature gauge, byte 2 of the frame.
    WriteFile(QStringLiteral("Konfiguracja.ini"), "[XMPP]\r\nusername=bob" + account);
    WriteFile(QStringLiteral("Cards.ini"),
        "[" + board + "]\r\nCNT=1\r\n[" + board
            + "/page0]\r\nGbxCnt=1\r\nGbxAddr0=2\r\nGbxType0=2\r\n");
    WriteFile(QStringLiteral("Panels.ini"),
        "[" + board
            + "/page0_Gbx0]\r\nCNT=1\r\npage0_Gbx0_GAUGE0_name=Temperatura\r\n"
              "page0_Gbx0_GAUGE0_div=10\r\npage0_Gbx0_GAUGE0_cmd1hchart=at+log1h=temperatura\r\n");
    MessageBoxRecorder boxes;
    // Should the server ask to see bob's presence, bob agrees.
    boxes.Answer(MbAnswer::Yes);
    App app;
    TForm1& f = *app.form;
    ChartWindowWatch watch(*app.frChart);
    app.client.Password = QStringLiteral("bob-secret");
    QString reply;
    // No link: no request.
    QVERIFY(!f.TextRequest(*f.Serial, app.client, reply, QStringLiteral("at+log1h?")));

    f.XMPPMode->trigger();
    QTRY_COMPARE_WITH_TIMEOUT(f.PlXMPP->Caption(), QStringLiteral("Połączony"), kWait);
    QTRY_VERIFY_WITH_TIMEOUT(f.Timer1->isActive(), kWait);
    // No agent chosen: the box names the command, and polling goes on.
    RunChartCommand({ QStringLiteral("T"), QStringLiteral("at+log1h?") }, f, *app.frChart);
    QCOMPARE(
        boxes.Records().last().text, QStringLiteral("Brak odpowiedzi dla komendy: \"at+log1h?\""));
    QVERIFY(f.Timer1->isActive());

    // The agent as the roster window sets it.
    f.PlRemoteJID->SetCaption(QString::fromLatin1(board));
    app.dashboard.Build(f.PageControl2, f.PgEditMenu, QString::fromLatin1(board));
    auto* chart = f.findChild<QPushButton*>(QStringLiteral("btn1hchart0"));
    QVERIFY(chart);
    f.Timer1Timer();
    QVERIFY(chart->isEnabled());
    boxes.Clear();
    QTest::mouseClick(chart, Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(watch.shown, 1, kWait);
    QCOMPARE(boxes.Texts(), QStringList());
    QCOMPARE(watch.title, QStringLiteral("Temperatura - Wykres z 1 godz."));
    QCOMPARE(watch.imageSize, QSize(954, 331));
    QVERIFY(f.Timer1->isActive());

    f.MnDisconnect->trigger();
    QTRY_VERIFY_WITH_TIMEOUT(!f.XMPPMode->isChecked(), kWait);
    server.terminate();
    server.waitForFinished(kWait);
}

// While a stranger's subscription question waits for a person, the approved contact is served
// and the service queries answered; the stranger asking again opens no second box.
void TestXmppModes::questionDoesNotHoldUpServing()
{
    WorkFolder dir;
    BoardSimProcess sim;
    QVERIFY2(sim.Start({ QStringLiteral("--frozen") }), qPrintable(sim.Error()));
    WriteServingSettings(sim.Path());
    Session bob(m_server.port, QStringLiteral("bob"), QStringLiteral("Klient/test"));
    Session carol(m_server.port, QStringLiteral("carol"), QStringLiteral("Klient/test"));
    QList<MessageBoxRecord> boxes;
    const auto questionsFrom = [&](const QString& jid) {
        int n = 0;
        for (const MessageBoxRecord& b : boxes)
            n += b.caption == QStringLiteral("Potwierdź") && b.text.contains("od: " + jid);
        return n;
    };
    QString server;
    // What happened while carol's question was open; the box is closed once it is known.
    bool asked = false;
    bool closed = false;
    bool served = false;
    QByteArray frame;
    bool queryAnswered = false;
    int carolQuestions = 0;
    SetMessageBoxHook([&](const MessageBoxRecord& box) {
        boxes << box;
        if (!box.text.contains(QStringLiteral("carol@localhost")))
            return MbAnswer::Yes;
        if (std::exchange(asked, true))
            return MbAnswer::No;
        // The box's own loop runs as long as this waits.
        bob.xmpp.SendMessageTo(
            server, QString(), QStringLiteral("at+state?"), QStringLiteral("chat"));
        served = QTest::qWaitFor([&] { return bob.Has(QStringLiteral("message")); }, kWait);
        if (served)
            frame = Base64Decode(bob.Get(QStringLiteral("message")).body);
        // Once the server has answered carol's query it has handed her second request on, and
        // once bob's next answer is back, we have read it.
        // The server hands on no repeat of a request still pending; withdrawn first, it does.
        carol.xmpp.SendPresenceTo(
            QStringLiteral("unsubscribe"), QStringLiteral("alice@localhost"), {});
        carol.xmpp.SendPresenceTo(QStringLiteral("subscribe"), QStringLiteral("alice@localhost"),
            QStringLiteral("jeszcze raz"));
        carol.xmpp.SendQuery(QStringLiteral("localhost"), QStringLiteral("jabber:iq:version"),
            QStringLiteral("get"), {});
        queryAnswered
            = QTest::qWaitFor([&] { return carol.Has(QStringLiteral("iq_query_result")); }, kWait);
        bob.xmpp.SendMessageTo(
            server, QString(), QStringLiteral("at+state?"), QStringLiteral("chat"));
        served = served
            && QTest::qWaitFor([&] { return bob.Count(QStringLiteral("message")) == 2; }, kWait);
        carolQuestions = questionsFrom(QStringLiteral("carol@localhost"));
        closed = true;
        return MbAnswer::No;
    });
    App app;
    TForm1& f = *app.form;
    app.client.Password = QStringLiteral("alice-secret");
    f.SerialMode->trigger();
    emit f.PlServer->Click();
    QTRY_COMPARE_WITH_TIMEOUT(f.PlXMPP->Caption(), QStringLiteral("Połączony"), kWait);
    server = app.client.Jid;

    QVERIFY(bob.LogIn(m_server.fingerprint));
    bob.xmpp.SendPresenceTo(QStringLiteral("subscribe"), QStringLiteral("alice@localhost"), {});
    QTRY_VERIFY_WITH_TIMEOUT(app.client.InRoster(QStringLiteral("bob@localhost")), kWait);

    QVERIFY(carol.LogIn(m_server.fingerprint));
    carol.xmpp.SendPresenceTo(QStringLiteral("subscribe"), QStringLiteral("alice@localhost"), {});
    QTRY_VERIFY_WITH_TIMEOUT(closed, 3 * kWait);
    SetMessageBoxHook(nullptr);
    QVERIFY(served);
    QVERIFY(frame.size() > 3);
    QCOMPARE(uint8_t(frame[3]), uint8_t(215));
    QVERIFY(queryAnswered);
    QCOMPARE(carolQuestions, 1);
    QVERIFY(!app.client.InRoster(QStringLiteral("carol@localhost")));
    f.close();
}

// The XMPP server goes away under a serving window and comes back on its port with its
// certificate: the window says so in its status bar, polls its board meanwhile, and serves again
// without asking anyone; a click while it waits gives up.
void TestXmppModes::serverLogsInAgainAfterServerRestart()
{
    // A server of its own, stopped and started here.
    Server xmpp;
    QVERIFY2(xmpp.Start(QStringLiteral(KIVOTEC_SOURCE_DIR "/scripts/xmpp-server.sh"),
                 QStringLiteral("tls")),
        qPrintable(xmpp.error));
    const quint16 port = xmpp.port;
    const auto stop = qScopeGuard([&] {
        xmpp.port = port;
        xmpp.Stop();
    });
    const QString fingerprint = xmpp.fingerprint;
    // With the certificate it had: nothing to ask anyone.
    const auto restart = [&] { return xmpp.StartAgain(port) && xmpp.fingerprint == fingerprint; };
    WorkFolder dir;
    BoardSimProcess sim;
    QVERIFY2(sim.Start({ QStringLiteral("--frozen") }), qPrintable(sim.Error()));
    WriteFile(
        QStringLiteral("configport.ini"), "[Serial]\r\nPort=" + sim.Path().toLocal8Bit() + "\r\n");
    WriteFile(QStringLiteral("Konfiguracja.ini"),
        "[XMPP]\r\nusername=alice\r\nserver=localhost\r\nport=" + QByteArray::number(port)
            + "\r\ntrusted_cert=" + xmpp.fingerprint.toLatin1() + "\r\n");
    MessageBoxRecorder boxes;
    boxes.Answer(MbAnswer::Yes);
    App app;
    TForm1& f = *app.form;
    app.client.Password = QStringLiteral("alice-secret");
    f.SerialMode->trigger();
    QVERIFY(f.Serial->Connected());
    emit f.PlServer->Click();
    QTRY_COMPARE_WITH_TIMEOUT(f.PlServer->Caption(), QStringLiteral("Wyłącz serwer"), kWait);
    const QString server = app.client.Jid;
    {
        Session bob(port, QStringLiteral("bob"), QStringLiteral("Klient/test"));
        QVERIFY(bob.LogIn(xmpp.fingerprint));
        bob.xmpp.SendPresenceTo(
            QStringLiteral("subscribe"), QStringLiteral("alice@localhost"), QString());
        QTRY_VERIFY_WITH_TIMEOUT(app.client.InRoster(QStringLiteral("bob@localhost")), kWait);
    }
    const qsizetype boxesBefore = boxes.Records().size();

    xmpp.Stop();
    // Lost: shown as an error, the next attempt counted down on the server switch, the board
    // polled locally; no box for nobody to answer.
    QTRY_COMPARE_WITH_TIMEOUT(f.PlXMPP->Caption(), QStringLiteral("Błąd"), kWait);
    QTRY_VERIFY_WITH_TIMEOUT(
        f.PlServer->Caption().startsWith(QStringLiteral("Łączenie za ")), kWait);
    QVERIFY2(
        f.PlServer->toolTip().startsWith(QStringLiteral("Połączenie z serwerem XMPP utracone")),
        qPrintable(f.PlServer->toolTip()));
    QVERIFY(f.Timer1->isActive());
    QVERIFY(!f.Timer2->isActive());
    // Several attempts meet the closed port while it is away.
    QSignalSpy attempts(f.XMPPSocket, &ClientSocket::OnError);
    QTRY_VERIFY_WITH_TIMEOUT(attempts.size() >= 2, kWait);
    QCOMPARE(f.PlXMPP->Caption(), QStringLiteral("Błąd"));
    QCOMPARE(boxes.Records().size(), boxesBefore);

    QVERIFY(restart());
    // Back within the backoff, the login and the server's presence as before.
    QTRY_COMPARE_WITH_TIMEOUT(f.PlXMPP->Caption(), QStringLiteral("Połączony"), 90000);
    QCOMPARE(f.PlServer->Caption(), QStringLiteral("Wyłącz serwer"));
    QCOMPARE(f.PlServer->toolTip(), QString());
    QVERIFY(f.Timer2->isActive());
    // Serving again, and still polling its board meanwhile.
    QVERIFY(f.Timer1->isActive());
    QCOMPARE(app.client.Jid, server);
    QCOMPARE(boxes.Records().size(), boxesBefore);
    {
        Session bob(port, QStringLiteral("bob"), QStringLiteral("Klient/test"));
        QVERIFY(bob.LogIn(xmpp.fingerprint));
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                for (const TPL& p : bob.All(QStringLiteral("presence")))
                    if (p.from == server && p.type != QStringLiteral("unavailable"))
                        return true;
                return false;
            }(),
            kWait);
        bob.xmpp.SendMessageTo(
            server, QString(), QStringLiteral("at+state?"), QStringLiteral("chat"));
        QTRY_VERIFY_WITH_TIMEOUT(bob.Has(QStringLiteral("message")), kWait);
        const QByteArray frame = Base64Decode(bob.Get(QStringLiteral("message")).body);
        QVERIFY(frame.size() >= 4);
        QCOMPARE(uint8_t(frame[3]), uint8_t(215));
    }

    // Gone again, and the user switches the server off while the window waits: it stays off.
    xmpp.Stop();
    QTRY_VERIFY_WITH_TIMEOUT(
        f.PlServer->Caption().startsWith(QStringLiteral("Łączenie za ")), kWait);
    emit f.PlServer->Click();
    QCOMPARE(f.PlServer->Caption(), QStringLiteral("Włącz serwer"));
    QCOMPARE(f.PlXMPP->Caption(), QStringLiteral("Rozłączony"));
    QVERIFY(restart());
    // No attempt waits to be made, and none is being made.
    QVERIFY(!f.XMPPSession->Active());
    QCOMPARE(f.PlServer->Caption(), QStringLiteral("Włącz serwer"));
    QCOMPARE(f.PlXMPP->Caption(), QStringLiteral("Rozłączony"));
    QVERIFY(f.Timer1->isActive());
}

// The board unplugged while the PC serves it, and plugged in again under the same name: the
// contact's requests go unanswered meanwhile (as for a board that does not answer, never an old
// frame), the server stays online, and the board's frames come back without a click.
void TestXmppModes::servesThroughUnplug()
{
    WorkFolder dir;
    const QString link = dir.Path() + QStringLiteral("/board");
    const QStringList args { QStringLiteral("--frozen"), QStringLiteral("--link"), link };
    auto sim = std::make_unique<BoardSimProcess>();
    QVERIFY2(sim->Start(args), qPrintable(sim->Error()));
    WriteServingSettings(link);
    MessageBoxRecorder boxes;
    boxes.Answer(MbAnswer::Yes);
    App app;
    TForm1& f = *app.form;
    app.client.Password = QStringLiteral("alice-secret");
    f.SerialMode->trigger();
    emit f.PlServer->Click();
    QTRY_COMPARE_WITH_TIMEOUT(f.PlServer->Caption(), QStringLiteral("Wyłącz serwer"), kWait);
    const QString server = app.client.Jid;
    Session bob(m_server.port, QStringLiteral("bob"), QStringLiteral("Klient/test"));
    QVERIFY(bob.LogIn(m_server.fingerprint));
    bob.xmpp.SendPresenceTo(
        QStringLiteral("subscribe"), QStringLiteral("alice@localhost"), QString());
    QTRY_VERIFY_WITH_TIMEOUT(app.client.InRoster(QStringLiteral("bob@localhost")), kWait);
    const qsizetype boxesBefore = boxes.Records().size();
    // One request and a ping after it, which the window, taking stanzas in order, answers after
    // the request's own answer if there is one: that answer's frame, empty when none came;
    // nothing when the ping went unanswered.
    const auto ask = [&](const QString& command) -> std::optional<QByteArray> {
        const int before = bob.Count(QStringLiteral("message"));
        bob.xmpp.SendMessageTo(server, QString(), command, QStringLiteral("chat"));
        if (!bob.Ping(server))
            return std::nullopt;
        if (bob.Count(QStringLiteral("message")) == before)
            return QByteArray();
        return Base64Decode(bob.All(QStringLiteral("message")).last().body);
    };
    const std::optional<QByteArray> none = QByteArray();
    QByteArray frame = ask(QStringLiteral("at+state?")).value_or(QByteArray());
    QCOMPARE(frame.size(), 16);
    QCOMPARE(uint8_t(frame[3]), uint8_t(215));
    // Output 3 on: a frame of this board says so, one of a board just started not.
    frame = ask(QStringLiteral("at+port3=1")).value_or(QByteArray());
    QCOMPARE(frame.size(), 16);
    QCOMPARE(uint8_t(frame[2]), uint8_t(0x08));

    // Noticed with no command in flight (the device node is gone), said once, no box.
    sim->Kill();
    sim.reset();
    // Gone with it, as udev removes a /dev/serial/by-id/ link: one left behind would lead
    // to whatever terminal takes its old number next.
    QFile::remove(link);
    QTRY_COMPARE_WITH_TIMEOUT(f.PlSerial->Caption(), QStringLiteral("Odłączony"), kWait);
    QVERIFY(app.dashboard.Stale());
    // No answer (a Kivotec client waits 3 s for one, then gives up).
    QCOMPARE(ask(QStringLiteral("at+state?")), none);
    QCOMPARE(ask(QStringLiteral("at+port3=1")), none);
    QVERIFY2(ReadFile(QStringLiteral("audit.log"))
                 .trimmed()
                 .endsWith("bob@localhost/Klient/test serial-error at+port3=1"),
        ReadFile(QStringLiteral("audit.log")).constData());
    QCOMPARE(f.PlServer->Caption(), QStringLiteral("Wyłącz serwer"));
    QVERIFY(f.Timer2->isActive());
    QCOMPARE(f.PlXMPP->Caption(), QStringLiteral("Połączony"));
    QCOMPARE(boxes.Records().size(), boxesBefore);

    sim = std::make_unique<BoardSimProcess>();
    QVERIFY2(sim->Start(args), qPrintable(sim->Error()));
    QTRY_COMPARE_WITH_TIMEOUT(f.PlSerial->Caption(), QStringLiteral("Połączony"), kWait);
    // A client polls on; a terminal just made may still fail its first command once.
    QTRY_VERIFY_WITH_TIMEOUT(
        (frame = ask(QStringLiteral("at+state?")).value_or(QByteArray())).size() == 16, kWait);
    QCOMPARE(uint8_t(frame[3]), uint8_t(215));
    QCOMPARE(uint8_t(frame[2]), uint8_t(0));
    // The relayed frame shows on the dashboard, and the PC polls its board again itself.
    QVERIFY(!app.dashboard.Stale());
    QVERIFY(f.Timer1->isActive());
    QVERIFY(f.Timer2->isActive());
    QCOMPARE(boxes.Records().size(), boxesBefore);
}

QTEST_MAIN(TestXmppModes)
#include "tst_xmpp_modes.moc"
