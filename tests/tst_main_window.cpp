// SPDX-License-Identifier: GPL-3.0-or-later
// The main window as the user first meets it: its controls, menus and start-up settings, and
// the XMPP settings command with Konfiguracja.ini.
#include "app/link_status.h"
#include "app/tform1.h"
#include "dialogs/tfrxmpplogin.h"
#include "platform/client_socket.h"
#include "platform/com_port.h"
#include "platform/widgets/message_box.h"
#include "platform/widgets/tpanel.h"
#include "server/certificate_text.h"
#include "tests/support/app_fixture.h"
#include "xmpp/password_scramble.h"
#include "xmpp/xmpp.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTabWidget>
#include <QTcpServer>
#include <QTest>
#include <QTimer>
#include <memory>

class TestMainWindow : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void windowGeometry();
    void statusBarControls_data();
    void statusBarControls();
    void statusBarLook();
    void menuItems_data();
    void menuItems();
    void startsWithNoSettingsFile();
    void startsWithSettingsFile_data();
    void startsWithSettingsFile();
    void portPathShowsItsLastPart_data();
    void portPathShowsItsLastPart();
    void connectionSettings_data();
    void connectionSettings();
    void linkStatus_data();
    void linkStatus();
    void setupSavesPassword();
    void setupWithoutSavingKeepsPasswordInMemory();
    void setupShowsPasswordFromMemory();
    void setupCancelWritesNothing();
    void setupRefusedWriteStopsCommand();
    void setupServerWithPort_data();
    void setupServerWithPort();
    void portReadAtEveryConnection_data();
    void portReadAtEveryConnection();
    void certificateQuestion_data();
    void certificateQuestion();

private:
    std::unique_ptr<WorkFolder> m_dir;
};

void TestMainWindow::init()
{
    m_dir = std::make_unique<WorkFolder>();
    QVERIFY(m_dir->IsValid());
}

void TestMainWindow::cleanup() { m_dir.reset(); }

void TestMainWindow::windowGeometry()
{
    App app;
    TForm1& f = *app.form;
    f.show();
    QVERIFY(QTest::qWaitForWindowExposed(&f));
    QCOMPARE(f.windowTitle(), QStringLiteral("Kivotec"));
    QCOMPARE(f.centralWidget()->size(), QSize(668, 453));
    // It opens at the dashboard's size and may be made larger, never smaller.
    QCOMPARE(f.minimumSize(), f.size());
    QVERIFY(f.maximumWidth() > 668 && f.maximumHeight() > f.height());
    QVERIFY(!(f.windowFlags() & Qt::MSWindowsFixedSizeDialogHint));
    QCOMPARE(f.PageControl2->geometry(), QRect(0, 0, 668, 385));
    QCOMPARE(f.PlStatus->geometry(), QRect(0, 385, 668, 68));
    QCOMPARE(f.PlStatus->BevelOuter(), Bevel::Lowered);
    QVERIFY(f.PageControl2->documentMode());
    for (QPushButton* b : { f.BtnSubPage, f.BtnAddPage }) {
        QCOMPARE(b->size(), QSize(17, 14));
        QVERIFY(!b->isEnabled());
        QCOMPARE(b->cursor().shape(), Qt::PointingHandCursor);
    }
    QCOMPARE(f.BtnSubPage->text(), QStringLiteral("-"));
    QCOMPARE(f.BtnAddPage->text(), QStringLiteral("+"));
    QVERIFY(!f.Timer1->isActive());
    QVERIFY(!f.Timer2->isActive());
    QCOMPARE(f.Timer1->interval(), 1000);
    QCOMPARE(f.Timer2->interval(), 500);
}

