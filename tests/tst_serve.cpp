// SPDX-License-Identifier: GPL-3.0-or-later
// kivotec-serve as a process: a simulated board on a pseudo-terminal, a real Prosody, and
// contacts written with slixmpp that know nothing of our code.
#include "platform/base64.h"
#include "server/backoff.h"
#include "tests/support/serial_fixture.h"
#include "tests/support/serve_fixture.h"
#include "tests/support/xmpp_fixture.h"
#include "tools/tcp_relay.h"

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <csignal>
#include <memory>

using namespace xmpptest;

namespace {

void Write(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

QByteArray Frame(const QString& reply) { return Base64Decode(reply); }

// A working folder with a frozen simulated board on a link in it.
struct BoardFolder
{
    QTemporaryDir home;
    BoardSimProcess sim;
    QString link = home.filePath(QStringLiteral("board"));

    bool Start()
    {
        if (!sim.Start({ QStringLiteral("--frozen"), QStringLiteral("--link"), link }))
            return false;
        Write(home.filePath(QStringLiteral("configport.ini")),
            "[Serial]\r\nPort=" + link.toLocal8Bit() + "\r\n");
        return true;
    }
    void Account(const QByteArray& konfiguracja)
    {
        Write(home.filePath(QStringLiteral("Konfiguracja.ini")), konfiguracja);
    }
};

}

class TestServe : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase() { StopTogether({ &m_server, &m_notls }); }
    void options_data();
    void options();
    void linksNoWindowLibraries();
    void backoffDoublesToAMinute_data();
    void backoffDoublesToAMinute();
    void servesContactsByTheirRights();
    void answersStateInWords();
    void outlivesUnplugAndServerRestart();
    void silentServerGivenUp();
    void deadLinkNoticed();
    void newCertificateSaidOnce();

private:
    Server m_server;
    Server m_notls;
};

void TestServe::initTestCase()
{
    QVERIFY2(m_server.Start(QStringLiteral(KIVOTEC_SOURCE_DIR "/scripts/xmpp-server.sh"),
                 QStringLiteral("tls")),
        qPrintable(m_server.error));
    // The relay can read what passes only on a stream without TLS.
    QVERIFY2(m_notls.Start(QStringLiteral(KIVOTEC_SOURCE_DIR "/scripts/xmpp-server.sh"),
                 QStringLiteral("notls")),
        qPrintable(m_notls.error));
}

void TestServe::options_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QByteArray>("konfiguracja");
    QTest::addColumn<int>("exitCode");
    // Lines the output must hold; for --check each problem is one line.
    QTest::addColumn<QStringList>("lines");

    QTest::newRow("version") << QStringList { QStringLiteral("--version") } << QByteArray() << 0
                             << QStringList { QStringLiteral("kivotec-serve 1.1") };
    QTest::newRow("help") << QStringList { QStringLiteral("--help") } << QByteArray() << 0
                          << QStringList { QStringLiteral("Użycie: kivotec-serve [OPCJA]...") };
    QTest::newRow("unknown option")
        << QStringList { QStringLiteral("--frobnicate") } << QByteArray() << 2
        << QStringList { QStringLiteral("kivotec-serve: nieznana opcja: --frobnicate") };
    QTest::newRow("check, empty folder")
        << QStringList { QStringLiteral("--check") } << QByteArray() << 2
        << QStringList { QStringLiteral("Konfiguracja.ini: brak pliku w folderze roboczym"),
               QStringLiteral("configport.ini: brak pliku w folderze roboczym") };
    QTest::newRow("check, bad access entries")
        << QStringList { QStringLiteral("--check") }
        << QByteArray("[XMPP]\r\nusername=alice\r\nserver=localhost\r\n"
                      "[Access]\r\nbob@localhost=control\r\nbob=view\r\ncarol@localhost=root\r\n")
        << 2
        << QStringList { QStringLiteral("[Access] bob: to nie jest goły JID (nazwa@serwer)"),
               QStringLiteral("[Access] carol@localhost: uprawnienie „root” nieznane (view albo "
                              "control)"),
               QStringLiteral("Konfiguracja.ini [XMPP] password: brak zapisanego hasła "
                              "(kivotec-serve nie czyta pęku kluczy; zapisz hasło w oknie "
                              "Ustawienia > XMPP bez pęku kluczy)") };
}

