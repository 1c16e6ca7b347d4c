// The XMPP link's socket layer against real sockets on 127.0.0.1: connect, read, write and
// disconnect notifications, and the error kind each failure is reported with.
#include "platform/client_socket.h"

#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QtTest>

namespace {

constexpr int kWait = 30000;

}

class TestXmppSocket : public QObject
{
    Q_OBJECT
private slots:
    void connectReadWriteClose();
    void serverCloses();
    void waitEndingWithoutData();
    void failures_data();
    void failures();
    void secondOpenWhileActive();
    void errorTexts_data();
    void errorTexts();
    void certificateProblems_data();
    void certificateProblems();
};

void TestXmppSocket::connectReadWriteClose()
{
    QTcpServer server;
    QVERIFY(server.listen(QHostAddress::LocalHost));
    ClientSocket socket;
    socket.SetHost("127.0.0.1");
    socket.SetPort(server.serverPort());
    QSignalSpy connected(&socket, &ClientSocket::OnConnect);
    QSignalSpy read(&socket, &ClientSocket::OnRead);
    QSignalSpy disconnected(&socket, &ClientSocket::OnDisconnect);
    QSignalSpy errors(&socket, &ClientSocket::OnError);
    socket.Open();
    QVERIFY(socket.Active());
    QTRY_COMPARE_WITH_TIMEOUT(connected.size(), 1, kWait);
    QVERIFY(socket.Connected());
    QTRY_VERIFY_WITH_TIMEOUT(server.hasPendingConnections(), kWait);
    QTcpSocket* peer = server.nextPendingConnection();

    socket.SendText("<stream:stream>ł");
    QTRY_COMPARE_WITH_TIMEOUT(peer->bytesAvailable(), qint64(17), kWait);
    QCOMPARE(peer->readAll(), QByteArray("<stream:stream>ł"));

    peer->write("<presence/>");
    QTRY_VERIFY_WITH_TIMEOUT(read.size() >= 1, kWait);
    QCOMPARE(socket.ReceiveLength(), qint64(11));
    QCOMPARE(socket.ReceiveText(), QByteArray("<presence/>"));
    QCOMPARE(socket.ReceiveLength(), qint64(0));

    socket.Close();
    QTRY_COMPARE_WITH_TIMEOUT(disconnected.size(), 1, kWait);
    QVERIFY(!socket.Connected());
    QVERIFY(errors.isEmpty());
}

// The server ending the connection is an ordinary disconnect, not an error.
void TestXmppSocket::serverCloses()
{
    QTcpServer server;
    QVERIFY(server.listen(QHostAddress::LocalHost));
    ClientSocket socket;
    socket.SetHost("127.0.0.1");
    socket.SetPort(server.serverPort());
    QSignalSpy disconnected(&socket, &ClientSocket::OnDisconnect);
    QSignalSpy errors(&socket, &ClientSocket::OnError);
    socket.Open();
    QTRY_VERIFY_WITH_TIMEOUT(server.hasPendingConnections(), kWait);
    QTcpSocket* peer = server.nextPendingConnection();
    QTRY_VERIFY_WITH_TIMEOUT(socket.Connected(), kWait);
    peer->close();
    QTRY_COMPARE_WITH_TIMEOUT(disconnected.size(), 1, kWait);
    QVERIFY(errors.isEmpty());
    QVERIFY(!socket.Active());
}

// A blocking wait that runs out is the caller's "no answer", not a broken connection: Qt's socket
// reports it as SocketTimeoutError, which must not reach the window as a receive error.
void TestXmppSocket::waitEndingWithoutData()
{
    QTcpServer server;
    QVERIFY(server.listen(QHostAddress::LocalHost));
    ClientSocket socket;
    socket.SetHost("127.0.0.1");
    socket.SetPort(server.serverPort());
    QSignalSpy read(&socket, &ClientSocket::OnRead);
    QSignalSpy disconnected(&socket, &ClientSocket::OnDisconnect);
    QSignalSpy errors(&socket, &ClientSocket::OnError);
    socket.Open();
    QTRY_VERIFY_WITH_TIMEOUT(server.hasPendingConnections(), kWait);
    QTcpSocket* peer = server.nextPendingConnection();
    QTRY_VERIFY_WITH_TIMEOUT(socket.Connected(), kWait);

    QVERIFY(!socket.WaitForData(50));
    QVERIFY(!socket.WaitForData(50));
    QTest::qWait(50);
    QVERIFY(errors.isEmpty());
    QVERIFY(disconnected.isEmpty());
    QVERIFY(socket.Connected());

    // The connection goes on: the next wait is answered, and so is an ordinary read. The peer
    // lives on this thread and writes only once the wait has begun: the wait serves it.
    QTimer::singleShot(50, peer, [peer] { peer->write("<message/>"); });
    QVERIFY(socket.WaitForData(kWait));
    QCOMPARE(socket.ReceiveText(), QByteArray("<message/>"));
    peer->write("<presence/>");
    QTRY_COMPARE_WITH_TIMEOUT(read.size(), 1, kWait);
    QCOMPARE(socket.ReceiveText(), QByteArray("<presence/>"));
    QVERIFY(errors.isEmpty());
}