void TestMainWindow::statusBarControls_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QRect>("geometry");
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<QString>("text");
    QTest::newRow("PlRemoteJID") << "PlRemoteJID" << QRect(10, 6, 649, 24) << false << "";
    QTest::newRow("LbCon") << "LbCon" << QRect(9, 36, 60, 25) << true << "ttyS0";
    QTest::newRow("PlSerial") << "PlSerial" << QRect(69, 36, 89, 25) << false << "Rozłączony";
    QTest::newRow("LbSelChan") << "LbSelChan" << QRect(168, 36, 52, 25) << true << "Kanał";
    QTest::newRow("CbSelChan") << "CbSelChan" << QRect(224, 36, 73, 25) << false << "";
    QTest::newRow("PlServer") << "PlServer" << QRect(340, 36, 145, 24) << false << "";
    QTest::newRow("LbXMPP") << "LbXMPP" << QRect(516, 36, 55, 25) << true << "XMPP";
    QTest::newRow("PlXMPP") << "PlXMPP" << QRect(570, 36, 89, 25) << false << "Rozłączony";
}

void TestMainWindow::statusBarControls()
{
    QFETCH(QString, name);
    QFETCH(QRect, geometry);
    QFETCH(bool, enabled);
    QFETCH(QString, text);
    App app;
    QWidget* w = app.form->PlStatus->findChild<QWidget*>(name);
    QVERIFY(w);
    QCOMPARE(w->parentWidget(), app.form->PlStatus);
    QCOMPARE(w->geometry(), geometry);
    QCOMPARE(w->isEnabled(), enabled);
    if (auto* panel = qobject_cast<TPanel*>(w))
        QCOMPARE(panel->Caption(), text);
    else if (auto* label = qobject_cast<QLabel*>(w))
        QCOMPARE(label->text(), text);
    else if (auto* combo = qobject_cast<QComboBox*>(w))
        QCOMPARE(combo->currentText(), text);
    else
        QFAIL("unexpected control kind");
}

void TestMainWindow::statusBarLook()
{
    App app;
    TForm1& f = *app.form;
    for (QLabel* l : { f.LbCon, f.LbSelChan, f.LbXMPP }) {
        QCOMPARE(l->font().family(), QStringLiteral("Arial"));
        QCOMPARE(l->font().pixelSize(), 15);
        QVERIFY(l->font().bold());
        QCOMPARE(l->alignment(), Qt::AlignCenter);
        QCOMPARE(l->palette().color(QPalette::WindowText), QColor(0, 0, 255));
    }
    for (TPanel* p : { f.PlSerial, f.PlXMPP }) {
        QCOMPARE(p->BevelOuter(), Bevel::Lowered);
        QCOMPARE(p->BevelInner(), Bevel::Space);
        QCOMPARE(p->font().pixelSize(), 13);
        QCOMPARE(p->FontColor(), clNavy);
    }
    QCOMPARE(f.PlRemoteJID->FontColor(), clBlue);
    QCOMPARE(f.PlRemoteJID->font().pixelSize(), 16);
    QCOMPARE(f.PlRemoteJID->cursor().shape(), Qt::PointingHandCursor);
    QCOMPARE(f.PlServer->cursor().shape(), Qt::PointingHandCursor);
    QCOMPARE(f.PlServer->font().pixelSize(), 11);
    QCOMPARE(f.CbSelChan->font().pixelSize(), 16);
}