void TestServe::options()
{
    QFETCH(QStringList, args);
    QFETCH(QByteArray, konfiguracja);
    QFETCH(int, exitCode);
    QFETCH(QStringList, lines);
    QTemporaryDir home;
    if (!konfiguracja.isEmpty())
        Write(home.filePath(QStringLiteral("Konfiguracja.ini")), konfiguracja);
    QProcess p;
    p.start(QStringLiteral(KIVOTEC_SERVE_BINARY), args + QStringList { "--home", home.path() });
    QVERIFY(p.waitForFinished(kWait));
    QCOMPARE(p.exitStatus(), QProcess::NormalExit);
    QCOMPARE(p.exitCode(), exitCode);
    const QStringList out
        = QString::fromUtf8(p.readAllStandardOutput() + p.readAllStandardError()).split(u'\n');
    for (const QString& line : lines)
        QVERIFY2(out.contains(line), qPrintable(out.join(u'|')));
}

// It must start on a machine without a display: no Widgets or GUI library, not even indirectly.
void TestServe::linksNoWindowLibraries()
{
    QProcess ldd;
    ldd.start(QStringLiteral("ldd"), { QStringLiteral(KIVOTEC_SERVE_BINARY) });
    QVERIFY(ldd.waitForFinished(kWait));
    const QString libraries = QString::fromUtf8(ldd.readAllStandardOutput());
    QVERIFY2(libraries.contains(QStringLiteral("libQt6Core.so")), qPrintable(libraries));
    for (const char* name : { "libQt6Gui", "libQt6Widgets", "libQt6DBus", "libX11", "libGL" })
        QVERIFY2(!libraries.contains(QLatin1String(name)), qPrintable(libraries));
}

void TestServe::backoffDoublesToAMinute_data()
{
    QTest::addColumn<double>("random");
    QTest::addColumn<QList<int>>("delays");
    // 1, 2, 4 ... 32 s, then a minute for good; 20 % either side, never past the minute.
    QTest::newRow("lowest") << 0.0
                            << QList<int> { 800, 1600, 3200, 6400, 12800, 25600, 48000, 48000 };
    QTest::newRow("middle") << 0.5
                            << QList<int> { 1000, 2000, 4000, 8000, 16000, 32000, 60000, 60000 };
    QTest::newRow("highest") << 0.99
                             << QList<int> { 1196, 2392, 4784, 9568, 19136, 38272, 60000, 60000 };
}

void TestServe::backoffDoublesToAMinute()
{
    QFETCH(double, random);
    QFETCH(QList<int>, delays);
    Backoff backoff([random] { return random; });
    QList<int> got;
    for (qsizetype i = 0; i < delays.size(); ++i)
        got.append(backoff.NextDelayMs());
    QCOMPARE(got, delays);
    backoff.Reset();
    QCOMPARE(backoff.NextDelayMs(), delays.first());
}

