// SPDX-License-Identifier: GPL-3.0-or-later
// The main window against servers that stop talking: one that takes the connection and says
// nothing, and one that logs us in but never closes its stream. Neither may wedge the window.
#include "platform/client_socket.h"
#include "platform/widgets/message_box.h"
#include "platform/widgets/tpanel.h"
#include "tests/support/app_fixture.h"

#include <QMenu>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>
#include <optional>

namespace {

// Generous: the deadlines themselves are shortened, the machine may still be slow.
constexpr int kWait = 30000;

// A listening socket on 127.0.0.1. Silent, it never writes a byte; otherwise it opens the
// stream, offers nothing, accepts the old jabber:iq:auth login and then goes deaf: it never
// answers the closing tag.
struct StubServer
{
    QTcpServer server;
    QList<QTcpSocket*> clients;
    QByteArray received;
    bool silent = true;

    explicit StubServer(bool silentServer)
        : silent(silentServer)
    {
        server.listen(QHostAddress::LocalHost);
        QObject::connect(&server, &QTcpServer::newConnection, [this] {
            QTcpSocket* c = server.nextPendingConnection();
            clients << c;
            QObject::connect(c, &QTcpSocket::readyRead, [this, c] { Read(c); });
        });
    }
    ~StubServer() { qDeleteAll(clients); }
    void Read(QTcpSocket* c)
    {
        const QByteArray bytes = c->readAll();
        received += bytes;
        if (silent)
            return;
        if (bytes.contains("<stream:stream"))
            c->write("<?xml version='1.0'?><stream:stream xmlns='jabber:client' "
                     "xmlns:stream='http://etherx.jabber.org/streams' from='127.0.0.1' id='s1' "
                     "version='1.0'><stream:features/>");
        const QRegularExpressionMatch login
            = QRegularExpression("<iq id=\"(auth_\\d+)\"").match(QString::fromUtf8(bytes));
        if (login.hasMatch())
            c->write("<iq type='result' id='" + login.captured(1).toUtf8() + "'/>");
    }
};

// The main window in a working folder of its own, set to log in to a stub server of its own.
struct StubbedWindow
{
    WorkFolder dir;
    StubServer stub;
    MessageBoxRecorder boxes;
    std::optional<App> app;

    explicit StubbedWindow(bool silent)
        : stub(silent)
    {
        WriteFile(QStringLiteral("Konfiguracja.ini"),
            "[XMPP]\r\nusername=alice\r\nserver=127.0.0.1\r\nrequire_tls=0\r\nport="
                + QByteArray::number(stub.server.serverPort()) + "\r\n");
        app.emplace();
    }
};

}

class TestXmppDeadlines : public QObject
{
    Q_OBJECT
private slots:
    void silentServerLoginGivenUp();
    void disconnectWhileLoggingIn();
    void disconnectFromServerThatNeverCloses();

private:
    // loginMs: the session's login deadline for this connection.
    void Connect(App& app, StubServer& stub, int loginMs = 1000);
};

void TestXmppDeadlines::Connect(App& app, StubServer& stub, int loginMs)
{
    TForm1& f = *app.form;
    app.client.Password = QStringLiteral("alice-secret");
    f.XMPPSession->LoginDeadlineMs = loginMs;
    f.XMPPSession->CloseDeadlineMs = 500;
    f.XMPPMode->trigger();
    QVERIFY(f.XMPPMode->isChecked());
    // "Rozłącz" is there as soon as anything is connecting.
    QVERIFY(f.MnDisconnect->isEnabled());
    QTRY_VERIFY_WITH_TIMEOUT(stub.received.contains("<stream:stream"), kWait);
}

void TestXmppDeadlines::silentServerLoginGivenUp()
{
    StubbedWindow w(true);
    MessageBoxRecorder& boxes = w.boxes;
    App& app = *w.app;
    TForm1& f = *app.form;
    Connect(app, w.stub);
    QTRY_VERIFY_WITH_TIMEOUT(!boxes.Records().isEmpty(), kWait);
    QCOMPARE(boxes.Texts(),
        QStringList({ QStringLiteral(
            "Serwer XMPP nie odpowiedział w wyznaczonym czasie; połączenie przerwano.") }));
    QCOMPARE(boxes.Records().first().caption, QStringLiteral("Błąd XMPP"));
    QVERIFY(!f.XMPPSocket->Active());
    QVERIFY(!f.XMPPMode->isChecked());
    QVERIFY(f.MnConnect->menuAction()->isEnabled());
    QVERIFY(!f.MnDisconnect->isEnabled());
    QCOMPARE(f.PlXMPP->Caption(), QStringLiteral("Rozłączony"));
}

void TestXmppDeadlines::disconnectWhileLoggingIn()
{
    StubbedWindow w(true);
    MessageBoxRecorder& boxes = w.boxes;
    App& app = *w.app;
    TForm1& f = *app.form;
    // Long enough that only "Rozłącz" can end it.
    Connect(app, w.stub, kWait * 10);
    f.MnDisconnect->trigger();
    QTRY_VERIFY_WITH_TIMEOUT(!f.XMPPSocket->Active(), kWait);
    QVERIFY(!f.XMPPMode->isChecked());
    QVERIFY(f.MnConnect->menuAction()->isEnabled());
    QVERIFY2(boxes.Records().isEmpty(), qPrintable(boxes.Texts().join(u'|')));
}

void TestXmppDeadlines::disconnectFromServerThatNeverCloses()
{
    StubbedWindow w(false);
    MessageBoxRecorder& boxes = w.boxes;
    App& app = *w.app;
    TForm1& f = *app.form;
    Connect(app, w.stub);
    QTRY_COMPARE_WITH_TIMEOUT(f.PlXMPP->Caption(), QStringLiteral("Połączony"), kWait);
    QVERIFY(app.client.Authenticated);
    f.MnDisconnect->trigger();
    QTRY_VERIFY_WITH_TIMEOUT(w.stub.received.contains("</stream:stream>"), kWait);
    QTRY_VERIFY_WITH_TIMEOUT(!f.XMPPSocket->Active(), kWait);
    QVERIFY(!f.XMPPMode->isChecked());
    QCOMPARE(f.PlXMPP->Caption(), QStringLiteral("Rozłączony"));
    QVERIFY(f.MnConnect->menuAction()->isEnabled());
    QVERIFY2(boxes.Records().isEmpty(), qPrintable(boxes.Texts().join(u'|')));
}

QTEST_MAIN(TestXmppDeadlines)
#include "tst_xmpp_deadlines.moc"