void TestMainWindow::menuItems_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("under");
    QTest::addColumn<bool>("enabled");
    QTest::newRow("Poczenie1") << "Poczenie1"
                               << "Połączenie"
                               << "" << true;
    QTest::newRow("MnConnect") << "MnConnect"
                               << "Połącz"
                               << "Poczenie1" << true;
    QTest::newRow("SerialMode") << "SerialMode"
                                << "Port szeregowy"
                                << "MnConnect" << true;
    QTest::newRow("XMPPMode") << "XMPPMode"
                              << "XMPP"
                              << "MnConnect" << true;
    QTest::newRow("MnDisconnect") << "MnDisconnect"
                                  << "Rozłącz"
                                  << "Poczenie1" << false;
    QTest::newRow("HC12Mode") << "HC12Mode"
                              << "Moduł komunikacji bezprzewodowej HC-12"
                              << "Poczenie1" << true;
    QTest::newRow("MnExit") << "MnExit"
                            << "Zakończ"
                            << "Poczenie1" << true;
    // Nothing to edit before a set is built: the menu says so in place of its commands.
    QTest::newRow("MnDashboard") << "MnDashboard"
                                 << "Pulpit"
                                 << "" << true;
    QTest::newRow("MnDashboardHint") << "MnDashboardHint"
                                     << "Pulpit można zmieniać po połączeniu z płytką"
                                     << "MnDashboard" << false;
    QTest::newRow("MnPageEdit") << "MnPageEdit"
                                << "Konfiguracja karty..."
                                << "MnDashboard" << false;
    QTest::newRow("MnPanelEdit") << "MnPanelEdit"
                                 << "Konfiguracja kontrolki"
                                 << "MnDashboard" << false;
    QTest::newRow("MnAddPage") << "MnAddPage"
                               << "Dodaj stronę"
                               << "MnDashboard" << false;
    QTest::newRow("MnSubPage") << "MnSubPage"
                               << "Usuń ostatnią stronę"
                               << "MnDashboard" << false;
    QTest::newRow("Ustawienia") << "Ustawienia"
                                << "Ustawienia"
                                << "" << true;
    QTest::newRow("PortCOM") << "PortCOM"
                             << "Port COM"
                             << "Ustawienia" << true;
    QTest::newRow("XMPPSetup") << "XMPPSetup"
                               << "XMPP"
                               << "Ustawienia" << true;
}

void TestMainWindow::menuItems()
{
    QFETCH(QString, name);
    QFETCH(QString, caption);
    QFETCH(QString, under);
    QFETCH(bool, enabled);
    App app;
    QAction* item = app.form->findChild<QAction*>(name);
    if (!item) {
        auto* menu = app.form->findChild<QMenu*>(name);
        QVERIFY2(menu, qPrintable(name));
        item = menu->menuAction();
    }
    QCOMPARE(item->text(), caption);
    QCOMPARE(item->isEnabled(), enabled);
    QVERIFY(!item->isChecked());
    QList<QAction*> siblings;
    if (under.isEmpty())
        siblings = app.form->menuBar()->actions();
    else
        siblings = app.form->findChild<QMenu*>(under)->actions();
    QVERIFY(siblings.contains(item));
}

void TestMainWindow::startsWithNoSettingsFile()
{
    App app;
    TForm1& f = *app.form;
    QVERIFY(!f.HC12Mode->isChecked());
    QCOMPARE(app.client.UserName, QString());
    QCOMPARE(app.client.Password, QString());
    QCOMPARE(f.XMPPSocket->Host(), QString());
    QCOMPARE(f.XMPPSocket->Port(), quint16(5222));
    QCOMPARE(app.client.Socket, f.XMPPSocket);
    QCOMPARE(app.client.ClientName, QStringLiteral("Moxtrel"));
    QCOMPARE(app.client.ClientVersion, QStringLiteral("1.1"));
    QCOMPARE(f.LbCon->text(), QStringLiteral("ttyS0"));
    // Reading settings creates no file.
    QVERIFY(!QFile::exists(QStringLiteral("Konfiguracja.ini")));
    QVERIFY(!QFile::exists(QStringLiteral("configport.ini")));
}

void TestMainWindow::startsWithSettingsFile_data()
{
    QTest::addColumn<QByteArray>("hc12");
    QTest::addColumn<bool>("marked");
    QTest::newRow("1") << QByteArray("1") << true;
    QTest::newRow("5 reads as on") << QByteArray("5") << true;
    QTest::newRow("0x1 reads as on") << QByteArray("0x1") << true;
    QTest::newRow("0") << QByteArray("0") << false;
    QTest::newRow("word reads as off") << QByteArray("tak") << false;
}