// A control contact switches an output, a view contact cannot, a stranger is refused until the
// list names it and SIGHUP reloads it; SIGTERM ends it cleanly.
void TestServe::servesContactsByTheirRights()
{
    QTemporaryDir home;
    BoardSimProcess sim;
    const QString link = home.filePath(QStringLiteral("board"));
    QVERIFY2(sim.Start({ QStringLiteral("--frozen"), QStringLiteral("--link"), link }),
        qPrintable(sim.Error()));
    Write(home.filePath(QStringLiteral("configport.ini")),
        "[Serial]\r\nPort=" + link.toLocal8Bit() + "\r\n");
    const QString config = home.filePath(QStringLiteral("Konfiguracja.ini"));
    Write(config, ServeAccount(m_server, QStringLiteral("alice"), "bob@localhost=control\r\n"));

    Serve serve;
    serve.Start(home.path());
    QVERIFY2(serve.WaitForLog(QStringLiteral("info: zalogowano jako alice@localhost/Serwer/")),
        qPrintable(serve.log));
    // One line per message, each with its level.
    for (const QString& line : serve.log.split(u'\n', Qt::SkipEmptyParts))
        QVERIFY2(line.startsWith(QStringLiteral("info: ")) || line.startsWith("warning: ")
                || line.startsWith("error: "),
            qPrintable(line));

    Contact bob;
    QVERIFY2(bob.Start(m_server.port, QStringLiteral("bob")), qPrintable(serve.log));
    bob.Command(QStringLiteral("subscribe alice@localhost"));
    QVERIFY2(bob.Presence(QStringLiteral("subscribed"), QStringLiteral("alice@localhost")),
        qPrintable(serve.log));
    QString server;
    QVERIFY2(bob.Presence(
                 QStringLiteral("available"), QStringLiteral("alice@localhost/Serwer/"), &server),
        qPrintable(serve.log));

    QString reply;
    QVERIFY2(bob.Reply(server, QStringLiteral("at+state?"), reply), qPrintable(serve.log));
    QByteArray frame = Frame(reply);
    QVERIFY2(frame.size() >= 4, qPrintable(reply));
    // The frozen board: outputs all off in data byte 1, its first gauge at 21.5 in byte 2.
    QCOMPARE(uint8_t(frame[2]), uint8_t(0));
    QCOMPARE(uint8_t(frame[3]), uint8_t(215));
    QVERIFY2(bob.Reply(server, QStringLiteral("at+port3=1"), reply), qPrintable(serve.log));
    QCOMPARE(uint8_t(Frame(reply)[2]), uint8_t(0x08));

    // carol is on no list: her request is refused, and her commands are not relayed.
    Contact carol;
    QVERIFY2(carol.Start(m_server.port, QStringLiteral("carol")), qPrintable(serve.log));
    carol.Command(QStringLiteral("subscribe alice@localhost"));
    QVERIFY2(carol.Presence(QStringLiteral("unsubscribed"), QStringLiteral("alice@localhost")),
        qPrintable(serve.log));
    QVERIFY2(serve.WaitForLog(QStringLiteral(
                 "warning: subskrypcja carol@localhost odrzucona: brak na liście dostępu")),
        qPrintable(serve.log));

    // Named "view" and the list read again: approved, but an output stays the board's own.
    Write(config,
        ServeAccount(m_server, QStringLiteral("alice"),
            "bob@localhost=control\r\ncarol@localhost=view\r\n"));
    serve.Signal(SIGHUP);
    QVERIFY2(serve.WaitForLog(QStringLiteral("info: lista dostępu wczytana: 2 wpisów")),
        qPrintable(serve.log));
    carol.Command(QStringLiteral("subscribe alice@localhost"));
    QVERIFY2(carol.Presence(QStringLiteral("subscribed"), QStringLiteral("alice@localhost")),
        qPrintable(serve.log));
    QVERIFY2(carol.Reply(server, QStringLiteral("at+state?"), reply), qPrintable(serve.log));
    QCOMPARE(uint8_t(Frame(reply)[2]), uint8_t(0x08));
    QVERIFY2(carol.Reply(server, QStringLiteral("at+port5=1"), reply), qPrintable(serve.log));
    QCOMPARE(
        reply, QStringLiteral("Odmowa: to konto może tylko odczytywać stan i dzienniki płytki."));
    QVERIFY2(bob.Reply(server, QStringLiteral("at+state?"), reply), qPrintable(serve.log));
    QCOMPARE(uint8_t(Frame(reply)[2]), uint8_t(0x08));

    // The audit log: the switch, the refused subscription and the refused switch, in order.
    QFile audit(home.filePath(QStringLiteral("audit.log")));
    QVERIFY2(audit.open(QIODevice::ReadOnly), qPrintable(serve.log));
    const QStringList lines = QString::fromUtf8(audit.readAll()).split(u'\n', Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), 3);
    const QRegularExpression time(QStringLiteral("^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\dZ "));
    for (const QString& line : lines)
        QVERIFY2(time.match(line).hasMatch(), qPrintable(line));
    QVERIFY2(lines[0].endsWith(QStringLiteral(" bob@localhost/phone done at+port3=1")),
        qPrintable(lines[0]));
    QVERIFY2(lines[1].endsWith(QStringLiteral(" carol@localhost refused subscribe")),
        qPrintable(lines[1]));
    QVERIFY2(lines[2].endsWith(QStringLiteral(" carol@localhost/phone refused at+port5=1")),
        qPrintable(lines[2]));

    // A person's words get the list of what can be asked; a paste never reaches the board.
    QVERIFY2(bob.Reply(server, QStringLiteral("pomoc"), reply), qPrintable(serve.log));
    QVERIFY2(reply.startsWith(QStringLiteral("Kivotec: można zapytać o:\nstan – stan płytki "
                                             "słowami\nat+state? – stan płytki")),
        qPrintable(reply));
    QVERIFY2(bob.Reply(server, QStringLiteral("co tam?"), reply), qPrintable(serve.log));
    QVERIFY2(reply.startsWith(QStringLiteral("Kivotec: można zapytać o:")), qPrintable(reply));
    const QString paste = QStringLiteral("at+port1=1 ") + QString(60, u'x');
    QVERIFY2(bob.Reply(server, paste, reply), qPrintable(serve.log));
    QCOMPARE(reply,
        QStringLiteral(
            "Kivotec: polecenie za długie (najwyżej 64 bajtów); nie trafiło do płytki."));
    QVERIFY2(bob.Reply(server, QStringLiteral("at+state?"), reply), qPrintable(serve.log));
    QCOMPARE(uint8_t(Frame(reply)[2]), uint8_t(0x08));
    QVERIFY2(audit.seek(0), qPrintable(serve.log));
    const QString last = QString::fromUtf8(audit.readAll()).split(u'\n', Qt::SkipEmptyParts).last();
    QVERIFY2(last.contains(QStringLiteral(" bob@localhost/phone refused at+port1=1 x")),
        qPrintable(last));

    // Another server's words and our own kind of reply are never answered: no loop.
    Contact otherServer;
    QVERIFY2(otherServer.Start(
                 m_server.port, QStringLiteral("bob"), QStringLiteral("Serwer/pc/ttyUSB0/C000")),
        qPrintable(serve.log));
    QStringList replies;
    QVERIFY(otherServer.Ask(server, QStringLiteral("cześć"), replies));
    QCOMPARE(replies, QStringList());
    QVERIFY(bob.Ask(server, QStringLiteral("Kivotec: można zapytać o: nic"), replies));
    QCOMPARE(replies, QStringList());

    // SIGTERM: the contacts see the server go, and it ends with 0.
    serve.Signal(SIGTERM);
    QVERIFY2(bob.Presence(QStringLiteral("unavailable"), server), qPrintable(serve.log));
    QVERIFY(WaitUntil([&serve] { return serve.process.state() == QProcess::NotRunning; }));
    QCOMPARE(serve.process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(serve.process.exitCode(), 0);
}

