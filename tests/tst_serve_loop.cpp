// SPDX-License-Identifier: GPL-3.0-or-later
// No reply of any kind goes to another server or answers our own kind of reply: every body that
// would draw one from a phone, sent from a "Serwer/..." resource or starting with "Kivotec: ",
// draws nothing (a ping answered after it proves it) and reaches no board; and two kivotec-serve
// befriended to each other through one Prosody, each with its own board, start no conversation.
#include "tests/support/serve_fixture.h"
#include "tests/support/work_folder.h"

#include <QTest>
#include <memory>

using namespace xmpptest;

namespace {

// A working folder with its board on a pseudo-terminal; extra are board-sim's options.
struct BoardHome
{
    QTemporaryDir home;
    BoardSimProcess sim;
    Serve serve;

    bool Start(const Server& server, const QString& user, const QByteArray& access,
        const QStringList& extra, QString& error)
    {
        const QString link = home.filePath(QStringLiteral("board"));
        if (!sim.Start(QStringList { QStringLiteral("--frozen"), QStringLiteral("--link"), link }
                + extra)) {
            error = sim.Error();
            return false;
        }
        WriteFile(home.filePath(QStringLiteral("configport.ini")),
            "[Serial]\r\nPort=" + link.toLocal8Bit() + "\r\n");
        WriteFile(
            home.filePath(QStringLiteral("Konfiguracja.ini")), ServeAccount(server, user, access));
        serve.Start(home.path());
        return true;
    }
};

int Count(const QString& log, const QString& text) { return int(log.count(text)); }

}

class TestServeLoop : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    // First: it needs alice and carol not yet subscribed to each other.
    void noReplyLoopBetweenTwoServers();
    void everyReplyKindObeysTheRule_data();
    void everyReplyKindObeysTheRule();

private:
    Server m_server;
    // One server for the rows: carol may control, bob may view, each from any resource.
    std::unique_ptr<ServeHome> m_board;
    std::unique_ptr<Contact> m_carolServer;
    std::unique_ptr<Contact> m_bobServer;
    std::unique_ptr<Contact> m_carolPhone;
};

void TestServeLoop::initTestCase()
{
    QVERIFY2(m_server.Start(QStringLiteral(KIVOTEC_SOURCE_DIR "/scripts/xmpp-server.sh"),
                 QStringLiteral("tls")),
        qPrintable(m_server.error));
}

void TestServeLoop::cleanupTestCase()
{
    m_carolServer.reset();
    m_bobServer.reset();
    m_carolPhone.reset();
    m_board.reset();
    m_server.Stop();
}

void TestServeLoop::everyReplyKindObeysTheRule_data()
{
    QTest::addColumn<QString>("who");
    QTest::addColumn<QString>("body");
    // From carol's and bob's "Serwer/..." resources: each body draws, from a phone, the reply
    // kind the row is named after.
    const auto row = [](const char* name, const QString& who, const QString& body) {
        QTest::newRow(name) << who << body;
    };
    row("server: help", "carol server", "cześć");
    row("server: help asked for", "carol server", "pomoc");
    row("server: state in words", "carol server", "stan");
    row("server: state frame", "carol server", "at+state?");
    row("server: output frame", "carol server", "at+port3=1");
    row("server: log", "carol server", "at+log1h=temperatura");
    row("server: n/a", "carol server", "at+log1h=nieznany");
    row("server: too long", "carol server", "at+port3=1 " + QString(60, u'x'));
    row("server: one command a body", "carol server", "at+state?\nat+port3=1");
    row("server: view refusal", "bob server", "at+port3=1");
    // Our own kind of reply, from a phone: a body holding at+ no longer slips past.
    row("mark: help", "carol phone", "Kivotec: można zapytać o: nic");
    row("mark: state in words", "carol phone", "Kivotec: stan");
    row("mark: state frame", "carol phone", "Kivotec: at+state?");
    row("mark: output", "carol phone", "Kivotec: at+port3=1");
    row("mark: too long", "carol phone", "Kivotec: at+port3=1 " + QString(60, u'x'));
    row("mark: one command a body", "carol phone", "Kivotec: at+state?\nat+port3=1");
}

void TestServeLoop::everyReplyKindObeysTheRule()
{
    QFETCH(QString, who);
    QFETCH(QString, body);
    if (!m_board) {
        m_board = std::make_unique<ServeHome>();
        QString error;
        QVERIFY2(m_board->Start(m_server, "carol@localhost=control\r\nbob@localhost=view\r\n",
                     { QStringLiteral("--frozen") }, error),
            qPrintable(error));
        m_carolPhone = std::make_unique<Contact>();
        QVERIFY2(m_board->Join(*m_carolPhone, m_server, QStringLiteral("carol"), error),
            qPrintable(error));
        m_carolServer = std::make_unique<Contact>();
        m_bobServer = std::make_unique<Contact>();
        QVERIFY(m_carolServer->Start(
            m_server.port, QStringLiteral("carol"), QStringLiteral("Serwer/pc/ttyS9/C000")));
        QVERIFY(m_bobServer->Start(
            m_server.port, QStringLiteral("bob"), QStringLiteral("Serwer/pc2/ttyS8/C000")));
        m_bobServer->Command(QStringLiteral("subscribe alice@localhost"));
        QVERIFY2(m_bobServer->Presence(QStringLiteral("subscribed"), QStringLiteral("alice@")),
            qPrintable(m_board->serve.log));
        // What a phone gets for the same bodies, once: the rows' replies are real ones.
        QStringList replies;
        QVERIFY(m_carolPhone->Ask(m_board->jid, QStringLiteral("pomoc"), replies));
        QCOMPARE(replies.size(), 1);
        m_board->commands.NewCommands();
    }
    Contact& contact = who == QStringLiteral("carol server") ? *m_carolServer
        : who == QStringLiteral("bob server")                ? *m_bobServer
                                                             : *m_carolPhone;
    const int unanswered = Count(m_board->serve.log, QStringLiteral(" bez odpowiedzi"));
    const qsizetype audit = m_board->AuditLines().size();
    QStringList replies;
    QVERIFY2(contact.Ask(m_board->jid, body, replies), qPrintable(m_board->serve.log));
    QCOMPARE(replies, QStringList());
    QCOMPARE(m_board->commands.NewCommands(), QStringList());
    QCOMPARE(m_board->AuditLines().size(), audit);
    QCOMPARE(Count(m_board->serve.log, QStringLiteral(" bez odpowiedzi")), unanswered + 1);
    QCOMPARE(Count(m_board->serve.log, QStringLiteral("info: odpowiedź (")), 1);
}

