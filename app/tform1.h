// The main window: the dashboard's page control, the status bar of both links and the menus.
#pragma once

#include "platform/com_port_settings.h"

#include <QMainWindow>

class Card;
class ClientSocket;
class QAction;
class QComboBox;
class QLabel;
class QMenu;
class QPushButton;
class QTabWidget;
class QTimer;
class TFrXMPPLogin;
class TPanel;
class XMPP;

class TForm1 : public QMainWindow
{
    Q_OBJECT
public:
    // The settings are read here, as the window is created; the other windows do not exist yet.
    TForm1(XMPP& client, Card& dashboard, QWidget* parent = nullptr);

    static constexpr int ClientWidth = 668;
    static constexpr int ClientHeight = 453;

    // Windows created after this one, handed in once they exist.
    TFrXMPPLogin* FrXMPPLogin = nullptr;

    // Menu
    QMenu* Poczenie1;
    QMenu* MnConnect;
    QAction* SerialMode;
    QAction* XMPPMode;
    QAction* MnDisconnect;
    QAction* HC12Mode;
    QMenu* Ustawienia;
    QAction* PortCOM;
    QAction* XMPPSetup;

    // Dashboard
    QTabWidget* PageControl2;
    QPushButton* BtnSubPage;
    QPushButton* BtnAddPage;
    QMenu* PgEditMenu;
    QAction* PgEdit;
    QMenu* PlEditMenu;
    QAction* PlEdit;

    // Status bar
    TPanel* PlStatus;
    TPanel* PlRemoteJID;
    QLabel* LbCon;
    TPanel* PlSerial;
    QLabel* LbSelChan;
    QComboBox* CbSelChan;
    TPanel* PlServer;
    QLabel* LbXMPP;
    TPanel* PlXMPP;

    QTimer* Timer1;
    QTimer* Timer2;
    ClientSocket* XMPPSocket;
    ComPortSettings Serial;

    void FormCreate();
    void XMPPSetupClick();
    void FormClose();
    void MnDisconnectClick();

    void BtnSubPageClick();
    void BtnAddPageClick();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void CreateMenu();
    void CreateDashboardArea(QWidget* client);
    void CreateStatusBar(QWidget* client);
    void ApplyLoginDialog(class IniFile& ini);
    void ShowPortName();

    XMPP& m_client;
    Card& m_dashboard;
};