// "stan" from a phone: the demo dashboard of the simulated board in words, each output with its
// number, the help text naming the dashboard's logs and outputs, a switched output seen in the
// next answer, and no old state once the board is gone.
void TestServe::answersStateInWords()
{
    QTemporaryDir home;
    const QString link = home.filePath(QStringLiteral("board"));
    auto sim = std::make_unique<BoardSimProcess>();
    QVERIFY2(sim->Start({ QStringLiteral("--frozen"), QStringLiteral("--link"), link }),
        qPrintable(sim->Error()));
    // The layout the window would show for this port: Cards.ini and Panels.ini of the demo.
    QProcess demo;
    demo.start(
        QStringLiteral(KIVOTEC_SOURCE_DIR "/scripts/make-demo-folder.sh"), { home.path(), link });
    QVERIFY(demo.waitForFinished(kWait));
    QCOMPARE(demo.exitCode(), 0);
    Write(home.filePath(QStringLiteral("Konfiguracja.ini")),
        ServeAccount(m_server, QStringLiteral("alice"),
            "bob@localhost=control\r\ncarol@localhost=view\r\n"));
    Serve serve;
    serve.Start(home.path());
    QVERIFY2(serve.WaitForLog(QStringLiteral("info: zalogowano jako")), qPrintable(serve.log));
    Contact bob;
    QVERIFY2(bob.Start(m_server.port, QStringLiteral("bob")), qPrintable(serve.log));
    bob.Command(QStringLiteral("subscribe alice@localhost"));
    QString server;
    QVERIFY2(bob.Presence(
                 QStringLiteral("available"), QStringLiteral("alice@localhost/Serwer/"), &server),
        qPrintable(serve.log));

    // The frozen board's first frame (tools/board-sim's default layout): the first input on,
    // outputs off, 21.5 °C, 45.2 %, 1013 hPa, level 76, boiler 92.5 (over its alarm of 90), the
    // last gauge without a value.
    const auto words = [](const QString& outputs) {
        return QStringLiteral(
            "Kivotec: stan płytki\n"
            "Wejścia i wyjścia:\n"
            "- Wejścia: Drzwi: wł.; Okno: wył.; Ruch hol: wył.; Ruch garaż: wył.; Dym: "
            "wył.; Zalanie: wył.; Brama: wył.; Furtka: wył.\n"
            "- Wyjścia: %1\n"
            "Pomiary:\n"
            "- Czujniki: Temperatura / salon: 21.5 °C; Wilgotność / salon: 45.2 %; "
            "Ciśnienie / atmosferyczne: 1013 hPa; Poziom / zbiornik: 76 cm; "
            "Kocioł / zasilanie: 92.5 °C (alarm); Piwnica / czujnik odłączony: brak "
            "odczytu")
            .arg(outputs);
    };
    QString reply;
    QVERIFY2(bob.Reply(server, QStringLiteral("stan"), reply), qPrintable(serve.log));
    QCOMPARE(reply,
        words(
            QStringLiteral("Światło hol (wyjście 0): wył.; Światło garaż (wyjście 1): wył.; "
                           "Pompa (wyjście 2): wył.; Wentylator (wyjście 3): wył.; Grzałka "
                           "(wyjście 4): wył.; Syrena (wyjście 5): wył.; Brama (wyjście 6): wył.; "
                           "Podlewanie (wyjście 7): wył.")));
    // What can be asked, along the same dashboard: its log commands and its outputs by number.
    QVERIFY2(bob.Reply(server, QStringLiteral("pomoc"), reply), qPrintable(serve.log));
    QCOMPARE(reply,
        QStringLiteral("Kivotec: można zapytać o:\n"
                       "stan – stan płytki słowami\n"
                       "at+state? – stan płytki (ramka w base64)\n"
                       "at+log1h=temperatura, at+log12h=temperatura – dziennik: Temperatura / "
                       "salon\n"
                       "at+log1h=wilgotnosc, at+log12h=wilgotnosc – dziennik: Wilgotność / salon\n"
                       "at+log1h=cisnienie, at+log12h=cisnienie – dziennik: Ciśnienie / "
                       "atmosferyczne\n"
                       "at+log1h=poziom, at+log12h=poziom – dziennik: Poziom / zbiornik\n"
                       "at+log1h=kociol, at+log12h=kociol – dziennik: Kocioł / zasilanie\n"
                       "z prawem control także:\n"
                       "at+port0=1, at+port0=0 – włącza i wyłącza wyjście 0: Światło hol\n"
                       "at+port1=1, at+port1=0 – włącza i wyłącza wyjście 1: Światło garaż\n"
                       "at+port2=1, at+port2=0 – włącza i wyłącza wyjście 2: Pompa\n"
                       "at+port3=1, at+port3=0 – włącza i wyłącza wyjście 3: Wentylator\n"
                       "at+port4=1, at+port4=0 – włącza i wyłącza wyjście 4: Grzałka\n"
                       "at+port5=1, at+port5=0 – włącza i wyłącza wyjście 5: Syrena\n"
                       "at+port6=1, at+port6=0 – włącza i wyłącza wyjście 6: Brama\n"
                       "at+port7=1, at+port7=0 – włącza i wyłącza wyjście 7: Podlewanie\n"
                       "pomoc – ta lista"));
    QVERIFY2(bob.Reply(server, QStringLiteral("at+port3=1"), reply), qPrintable(serve.log));
    // Any letter case, blanks around; a view contact may ask too.
    QVERIFY2(bob.Reply(server, QStringLiteral("  Stan "), reply), qPrintable(serve.log));
    const QString switched = words(QStringLiteral(
        "Światło hol (wyjście 0): wył.; Światło garaż (wyjście 1): wył.; Pompa (wyjście 2): wył.; "
        "Wentylator (wyjście 3): wł.; Grzałka (wyjście 4): wył.; Syrena (wyjście 5): wył.; Brama "
        "(wyjście 6): wył.; Podlewanie (wyjście 7): wył."));
    QCOMPARE(reply, switched);
    Contact carol;
    QVERIFY2(carol.Start(m_server.port, QStringLiteral("carol")), qPrintable(serve.log));
    // Subscribed already when an earlier case of this server has approved her.
    carol.Command(QStringLiteral("subscribe alice@localhost"));
    QVERIFY2(carol.Presence(QStringLiteral("available"), server), qPrintable(serve.log));
    QVERIFY2(carol.Reply(server, QStringLiteral("STAN"), reply), qPrintable(serve.log));
    QCOMPARE(reply, switched);

    // The board gone: said so, with nothing of the state seen before.
    sim->Kill();
    sim.reset();
    QVERIFY2(bob.Reply(server, QStringLiteral("stan"), reply), qPrintable(serve.log));
    QCOMPARE(reply,
        QStringLiteral("Kivotec: płytka nie odpowiada albo jej port jest niedostępny; stan "
                       "nieznany."));
    QVERIFY2(
        serve.WaitForLog(QStringLiteral("warning: port ") + link + QStringLiteral(" utracony")),
        qPrintable(serve.log));
    QVERIFY2(bob.Reply(server, QStringLiteral("stan"), reply), qPrintable(serve.log));
    QCOMPARE(reply,
        QStringLiteral("Kivotec: płytka nie odpowiada albo jej port jest niedostępny; stan "
                       "nieznany."));
}