// Server A (alice) and server B (carol) have each other on their access lists and are
// subscribed both ways. A person on carol's account asks A from a phone; A's answer, once the
// phone has gone, is delivered to carol's server B, which must not answer it; a message from
// one of carol's "Serwer/..." resources gets no answer from A. B says in its log that it leaves
// A's message unanswered: that is where a conversation would have begun.
void TestServeLoop::noReplyLoopBetweenTwoServers()
{
    QString error;
    // A's board answers late, so that its answer to "stan" comes after the phone has left.
    BoardHome a;
    QVERIFY2(a.Start(m_server, QStringLiteral("alice"), "carol@localhost=control\r\n",
                 { QStringLiteral("--delay"), QStringLiteral("300") }, error),
        qPrintable(error));
    BoardHome b;
    QVERIFY2(b.Start(m_server, QStringLiteral("carol"), "alice@localhost=control\r\n", {}, error),
        qPrintable(error));
    QVERIFY2(a.serve.WaitForLog(QStringLiteral("info: zalogowano jako alice@localhost/Serwer/")),
        qPrintable(a.serve.log));
    QVERIFY2(b.serve.WaitForLog(QStringLiteral("info: zalogowano jako carol@localhost/Serwer/")),
        qPrintable(b.serve.log));

    // The phone asks A for carol's account; A approves and asks back, which B approves.
    auto phone = std::make_unique<Contact>();
    QVERIFY2(phone->Start(m_server.port, QStringLiteral("carol")), qPrintable(a.serve.log));
    phone->Command(QStringLiteral("subscribe alice@localhost"));
    QString serverA;
    QVERIFY2(phone->Presence(
                 QStringLiteral("available"), QStringLiteral("alice@localhost/Serwer/"), &serverA),
        qPrintable(a.serve.log));
    QVERIFY2(b.serve.WaitForLog(QStringLiteral("subskrypcja alice@localhost przyjęta")),
        qPrintable(b.serve.log));

    Contact otherServer;
    QVERIFY2(otherServer.Start(
                 m_server.port, QStringLiteral("carol"), QStringLiteral("Serwer/pc/ttyS9/C000")),
        qPrintable(a.serve.log));
    QStringList replies;
    QVERIFY(otherServer.Ask(serverA, QStringLiteral("cześć"), replies));
    QCOMPARE(replies, QStringList());
    QVERIFY(otherServer.Ask(serverA, QStringLiteral("stan"), replies));
    QCOMPARE(replies, QStringList());
    QString reply;
    QVERIFY2(phone->Reply(serverA, QStringLiteral("pomoc"), reply), qPrintable(a.serve.log));
    QVERIFY2(reply.startsWith(QStringLiteral("Kivotec: można zapytać o:")), qPrintable(reply));
    // Asked, and gone before the answer: it goes to carol's account, where B has the top
    // priority.
    phone->Command(QStringLiteral("send ") + serverA + QStringLiteral(" stan"));
    phone.reset();
    // B takes A's answer and leaves it unanswered: no conversation can begin.
    QVERIFY2(b.serve.WaitForLog(QStringLiteral("info: wiadomość od ") + serverA
                 + QStringLiteral(" bez odpowiedzi")),
        qPrintable(b.serve.log + a.serve.log));
    // A answered the phone twice and nobody else; B answered nobody.
    QCOMPARE(Count(a.serve.log, QStringLiteral("info: odpowiedź (")), 2);
    QCOMPARE(
        Count(a.serve.log, QStringLiteral("info: odpowiedź (pomoc) dla carol@localhost/phone")), 1);
    QCOMPARE(
        Count(a.serve.log, QStringLiteral("info: odpowiedź (stan) dla carol@localhost/phone")), 1);
    QCOMPARE(Count(b.serve.log, QStringLiteral("info: odpowiedź (")), 0);
    QCOMPARE(Count(a.serve.log,
                 QStringLiteral("info: wiadomość od carol@localhost/Serwer/pc/ttyS9/C000 bez "
                                "odpowiedzi")),
        2);
    QCOMPARE(Count(a.serve.log, QStringLiteral(" bez odpowiedzi")), 2);
    QCOMPARE(Count(b.serve.log, QStringLiteral(" bez odpowiedzi")), 1);
    QCOMPARE(otherServer.Messages(), 0);
}

QTEST_GUILESS_MAIN(TestServeLoop)
#include "tst_serve_loop.moc"
