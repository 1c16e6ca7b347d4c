// Two kivotec-serve processes befriended to each other through one Prosody, each with its own
// simulated board: a reply of one that lands at the other starts no conversation between them.
#include "tests/support/serial_fixture.h"
#include "tests/support/serve_fixture.h"
#include "tests/support/work_folder.h"

#include <QTemporaryDir>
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
    void cleanupTestCase() { m_server.Stop(); }
    void noReplyLoopBetweenTwoServers();

private:
    Server m_server;
};

void TestServeLoop::initTestCase()
{
    QVERIFY2(m_server.Start(QStringLiteral(KIVOTEC_SOURCE_DIR "/scripts/xmpp-server.sh"),
                 QStringLiteral("tls")),
        qPrintable(m_server.error));
}

// Server A (alice) and server B (carol) have each other on their access lists and are
// subscribed both ways. A person on carol's account asks A from a phone; A's answer, once the
// phone has gone, is delivered to carol's server B, which must not answer it; a message from
// one of carol's "Serwer/..." resources gets no answer from A. Then half a minute of quiet.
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
    otherServer.Command(QStringLiteral("send ") + serverA + QStringLiteral(" cześć"));
    otherServer.Command(QStringLiteral("send ") + serverA + QStringLiteral(" stan"));
    QString reply;
    QVERIFY2(phone->Reply(serverA, QStringLiteral("pomoc"), reply), qPrintable(a.serve.log));
    QVERIFY2(reply.startsWith(QStringLiteral("Kivotec: można zapytać o:")), qPrintable(reply));
    // Asked, and gone before the answer: it goes to carol's account, where B has the top
    // priority.
    phone->Command(QStringLiteral("send ") + serverA + QStringLiteral(" stan"));
    phone.reset();
    // B tells of a message from A's full JID, whatever it does with it.
    QVERIFY2(b.serve.WaitForLog(serverA), qPrintable(b.serve.log + a.serve.log));

    // Whatever the two would say to each other, they have had half a minute to say it.
    QTest::qWait(30000);
    // A answered the phone twice and nobody else; B answered nobody.
    QCOMPARE(Count(a.serve.log, QStringLiteral("info: odpowiedź (")), 2);
    QCOMPARE(
        Count(a.serve.log, QStringLiteral("info: odpowiedź (pomoc) dla carol@localhost/phone")), 1);
    QCOMPARE(
        Count(a.serve.log, QStringLiteral("info: odpowiedź (stan) dla carol@localhost/phone")), 1);
    QCOMPARE(Count(b.serve.log, QStringLiteral("info: odpowiedź (")), 0);
    // What reached them unanswered: the other server's two messages at A, A's answer at B.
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