// The board pulled out and plugged in again under the same name, then the XMPP server restarted:
// the same process serves on, without a frame from before while the board is away.
void TestServe::outlivesUnplugAndServerRestart()
{
    QTemporaryDir home;
    const QString link = home.filePath(QStringLiteral("board"));
    auto sim = std::make_unique<BoardSimProcess>();
    QVERIFY2(sim->Start({ QStringLiteral("--frozen"), QStringLiteral("--link"), link }),
        qPrintable(sim->Error()));
    Write(home.filePath(QStringLiteral("configport.ini")),
        "[Serial]\r\nPort=" + link.toLocal8Bit() + "\r\n");
    const QString config = home.filePath(QStringLiteral("Konfiguracja.ini"));
    const auto writeConfig = [&] {
        Write(config, ServeAccount(m_server, QStringLiteral("alice"), "bob@localhost=control\r\n"));
    };
    writeConfig();
    Serve serve;
    serve.Start(home.path());
    QVERIFY2(serve.WaitForLog(QStringLiteral("info: zalogowano jako")), qPrintable(serve.log));
    auto bob = std::make_unique<Contact>();
    QVERIFY2(bob->Start(m_server.port, QStringLiteral("bob")), qPrintable(serve.log));
    bob->Command(QStringLiteral("subscribe alice@localhost"));
    QString server;
    QVERIFY2(bob->Presence(
                 QStringLiteral("available"), QStringLiteral("alice@localhost/Serwer/"), &server),
        qPrintable(serve.log));
    QString reply;
    QVERIFY2(bob->Reply(server, QStringLiteral("at+state?"), reply), qPrintable(serve.log));
    QCOMPARE(uint8_t(Frame(reply)[3]), uint8_t(215));

    // Unplugged: noticed without a command (the device node is gone), said once.
    sim->Kill();
    sim.reset();
    // Gone with it, as udev removes a /dev/serial/by-id/ link: one left behind would lead
    // to whatever terminal takes its old number next.
    QFile::remove(link);
    QVERIFY2(
        serve.WaitForLog(QStringLiteral("warning: port ") + link + QStringLiteral(" utracony")),
        qPrintable(serve.log));
    QStringList replies;
    QVERIFY(bob->Ask(server, QStringLiteral("at+state?"), replies));
    QCOMPARE(replies, QStringList());
    QCOMPARE(serve.log.count(QStringLiteral(" utracony")), 1);

    sim = std::make_unique<BoardSimProcess>();
    QVERIFY2(sim->Start({ QStringLiteral("--frozen"), QStringLiteral("--link"), link }),
        qPrintable(sim->Error()));
    QVERIFY2(
        serve.WaitForLog(QStringLiteral("info: port ") + link + QStringLiteral(" znów dostępny")),
        qPrintable(serve.log));
    // A client polls on; a new terminal may still fail its first command, and is opened again.
    QVERIFY2(
        WaitUntil([&] { return bob->Reply(server, QStringLiteral("at+state?"), reply, 3000); }),
        qPrintable(serve.log));
    QCOMPARE(uint8_t(Frame(reply)[3]), uint8_t(215));

    // The XMPP server goes and comes back on its port, with the certificate it had.
    bob.reset();
    const quint16 port = m_server.port;
    m_server.Stop();
    QVERIFY2(serve.WaitForLog(QStringLiteral("ponowne łączenie za")), qPrintable(serve.log));
    const QString fingerprint = m_server.fingerprint;
    QVERIFY2(m_server.StartAgain(port), qPrintable(m_server.error));
    QCOMPARE(m_server.fingerprint, fingerprint);
    QVERIFY(WaitUntil(
        [&serve] { return serve.log.count(QStringLiteral("info: zalogowano jako")) >= 2; }));
    QVERIFY2(!serve.log.contains(QStringLiteral("certyfikat")), qPrintable(serve.log));
    Contact again;
    QVERIFY2(again.Start(m_server.port, QStringLiteral("bob")), qPrintable(serve.log));
    QVERIFY2(again.Reply(server, QStringLiteral("at+state?"), reply), qPrintable(serve.log));
    QCOMPARE(uint8_t(Frame(reply)[3]), uint8_t(215));
    QCOMPARE(serve.process.state(), QProcess::Running);
}