void TestMainWindow::startsWithSettingsFile()
{
    QFETCH(QByteArray, hc12);
    QFETCH(bool, marked);
    const QString password = QString::fromUtf8("hasło z ąę");
    WriteFile(QStringLiteral("Konfiguracja.ini"),
        "[Main]\r\nHC12Mode=" + hc12 + "\r\n[XMPP]\r\nusername=warsztat\r\n"
            + "server=jabber.example.org\r\npassword=" + ScramblePassword(password).toLatin1()
            + "\r\nsave_password=1\r\n");
    WriteFile(QStringLiteral("configport.ini"), "[Serial]\r\nPort=COM3\r\nBaudRate=fast\r\n");
    App app;
    QCOMPARE(app.form->HC12Mode->isChecked(), marked);
    QCOMPARE(app.client.UserName, QStringLiteral("warsztat"));
    QCOMPARE(app.client.Password, password);
    QCOMPARE(app.form->XMPPSocket->Host(), QStringLiteral("jabber.example.org"));
    QCOMPARE(app.form->LbCon->text(), QStringLiteral("COM3"));
    QCOMPARE(app.form->Serial->Settings().BaudRate, 9600);
}

void TestMainWindow::connectionSettings_data()
{
    QTest::addColumn<QByteArray>("lines");
    QTest::addColumn<int>("port");
    QTest::addColumn<bool>("requireTls");
    QTest::addColumn<QString>("trusted");
    QTest::newRow("absent") << QByteArray() << 5222 << true << "";
    QTest::newRow("set") << QByteArray("port=5280\r\nrequire_tls=0\r\ntrusted_cert=AB:CD\r\n")
                         << 5280 << false << "AB:CD";
    QTest::newRow("garbage") << QByteArray("port=dużo\r\nrequire_tls=nie\r\n") << 5222 << true
                             << "";
}

void TestMainWindow::connectionSettings()
{
    QFETCH(QByteArray, lines);
    QFETCH(int, port);
    QFETCH(bool, requireTls);
    QFETCH(QString, trusted);
    WriteFile(QStringLiteral("Konfiguracja.ini"), "[XMPP]\r\nserver=example.org\r\n" + lines);
    App app;
    QCOMPARE(int(app.form->XMPPSocket->Port()), port);
    QCOMPARE(app.client.RequireTls, requireTls);
    QCOMPARE(app.client.TrustedCert, trusted);
    // The application never writes these keys.
    QCOMPARE(
        ReadFile(QStringLiteral("Konfiguracja.ini")), "[XMPP]\r\nserver=example.org\r\n" + lines);
}

void TestMainWindow::portPathShowsItsLastPart_data()
{
    QTest::addColumn<QString>("port");
    QTest::addColumn<QString>("shortName");
    QTest::addColumn<bool>("elided");
    QTest::newRow("short name") << "COM3"
                                << "COM3" << false;
    QTest::newRow("name wider than the label") << "demo-board"
                                               << "demo-board" << true;
    QTest::newRow("by-id path") << "/dev/serial/by-id/usb-FTDI_FT232R-if00-port0"
                                << "usb-FTDI_FT232R-if00-port0" << true;
}

// The label keeps the end of the name, where "port0" or "board" tells one adapter from another.
void TestMainWindow::portPathShowsItsLastPart()
{
    QFETCH(QString, port);
    QFETCH(QString, shortName);
    QFETCH(bool, elided);
    WriteFile(QStringLiteral("configport.ini"), "[Serial]\r\nPort=" + port.toUtf8() + "\r\n");
    App app;
    const QLabel* label = app.form->LbCon;
    const QString text = label->text();
    QCOMPARE(label->toolTip(), port);
    QCOMPARE(app.form->Serial->Port(), port);
    QVERIFY2(label->fontMetrics().horizontalAdvance(text) <= label->contentsRect().width(),
        qPrintable(text));
    if (!elided) {
        QCOMPARE(text, shortName);
    } else {
        QVERIFY2(text.startsWith(QChar(0x2026)), qPrintable(text));
        QVERIFY2(text.size() > 2 && shortName.endsWith(text.mid(1)), qPrintable(text));
    }
}