void TestXmppSocket::failures_data()
{
    QTest::addColumn<QString>("host");
    QTest::addColumn<bool>("closedPort");
    QTest::addColumn<int>("kind");
    QTest::newRow("nobody listens") << "127.0.0.1" << true << int(ClientSocket::Connect);
    // RFC 2606 keeps .invalid from ever resolving.
    QTest::newRow("name does not resolve")
        << "kivotec.invalid" << false << int(ClientSocket::Lookup);
}

void TestXmppSocket::failures()
{
    QFETCH(QString, host);
    QFETCH(bool, closedPort);
    QFETCH(int, kind);
    quint16 port = 5222;
    if (closedPort) {
        QTcpServer probe;
        QVERIFY(probe.listen(QHostAddress::LocalHost));
        port = probe.serverPort();
    }
    ClientSocket socket;
    socket.SetHost(host);
    socket.SetPort(port);
    QSignalSpy connected(&socket, &ClientSocket::OnConnect);
    QSignalSpy disconnected(&socket, &ClientSocket::OnDisconnect);
    QSignalSpy errors(&socket, &ClientSocket::OnError);
    socket.Open();
    QTRY_COMPARE_WITH_TIMEOUT(errors.size(), 1, 60000);
    QCOMPARE(errors[0][0].toInt(), kind);
    QTRY_VERIFY_WITH_TIMEOUT(!socket.Active(), kWait);
    QVERIFY(connected.isEmpty());
    QVERIFY(disconnected.isEmpty());
    // Nothing goes anywhere on a socket that never connected.
    socket.SendText("x");
    QCOMPARE(errors.size(), 1);
}

// Activating a socket that is connecting or connected starts nothing new.
void TestXmppSocket::secondOpenWhileActive()
{
    QTcpServer server;
    QVERIFY(server.listen(QHostAddress::LocalHost));
    ClientSocket socket;
    socket.SetHost("127.0.0.1");
    socket.SetPort(server.serverPort());
    QSignalSpy connected(&socket, &ClientSocket::OnConnect);
    socket.Open();
    socket.Open();
    QTRY_COMPARE_WITH_TIMEOUT(connected.size(), 1, kWait);
    socket.Open();
    QTest::qWait(100);
    QCOMPARE(connected.size(), 1);
    QTRY_VERIFY_WITH_TIMEOUT(server.hasPendingConnections(), kWait);
    server.nextPendingConnection();
    QVERIFY(!server.hasPendingConnections());
}

void TestXmppSocket::errorTexts_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("text");
    QTest::newRow("general") << 0 << "Wystąpił nieokreślony błąd w komunikacji";
    QTest::newRow("send") << 1 << "Błąd w wysyłaniu ";
    QTest::newRow("receive") << 2 << "Błąd w odbieraniu danych";
    QTest::newRow("connect") << 3 << "Błąd w połączeniu z serwerem.";
    QTest::newRow("disconnect") << 4 << "Błąd w rozłączaniu ";
    QTest::newRow("accept") << 5 << "Błąd przy próbie akceptacji połączenia klienta";
    QTest::newRow("lookup") << 6 << "Brak dostępu do sieci internetowej";
    QTest::newRow("anything else") << 42 << "Brak dostępu do sieci internetowej";
}

void TestXmppSocket::errorTexts()
{
    QFETCH(int, kind);
    QFETCH(QString, text);
    QCOMPARE(ClientSocket::ErrorText(kind), text);
}

void TestXmppSocket::certificateProblems_data()
{
    QTest::addColumn<QList<int>>("errors");
    QTest::addColumn<QStringList>("problems");
    QTest::newRow("self-signed") << QList<int> { QSslError::SelfSignedCertificate }
                                 << QStringList { "self-signed" };
    QTest::newRow("self-signed chain, expired, wrong name, each once")
        << QList<int> { QSslError::SelfSignedCertificateInChain, QSslError::CertificateExpired,
               QSslError::HostNameMismatch, QSslError::SelfSignedCertificate }
        << QStringList { "self-signed", "expired", "host-mismatch" };
    QTest::newRow("issuer unknown, not yet valid") << QList<int> {
        QSslError::UnableToGetLocalIssuerCertificate, QSslError::CertificateNotYetValid
    } << QStringList { "unknown-issuer", "not-yet-valid" };
    QTest::newRow("revoked has no sentence of its own")
        << QList<int> { QSslError::CertificateRevoked } << QStringList { "other" };
}

void TestXmppSocket::certificateProblems()
{
    QFETCH(QList<int>, errors);
    QFETCH(QStringList, problems);
    QList<QSslError> list;
    for (int e : errors)
        list << QSslError(QSslError::SslError(e));
    QCOMPARE(CertificateProblems(list), problems);
}

QTEST_GUILESS_MAIN(TestXmppSocket)
#include "tst_xmpp_socket.moc"