// A server that takes the connection and never says a word: given up at the login deadline,
// the window's 20 s, and tried again with the backoff.
void TestServe::silentServerGivenUp()
{
    QTcpServer listener;
    QVERIFY(listener.listen(QHostAddress::LocalHost));
    int taken = 0;
    connect(&listener, &QTcpServer::newConnection, &listener, [&] {
        while (listener.nextPendingConnection())
            ++taken;
    });
    BoardFolder folder;
    QVERIFY2(folder.Start(), qPrintable(folder.sim.Error()));
    folder.Account(ServeAccount(listener.serverPort(), QString(), QStringLiteral("alice"), {}));
    Serve serve;
    serve.Start(folder.home.path());
    const QString connecting
        = QStringLiteral("info: łączenie z localhost:%1").arg(listener.serverPort());
    QVERIFY2(serve.WaitForLog(connecting), qPrintable(serve.log));
    QVERIFY2(serve.WaitForLog(QStringLiteral("warning: serwer nie odpowiedział w wyznaczonym "
                                             "czasie (20 s); ponowne łączenie za ")),
        qPrintable(serve.log));
    QVERIFY2(WaitUntil([&] { return serve.log.count(connecting) == 2 && taken == 2; }),
        qPrintable(serve.log));
    QCOMPARE(serve.process.state(), QProcess::Running);
}