void TestMainWindow::linkStatus_data()
{
    QTest::addColumn<int>("state");
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<bool>("parentColor");
    QTest::addColumn<int>("color");
    QTest::newRow("disconnected") << 0 << false << "Rozłączony" << true << 0;
    QTest::newRow("error") << 1 << true << "Błąd" << false << int(clRed);
    QTest::newRow("connected") << 2 << true << "Połączony" << false << int(clLime);
    QTest::newRow("board does not answer")
        << 3 << true << "Nie odpowiada" << false << int(clYellow);
    QTest::newRow("port gone, opened again") << 4 << true << "Odłączony" << false << int(clRed);
}

void TestMainWindow::linkStatus()
{
    QFETCH(int, state);
    QFETCH(bool, enabled);
    QFETCH(QString, caption);
    QFETCH(bool, parentColor);
    QFETCH(int, color);
    TPanel panel;
    SetLinkStatus(&panel, LinkStatus(state));
    QCOMPARE(panel.isEnabled(), enabled);
    QCOMPARE(panel.Caption(), caption);
    QCOMPARE(panel.ParentColor(), parentColor);
    if (!parentColor)
        QCOMPARE(panel.Color(), color);
    // Any other state leaves the panel as it was.
    SetLinkStatus(&panel, LinkStatus(5));
    SetLinkStatus(&panel, LinkStatus(-1));
    QCOMPARE(panel.Caption(), caption);
    QCOMPARE(panel.isEnabled(), enabled);
}

void TestMainWindow::setupSavesPassword()
{
    const QString password = QString::fromUtf8("Żółw→7");
    {
        App app;
        MessageBoxRecorder boxes;
        app.Setup([&](TFrXMPPLogin& d) {
            d.EdUsername->setText(QStringLiteral("warsztat"));
            d.EdServer->setText(QStringLiteral("jabber.example.org"));
            d.EdPassword->setText(password);
            d.ChbxSavePassword->setChecked(true);
            d.BtnSave->click();
        });
        QVERIFY(boxes.Records().isEmpty());
        QCOMPARE(app.client.UserName, QStringLiteral("warsztat"));
        QCOMPARE(app.client.Password, password);
        QCOMPARE(app.form->XMPPSocket->Host(), QStringLiteral("jabber.example.org"));
        // Without a keyring the password is only obscured, and the dialog said so.
        QVERIFY(app.login->LbPasswordNote->isVisibleTo(app.login.get()));
    }
    const QByteArray file = ReadFile(QStringLiteral("Konfiguracja.ini"));
    QVERIFY(file.contains("username=warsztat"));
    QVERIFY(file.contains("server=jabber.example.org"));
    QVERIFY(file.contains("save_password=1"));
    QVERIFY(!file.contains(password.toUtf8()));
    QVERIFY(file.contains("password=" + ScramblePassword(password).toLatin1()));

    App next;
    QCOMPARE(next.client.UserName, QStringLiteral("warsztat"));
    QCOMPARE(next.client.Password, password);
    QCOMPARE(next.form->XMPPSocket->Host(), QStringLiteral("jabber.example.org"));
}

void TestMainWindow::setupWithoutSavingKeepsPasswordInMemory()
{
    WriteFile(QStringLiteral("Konfiguracja.ini"),
        "; my workshop\r\n[Main]\r\nHC12Mode=1\r\n[XMPP]\r\npassword="
            + ScramblePassword(QStringLiteral("stare")).toLatin1() + "\r\nsave_password=1\r\n");
    App app;
    app.Setup([](TFrXMPPLogin& d) {
        d.EdUsername->setText(QStringLiteral("jan"));
        d.EdServer->setText(QStringLiteral("example.org"));
        d.EdPassword->setText(QStringLiteral("nowe1"));
        d.ChbxSavePassword->setChecked(false);
        d.BtnSave->click();
    });
    QCOMPARE(app.client.Password, QStringLiteral("nowe1"));
    const QByteArray file = ReadFile(QStringLiteral("Konfiguracja.ini"));
    QVERIFY(file.startsWith("; my workshop"));
    QVERIFY(file.contains("HC12Mode=1"));
    QVERIFY(file.contains("save_password=0"));
    QVERIFY(file.contains("password=\r\n") || file.contains("password=\n"));

    App next;
    QCOMPARE(next.client.Password, QString());
    QCOMPARE(next.client.UserName, QStringLiteral("jan"));
}

