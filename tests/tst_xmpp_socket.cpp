// SPDX-License-Identifier: GPL-3.0-or-later
// The XMPP link's socket layer against real sockets on 127.0.0.1: connect, read, write and
// disconnect notifications, and the error kind each failure is reported with.
#include "platform/client_socket.h"
#include "tests/support/local_connection.h"
#include "tests/support/memory_socket.h"

#include <QSignalSpy>
#include <QTcpSocket>
#include <QtTest>

using namespace sockettest;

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
    void memorySocketActsAlike_data();
    void memorySocketActsAlike();
    void errorTexts_data();
    void errorTexts();
    void certificateProblems_data();
    void certificateProblems();
};

void TestXmppSocket::connectReadWriteClose()
{
    LocalConnection c;
    QVERIFY(c.Listening());
    ClientSocket& socket = c.socket;
    QSignalSpy connected(&socket, &ClientSocket::OnConnect);
    QSignalSpy read(&socket, &ClientSocket::OnRead);
    QSignalSpy disconnected(&socket, &ClientSocket::OnDisconnect);
    QSignalSpy errors(&socket, &ClientSocket::OnError);
    socket.Open();
    QVERIFY(socket.Active());
    QTcpSocket* peer = c.Accept();
    QVERIFY(peer);
    QCOMPARE(connected.size(), 1);
    QVERIFY(socket.Connected());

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
    LocalConnection c;
    QVERIFY(c.Listening());
    ClientSocket& socket = c.socket;
    QSignalSpy disconnected(&socket, &ClientSocket::OnDisconnect);
    QSignalSpy errors(&socket, &ClientSocket::OnError);
    socket.Open();
    QTcpSocket* peer = c.Accept();
    QVERIFY(peer);
    peer->close();
    QTRY_COMPARE_WITH_TIMEOUT(disconnected.size(), 1, kWait);
    QVERIFY(errors.isEmpty());
    QVERIFY(!socket.Active());
}

// A blocking wait that runs out is the caller's "no answer", not a broken connection: Qt's socket
// reports it as SocketTimeoutError, which must not reach the window as a receive error.
void TestXmppSocket::waitEndingWithoutData()
{
    LocalConnection c;
    QVERIFY(c.Listening());
    ClientSocket& socket = c.socket;
    QSignalSpy read(&socket, &ClientSocket::OnRead);
    QSignalSpy disconnected(&socket, &ClientSocket::OnDisconnect);
    QSignalSpy errors(&socket, &ClientSocket::OnError);
    socket.Open();
    QTcpSocket* peer = c.Accept();
    QVERIFY(peer);

    QVERIFY(!socket.WaitForData(50));
    QVERIFY(!socket.WaitForData(50));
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
    // Read after the waits that ran out: whatever they had queued has come by now.
    QVERIFY(errors.isEmpty());
    QVERIFY(disconnected.isEmpty());
    QVERIFY(socket.Connected());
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
    const quint16 port = closedPort ? UnusedPort() : 5222;
    QVERIFY(port);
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
    LocalConnection c;
    QVERIFY(c.Listening());
    ClientSocket& socket = c.socket;
    QSignalSpy connected(&socket, &ClientSocket::OnConnect);
    socket.Open();
    socket.Open();
    QTRY_COMPARE_WITH_TIMEOUT(connected.size(), 1, kWait);
    socket.Open();
    // A connection begun anew would reach the listening socket before one made after it.
    QTcpSocket after;
    after.connectToHost(QHostAddress::LocalHost, c.server.serverPort());
    QVERIFY(after.waitForConnected(kWait));
    QVERIFY(c.Accept());
    QVERIFY(QTest::qWaitFor([&c] { return c.server.hasPendingConnections(); }, kWait));
    QCOMPARE(c.server.nextPendingConnection()->peerPort(), after.localPort());
    QVERIFY(!c.server.hasPendingConnections());
    QCOMPARE(connected.size(), 1);
}