// Logged in through a relay that then passes nothing on and closes nothing: an unanswered ping
// gives the connection up, the next attempt meets the same silence, and once the path carries
// again the service is back by itself. The keepalive's times are shortened for the test.
void TestServe::deadLinkNoticed()
{
    TcpRelay relay(m_notls.port);
    BoardFolder folder;
    QVERIFY2(folder.Start(), qPrintable(folder.sim.Error()));
    folder.Account(ServeAccount(relay.Port(), QString(), QStringLiteral("alice"), {})
                       .replace("[XMPP]\r\n", "[XMPP]\r\nrequire_tls=0\r\n"));
    Serve serve;
    serve.Start(folder.home.path(),
        { QStringLiteral("KIVOTEC_XMPP_TIMES=login=3000,idle=1000,answer=1000") });
    QVERIFY2(serve.WaitForLog(QStringLiteral("info: zalogowano jako")), qPrintable(serve.log));
    // The third ping goes out only once the second was answered.
    QVERIFY2(
        WaitUntil([&] { return relay.FromClients().count("<ping xmlns='urn:xmpp:ping'/>") >= 3; }),
        qPrintable(serve.log));
    QVERIFY2(!serve.log.contains(QStringLiteral("ponowne łączenie")), qPrintable(serve.log));

    relay.Stall();
    QVERIFY2(serve.WaitForLog(QStringLiteral("warning: serwer nie odpowiedział na ping w ciągu "
                                             "1 s; ponowne łączenie za ")),
        qPrintable(serve.log));
    QVERIFY2(serve.WaitForLog(QStringLiteral("warning: serwer nie odpowiedział w wyznaczonym "
                                             "czasie (3 s); ponowne łączenie za ")),
        qPrintable(serve.log));
    relay.Resume();
    QVERIFY2(WaitUntil([&serve] {
        return serve.log.count(QStringLiteral("info: zalogowano jako")) == 2;
    }),
        qPrintable(serve.log));
}