void TestMainWindow::setupShowsPasswordFromMemory()
{
    App app;
    app.client.Password = QStringLiteral("wpisane");
    QString shown;
    bool saveShown = true;
    app.Setup([&](TFrXMPPLogin& d) {
        shown = d.EdPassword->text();
        saveShown = d.ChbxSavePassword->isChecked();
        d.BtnCancel->click();
    });
    QCOMPARE(shown, QStringLiteral("wpisane"));
    QVERIFY(!saveShown);
}

void TestMainWindow::setupCancelWritesNothing()
{
    const QByteArray before = "[XMPP]\r\nusername=jan\r\nserver=example.org\r\n";
    WriteFile(QStringLiteral("Konfiguracja.ini"), before);
    App app;
    app.Setup([](TFrXMPPLogin& d) {
        d.EdUsername->setText(QStringLiteral("ktos"));
        d.EdServer->setText(QStringLiteral("inny.example.org"));
        d.EdPassword->setText(QStringLiteral("haslo"));
        d.ChbxSavePassword->setChecked(true);
        d.BtnCancel->click();
    });
    QCOMPARE(ReadFile(QStringLiteral("Konfiguracja.ini")), before);
    QCOMPARE(app.client.UserName, QStringLiteral("jan"));
    QCOMPARE(app.client.Password, QString());
    QCOMPARE(app.form->XMPPSocket->Host(), QStringLiteral("example.org"));
}

void TestMainWindow::setupRefusedWriteStopsCommand()
{
    // A folder where the file should be: no system lets us replace it, not even for root.
    QVERIFY(QDir().mkdir(QStringLiteral("Konfiguracja.ini")));
    App app;
    MessageBoxRecorder boxes;
    app.Setup([](TFrXMPPLogin& d) {
        d.EdUsername->setText(QStringLiteral("jan"));
        d.EdServer->setText(QStringLiteral("example.org"));
        d.EdPassword->setText(QStringLiteral("haslo"));
        d.BtnSave->click();
    });
    QCOMPARE(boxes.Records().size(), 1);
    QCOMPARE(boxes.Records()[0].kind, MbKind::Exception);
    QCOMPARE(boxes.Records()[0].text, QStringLiteral("Unable to write to ./Konfiguracja.ini"));
    QCOMPARE(app.client.UserName, QString());
    QCOMPARE(app.client.Password, QString());
    QCOMPARE(app.form->XMPPSocket->Host(), QString());
}

void TestMainWindow::setupServerWithPort_data()
{
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("host");
    QTest::addColumn<QByteArray>("portLine");
    QTest::newRow("port typed") << QByteArray() << ""
                                << "localhost:5299"
                                << "localhost" << QByteArray("port=5299");
    QTest::newRow("stored port shown, removed")
        << QByteArray("server=localhost\r\nport=5299\r\n") << "localhost:5299"
        << "example.org"
        << "example.org" << QByteArray();
    QTest::newRow("usual port not kept") << QByteArray("server=example.org\r\n") << "example.org"
                                         << "example.org:5222"
                                         << "example.org" << QByteArray();
    QTest::newRow("IPv6 in brackets") << QByteArray("server=::1\r\nport=5300\r\n") << "[::1]:5300"
                                      << "[::1]:5301"
                                      << "::1" << QByteArray("port=5301");
}

void TestMainWindow::setupServerWithPort()
{
    QFETCH(QByteArray, before);
    QFETCH(QString, shown);
    QFETCH(QString, typed);
    QFETCH(QString, host);
    QFETCH(QByteArray, portLine);
    WriteFile(QStringLiteral("Konfiguracja.ini"), "[XMPP]\r\n" + before);
    App app;
    MessageBoxRecorder boxes;
    QString field;
    app.Setup([&](TFrXMPPLogin& d) {
        field = d.EdServer->text();
        d.EdUsername->setText(QStringLiteral("alice"));
        d.EdServer->setText(typed);
        d.EdPassword->setText(QStringLiteral("alice-secret"));
        d.BtnSave->click();
    });
    QVERIFY2(boxes.Records().isEmpty(), qPrintable(boxes.Texts().join(u'|')));
    QCOMPARE(field, shown);
    QCOMPARE(app.form->XMPPSocket->Host(), host);
    const QByteArray file = ReadFile(QStringLiteral("Konfiguracja.ini"));
    QVERIFY2(file.contains("server=" + host.toLatin1() + "\r\n"), file.constData());
    if (portLine.isEmpty())
        QVERIFY2(!file.contains("port="), file.constData());
    else
        QVERIFY2(file.contains(portLine + "\r\n"), file.constData());
}