void TestXmppSocket::memorySocketActsAlike_data()
{
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QByteArray>("received");
    QTest::addColumn<QByteArray>("read");
    QTest::addColumn<bool>("waited");
    QTest::addColumn<QByteArray>("dropped");
    QTest::newRow("open") << QStringList { "write <a/>", "arrive <b/>", "wait", "read",
        "write <c/>" } << QByteArray("<a/><c/>")
                          << QByteArray("<b/>") << true << QByteArray();
    QTest::newRow("nothing arrived")
        << QStringList { "wait" } << QByteArray() << QByteArray() << false << QByteArray();
    QTest::newRow("written after our close")
        << QStringList { "write <a/>", "close", "write <b/>", "wait" } << QByteArray("<a/>")
        << QByteArray() << false << QByteArray("<b/>");
    QTest::newRow("written after an abort")
        << QStringList { "abort", "write <b/>", "wait" } << QByteArray() << QByteArray() << false
        << QByteArray("<b/>");
    QTest::newRow("written after the server closed")
        << QStringList { "peer closes", "write <b/>", "wait" } << QByteArray() << QByteArray()
        << false << QByteArray("<b/>");
    // What had arrived can still be read after an ordinary end, not after an abort.
    QTest::newRow("arrived, then the server closed")
        << QStringList { "arrive <b/>", "peer closes", "wait", "read" } << QByteArray()
        << QByteArray("<b/>") << true << QByteArray();
    QTest::newRow("arrived, then our close")
        << QStringList { "arrive <b/>", "close", "wait", "read" } << QByteArray()
        << QByteArray("<b/>") << true << QByteArray();
    QTest::newRow("arrived, then an abort")
        << QStringList { "arrive <b/>", "abort", "wait", "read" } << QByteArray() << QByteArray()
        << false << QByteArray();
    QTest::newRow("ended three times") << QStringList { "close", "abort", "close" } << QByteArray()
                                       << QByteArray() << false << QByteArray();
}

// The in-memory socket the XMPP tests run on against ClientSocket over a real connection, step
// by step: what reaches the server, what a wait and a read give, and that the end is announced
// once. A write on an ended connection goes nowhere and raises no error in either.
void TestXmppSocket::memorySocketActsAlike()
{
    QFETCH(QStringList, steps);
    QFETCH(QByteArray, received);
    QFETCH(QByteArray, read);
    QFETCH(bool, waited);
    QFETCH(QByteArray, dropped);

    LocalConnection c;
    QVERIFY(c.Listening());
    QSignalSpy disconnected(&c.socket, &ClientSocket::OnDisconnect);
    QSignalSpy errors(&c.socket, &ClientSocket::OnError);
    c.socket.Open();
    QTcpSocket* peer = c.Accept();
    QVERIFY(peer);
    QByteArray serverGot;
    connect(peer, &QTcpSocket::readyRead, peer, [&] { serverGot += peer->readAll(); });
    xmpptest::MemorySocket memory;
    QByteArray realRead;
    QByteArray memoryRead;
    bool realWaited = false;
    bool memoryWaited = false;
    for (const QString& step : steps) {
        const QByteArray text = step.section(u' ', 1).toUtf8();
        if (step.startsWith(u"write")) {
            c.socket.SendText(text);
            memory.SendText(text);
            // Gone out before the next step: a Close while bytes are still on their way waits
            // for them, and what is written meanwhile goes too, which the memory socket leaves
            // out.
            if (c.socket.Connected())
                QTRY_VERIFY_WITH_TIMEOUT(serverGot.endsWith(text), kWait);
        } else if (step == u"close") {
            c.socket.Close();
            memory.Close();
        } else if (step == u"abort") {
            c.socket.Abort();
            memory.Abort();
        } else if (step == u"peer closes") {
            peer->close();
            QTRY_VERIFY_WITH_TIMEOUT(!c.socket.Active(), kWait);
            memory.PeerCloses();
        } else if (step.startsWith(u"arrive")) {
            peer->write(text);
            QTRY_VERIFY_WITH_TIMEOUT(c.socket.ReceiveLength() >= text.size(), kWait);
            memory.arrivals << text;
        } else if (step == u"wait") {
            realWaited = c.socket.WaitForData(50);
            memoryWaited = memory.WaitForData(50);
        } else if (step == u"read") {
            realRead += c.socket.ReceiveText();
            memoryRead += memory.ReceiveText();
        }
    }
    // Ended last in any case: the server's end sees the close after all that was let out.
    c.socket.Close();
    memory.Close();
    QTRY_COMPARE_WITH_TIMEOUT(peer->state(), QAbstractSocket::UnconnectedState, kWait);
    QTRY_COMPARE_WITH_TIMEOUT(disconnected.size(), 1, kWait);

    QCOMPARE(serverGot, received);
    QCOMPARE(realRead, read);
    QCOMPARE(realWaited, waited);
    QVERIFY(errors.isEmpty());
    QCOMPARE(memory.written, received);
    QCOMPARE(memoryRead, read);
    QCOMPARE(memoryWaited, waited);
    QCOMPARE(memory.disconnects, 1);
    QCOMPARE(memory.dropped, dropped);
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