// The server comes back with a certificate of its own making: nobody may trust it for the
// service, which says so once, in Polish, with both fingerprints and the line to change, tries
// on, and logs in once the line names the new one.
void TestServe::newCertificateSaidOnce()
{
    Server own;
    QVERIFY2(own.Start(QStringLiteral(KIVOTEC_SOURCE_DIR "/scripts/xmpp-server.sh"),
                 QStringLiteral("tls")),
        qPrintable(own.error));
    const quint16 port = own.port;
    const QString old = own.fingerprint;
    BoardFolder folder;
    QVERIFY2(folder.Start(), qPrintable(folder.sim.Error()));
    folder.Account(ServeAccount(port, old, QStringLiteral("alice"), {}));
    Serve serve;
    serve.Start(folder.home.path());
    QVERIFY2(serve.WaitForLog(QStringLiteral("info: zalogowano jako")), qPrintable(serve.log));

    own.Stop();
    QVERIFY2(own.StartAgain(port, true), qPrintable(own.error));
    const QString fresh = own.fingerprint;
    QVERIFY(fresh != old);

    const QString said = QStringLiteral(
        "error: certyfikat serwera XMPP localhost nie jest potwierdzony przez system ani zaufany "
        "(certyfikat jest samopodpisany: wystawił go sam serwer, a nie urząd certyfikacji znany "
        "systemowi); zaufany odcisk SHA-256: %1, przedstawiony: %2; jeśli to ten serwer, zmień w "
        "sekcji [XMPP] pliku Konfiguracja.ini wiersz trusted_cert=%1 na trusted_cert=%2 (kolejne "
        "próby łączenia trwają)")
                             .arg(old, fresh);
    QVERIFY2(serve.WaitForLog(said), qPrintable(serve.log));
    // The attempt after it meets the same certificate and ends; nothing more is said of it.
    const int waits = int(serve.log.count(QStringLiteral("ponowne łączenie za")));
    QVERIFY2(
        WaitUntil([&] { return serve.log.count(QStringLiteral("ponowne łączenie za")) > waits; }),
        qPrintable(serve.log));
    QCOMPARE(serve.log.count(QStringLiteral("certyfikat serwera XMPP")), 1);
    QVERIFY2(!serve.log.contains(QStringLiteral("The certificate")), qPrintable(serve.log));

    folder.Account(ServeAccount(port, fresh, QStringLiteral("alice"), {}));
    QVERIFY2(WaitUntil(
                 [&serve] { return serve.log.count(QStringLiteral("info: zalogowano jako")) == 2; },
                 3 * kWait),
        qPrintable(serve.log));
    QCOMPARE(serve.process.state(), QProcess::Running);
    own.Stop();
}

QTEST_GUILESS_MAIN(TestServe)
#include "tst_serve.moc"