void TestMainWindow::portReadAtEveryConnection_data()
{
    QTest::addColumn<bool>("serverMode");
    QTest::newRow("client mode") << false;
    QTest::newRow("server mode") << true;
}

// A port written by hand after the start is the one the next connection uses.
void TestMainWindow::portReadAtEveryConnection()
{
    QFETCH(bool, serverMode);
    QTcpServer listener;
    QVERIFY(listener.listen(QHostAddress::LocalHost));
    WriteFile(QStringLiteral("Konfiguracja.ini"),
        "[XMPP]\r\nusername=alice\r\nserver=127.0.0.1\r\nport=1\r\n");
    App app;
    app.client.Password = QStringLiteral("alice-secret");
    WriteFile(QStringLiteral("Konfiguracja.ini"),
        "[XMPP]\r\nusername=alice\r\nserver=127.0.0.1\r\nport="
            + QByteArray::number(listener.serverPort()) + "\r\n");
    MessageBoxRecorder boxes;
    if (serverMode) {
        // The switch as the open serial port leaves it.
        app.form->PlServer->setEnabled(true);
        app.form->PlServer->SetCaption(QStringLiteral("Włącz serwer"));
        app.form->PlServerClick();
    } else {
        app.form->XMPPMode->trigger();
    }
    QVERIFY(listener.waitForNewConnection(30000));
    QCOMPARE(int(app.form->XMPPSocket->Port()), int(listener.serverPort()));
}

void TestMainWindow::certificateQuestion_data()
{
    QTest::addColumn<QString>("problems");
    QTest::addColumn<QString>("sentences");
    const QString selfSigned = QStringLiteral("Certyfikat jest samopodpisany: wystawił go sam "
                                              "serwer, a nie urząd certyfikacji znany systemowi.");
    const QString expired = QStringLiteral("Certyfikat utracił ważność.");
    const QString host
        = QStringLiteral("Certyfikat wystawiono dla innej nazwy niż jabber.example.org.");
    QTest::newRow("self-signed") << "self-signed" << selfSigned;
    QTest::newRow("expired") << "expired" << expired;
    QTest::newRow("wrong host name") << "host-mismatch" << host;
    QTest::newRow("all three, in their order")
        << "self-signed expired host-mismatch" << selfSigned + "\n" + expired + "\n" + host;
    QTest::newRow("unknown problem: the library's words")
        << "other" << QStringLiteral("Inny problem z certyfikatem: Certyfikat został odwołany");
    QTest::newRow("no problem named") << ""
                                      << QStringLiteral("Inny problem z certyfikatem: "
                                                        "Certyfikat został odwołany");
}

void TestMainWindow::certificateQuestion()
{
    QFETCH(QString, problems);
    QFETCH(QString, sentences);
    QCOMPARE(CertificateQuestion(QStringLiteral("jabber.example.org"), problems,
                 QStringLiteral("Certyfikat został odwołany"), QStringLiteral("AB:CD:EF")),
        QStringLiteral("Serwer XMPP jabber.example.org przedstawił certyfikat, którego system nie "
                       "potwierdza.\n")
            + sentences
            + QStringLiteral("\n\nOdcisk SHA-256 certyfikatu:\nAB:CD:EF\n\nCzy ufać temu "
                             "certyfikatowi i połączyć się z serwerem?"));
}

QTEST_MAIN(TestMainWindow)
#include "tst_main_window.moc"
