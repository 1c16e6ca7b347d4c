// SPDX-License-Identifier: GPL-3.0-or-later
// The main window's controls at their places: menus, page control and status bar.
#include "app/tform1.h"

#include "dashboard/card.h"
#include "device/serial_reopen.h"
#include "history/history_recorder.h"
#include "platform/client_socket.h"
#include "platform/com_port.h"
#include "platform/settings_files.h"
#include "platform/widgets/message_box.h"
#include "platform/widgets/popup_menu.h"
#include "platform/widgets/text_style.h"
#include "platform/widgets/tpanel.h"
#include "server/audit_log.h"
#include "server/board_server.h"
#include "xmpp/xmpp.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QLabel>
#include <QMenuBar>
#include <QPushButton>
#include <QResizeEvent>
#include <QStyledItemDelegate>
#include <QTabWidget>
#include <QTimer>
#include <functional>

namespace {

// The channel list draws its items at a fixed height, as its owner-drawn original did.
class FixedHeightDelegate : public QStyledItemDelegate
{
public:
    FixedHeightDelegate(int height, QObject* parent)
        : QStyledItemDelegate(parent)
        , m_height(height)
    {
    }
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        return { QStyledItemDelegate::sizeHint(option, index).width(), m_height };
    }

private:
    int m_height;
};

QLabel* StatusLabel(QWidget* parent, const char* name, const QString& caption, QRect geometry)
{
    auto* label = new QLabel(caption, parent);
    label->setObjectName(QLatin1String(name));
    label->setGeometry(geometry);
    label->setAlignment(Qt::AlignCenter);
    label->setFont(ArialPixels(15, true));
    SetTextColor(label, clBlue);
    return label;
}

TPanel* StatusPanel(QWidget* parent, const char* name, QRect geometry)
{
    auto* panel = new TPanel(parent);
    panel->setObjectName(QLatin1String(name));
    panel->setGeometry(geometry);
    return panel;
}

TPanel* LinkPanel(QWidget* parent, const char* name, QRect geometry)
{
    TPanel* panel = StatusPanel(parent, name, geometry);
    panel->SetBevels(Bevel::Lowered, Bevel::Space);
    panel->setFont(ArialPixels(13));
    panel->SetFontColor(clNavy);
    return panel;
}

// The client area tells the window its new size, after its own geometry has changed.
class ClientArea : public QWidget
{
public:
    using QWidget::QWidget;
    std::function<void(QSize)> OnResize;

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        QWidget::resizeEvent(event);
        if (OnResize)
            OnResize(event->size());
    }
};

QAction* MenuItem(QMenu* menu, const char* name, const QString& caption, bool checkable = false)
{
    QAction* action = menu->addAction(caption);
    action->setObjectName(QLatin1String(name));
    action->setCheckable(checkable);
    return action;
}

}

TForm1::TForm1(XMPP& client, Card& dashboard, QWidget* parent)
    : QMainWindow(parent)
    , m_client(client)
    , m_dashboard(dashboard)
{
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QStringLiteral("Kivotec"));

    CreateMenu();
    auto* clientArea = new ClientArea(this);
    clientArea->setObjectName(QStringLiteral("ClientArea"));
    clientArea->setMinimumSize(ClientWidth, ClientHeight);
    setCentralWidget(clientArea);
    CreateDashboardArea(clientArea);
    CreateStatusBar(clientArea);
    clientArea->OnResize = [this](QSize size) { ClientAreaResized(size); };
    // As it will look when opened: nothing built yet.
    MnDashboardClick();

    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(PollMs);
    Timer2 = new QTimer(this);
    Timer2->setObjectName(QStringLiteral("Timer2"));
    Timer2->setInterval(500);
    XMPPSession = new XmppSession(m_client, this);
    XMPPSession->setObjectName(QStringLiteral("XMPPSession"));
    XMPPSession->SettingsFile = kConfigFile;
    XMPPSession->ResourceFor = [this] { return XMPPResource(); };
    XMPPSession->DecideCertificate
        = [this](const UntrustedCertificate& c) { return XMPPCertificateDecision(c); };
    XMPPSocket = &XMPPSession->Socket();
    XMPPSocket->setObjectName(QStringLiteral("XMPPSocket"));
    XMPPReconnectCountdown = new QTimer(this);
    XMPPReconnectCountdown->setInterval(1000);
    Serial = new ComPort(this);
    Serial->setObjectName(QStringLiteral("Serial"));
    Serial->AfterOpen = [this] { SerialAfterOpen(); };
    Serial->AfterClose = [this] { SerialAfterClose(); };
    SerialRetry = new SerialReopen(*Serial, this);
    // Approved by asking, and read at every command, so that a hand edit of the list holds from
    // the next one.
    m_server = std::make_unique<BoardServer>(
        m_client, *Serial, *this, AccessPolicy { kConfigFile, true, AccessRight::Control });
    // A relayed command that meets a failed line: the port is given up on and opened again.
    m_server->OnSerialFailure = [this](const QString& what) { SerialRetry->Fail(what); };
    m_audit = std::make_unique<AuditLog>();
    m_server->Audit = m_audit.get();
    // Nobody may be at the PC while it serves: what the audit could not keep goes to stderr.
    m_server->OnLog = LogToCategory;
    m_server->DashboardSet = [this] { return SerialSet(); };
    m_server->OnServed = [this](const QString& jid) {
        PlRemoteJID->SetCaption(jid);
        ShowServedClients();
    };
    // A frame relayed to a contact is as good as one of our own polls.
    m_server->OnStateFrame = [this](const uint8_t* data, int n) {
        m_pollFailures.Success();
        ShowBoardAnswering(true);
        ReportExceptions([this, data, n] { m_dashboard.ShowState(data, n); });
    };
    m_server->OnRelayDone = [this] {
        if (Timer2->isActive() && Timer1->isActive())
            Timer1->start(ServingQuietMs);
    };
    StartHistory();

    // The dashboard's own size is the least the window may have; the menu bar's height depends
    // on the style's font. Where it opens, FormCreate reads.
    setMinimumSize(ClientWidth, ClientHeight + menuBar()->sizeHint().height());
    resize(minimumSize());

    connect(XMPPSetup, &QAction::triggered, this, &TForm1::XMPPSetupClick);
    connect(AccessSetup, &QAction::triggered, this, &TForm1::AccessSetupClick);
    connect(MnAbout, &QAction::triggered, this, &TForm1::MnAboutClick);
    connect(MnDisconnect, &QAction::triggered, this, &TForm1::MnDisconnectClick);
    connect(MnExit, &QAction::triggered, this, &TForm1::MnExitClick);
    connect(MnOverview, &QAction::triggered, this, &TForm1::MnOverviewClick);
    // The agents are a client's: the overview is there while client mode is.
    connect(XMPPMode, &QAction::toggled, MnOverview, &QAction::setEnabled);
    connect(MnDashboard, &QMenu::aboutToShow, this, &TForm1::MnDashboardClick);
    connect(MnPageEdit, &QAction::triggered, this, &TForm1::MnPageEditClick);
    connect(MnPanelEdit, &QMenu::aboutToShow, this, &TForm1::MnPanelEditClick);
    connect(MnAddPage, &QAction::triggered, this, &TForm1::BtnAddPageClick);
    connect(MnSubPage, &QAction::triggered, this, &TForm1::BtnSubPageClick);
    connect(BtnSubPage, &QPushButton::clicked, this, &TForm1::BtnSubPageClick);
    connect(BtnAddPage, &QPushButton::clicked, this, &TForm1::BtnAddPageClick);
    connect(PgEdit, &QAction::triggered, this, &TForm1::PgEditClick);
    connect(PlEdit, &QAction::triggered, this, &TForm1::PlEditClick);
    connect(PlLivePlot, &QAction::triggered, this, &TForm1::PlLivePlotClick);
    // Ports have no values to plot.
    connect(PlEditMenu, &QMenu::aboutToShow, this, [this] {
        const QWidget* body = PopupComponent(PlEditMenu);
        PlLivePlot->setVisible(body && body->objectName().contains(QLatin1String("GAUGE")));
    });
    connect(GbxLivePlot, &QAction::triggered, this, &TForm1::GbxLivePlotClick);
    connect(MnExportCsv, &QAction::triggered, this, &TForm1::MnExportCsvClick);
    // The marks record which link is up, so a click must not flip them by itself.
    connect(SerialMode, &QAction::triggered, this, [this](bool checked) {
        SerialMode->setChecked(!checked);
        SerialModeClick();
    });
    connect(XMPPMode, &QAction::triggered, this, [this](bool checked) {
        XMPPMode->setChecked(!checked);
        XMPPModeClick();
    });
    connect(XMPPMode, &QAction::toggled, this, &TForm1::XMPPModeToggled);
    connect(MnFetchDashboard, &QAction::triggered, this, &TForm1::MnFetchDashboardClick);
    connect(PlServer, &TPanel::Click, this, &TForm1::PlServerClick);
    connect(PlRemoteJID, &TPanel::Click, this, &TForm1::PlRemoteJIDClick);
    connect(XMPPSession, &XmppSession::Attempting, this, &TForm1::XMPPReconnectDue);
    connect(XMPPSession, &XmppSession::SocketConnected, this, &TForm1::XMPPSocketConnect);
    connect(XMPPSession, &XmppSession::LoggedIn, this, &TForm1::XMPPAuthSuccess);
    connect(XMPPSession, &XmppSession::LoginRefused, this, &TForm1::XMPPAuthFail);
    connect(XMPPSession, &XmppSession::AttemptRefused, this, &TForm1::XMPPAttemptRefused);
    connect(XMPPSession, &XmppSession::ConnectionLost, this, &TForm1::XMPPConnectionLost);
    connect(XMPPSession, &XmppSession::Disconnected, this, &TForm1::XMPPSocketDisconnect);
    connect(XMPPSession, &XmppSession::WaitStarted, this, &TForm1::XMPPWaitStarted);
    connect(XMPPSession, &XmppSession::Settled, this, &TForm1::XMPPSettled);
    connect(XMPPSession, &XmppSession::PresenceReceived, this, &TForm1::XMPPPresence);
    connect(XMPPSession, &XmppSession::MessageReceived, this, &TForm1::XMPPMessage);
    connect(XMPPSession, &XmppSession::RosterReceived, this, &TForm1::XMPPRosterResult);
    connect(Timer2, &QTimer::timeout, this, &TForm1::Timer2Timer);
    connect(XMPPReconnectCountdown, &QTimer::timeout, this, &TForm1::ShowXMPPReconnect);
    connect(PortCOM, &QAction::triggered, this, &TForm1::PortCOMClick);
    connect(HC12Mode, &QAction::triggered, this, &TForm1::HC12ModeClick);
    // Only the user's choice: the program's selections raise no change.
    connect(CbSelChan, &QComboBox::activated, this, &TForm1::CbSelChanChange);
    connect(Timer1, &QTimer::timeout, this, &TForm1::Timer1Timer);
    connect(SerialRetry, &SerialReopen::Lost, this, &TForm1::SerialLost);
    connect(SerialRetry, &SerialReopen::Back, this, &TForm1::SerialBack);

    FormCreate();
}

// The dashboard outlives the window: it must not record into a recorder that is gone.
TForm1::~TForm1() { m_dashboard.OnStateShown = nullptr; }

void TForm1::CreateMenu()
{
    QMenuBar* bar = menuBar();
    bar->setObjectName(QStringLiteral("MainMenu1"));

    Poczenie1 = bar->addMenu(QStringLiteral("Połączenie"));
    Poczenie1->setObjectName(QStringLiteral("Poczenie1"));
    MnConnect = Poczenie1->addMenu(QStringLiteral("Połącz"));
    MnConnect->setObjectName(QStringLiteral("MnConnect"));
    SerialMode = MenuItem(MnConnect, "SerialMode", QStringLiteral("Port szeregowy"), true);
    XMPPMode = MenuItem(MnConnect, "XMPPMode", QStringLiteral("XMPP"), true);
    MnDisconnect = MenuItem(Poczenie1, "MnDisconnect", QStringLiteral("Rozłącz"));
    MnDisconnect->setEnabled(false);
    MnOverview = MenuItem(Poczenie1, "MnOverview", QStringLiteral("Przegląd płytek"));
    MnOverview->setEnabled(false);
    HC12Mode = MenuItem(
        Poczenie1, "HC12Mode", QStringLiteral("Moduł komunikacji bezprzewodowej HC-12"), true);
    Poczenie1->addSeparator();
    MnExportCsv = MenuItem(Poczenie1, "MnExportCsv", QStringLiteral("Eksport CSV..."));
    Poczenie1->addSeparator();
    MnExit = MenuItem(Poczenie1, "MnExit", QStringLiteral("Zakończ"));
    MnExit->setShortcut(QKeySequence::Quit);

    MnDashboard = bar->addMenu(QStringLiteral("Pulpit"));
    MnDashboard->setObjectName(QStringLiteral("MnDashboard"));
    MnDashboardHint = MenuItem(MnDashboard, "MnDashboardHint",
        QStringLiteral("Pulpit można zmieniać po połączeniu z płytką"));
    MnDashboardHint->setEnabled(false);
    MnPageEdit = MenuItem(MnDashboard, "MnPageEdit", QStringLiteral("Konfiguracja karty..."));
    MnPanelEdit = MnDashboard->addMenu(QStringLiteral("Konfiguracja kontrolki"));
    MnPanelEdit->setObjectName(QStringLiteral("MnPanelEdit"));
    MnDashboard->addSeparator();
    MnAddPage = MenuItem(MnDashboard, "MnAddPage", QStringLiteral("Dodaj stronę"));
    MnSubPage = MenuItem(MnDashboard, "MnSubPage", QStringLiteral("Usuń ostatnią stronę"));
    MnDashboard->addSeparator();
    MnFetchDashboard
        = MenuItem(MnDashboard, "MnFetchDashboard", QStringLiteral("Pobierz pulpit z agenta"));

    Ustawienia = bar->addMenu(QStringLiteral("Ustawienia"));
    Ustawienia->setObjectName(QStringLiteral("Ustawienia"));
    PortCOM = MenuItem(Ustawienia, "PortCOM", QStringLiteral("Port COM"));
    XMPPSetup = MenuItem(Ustawienia, "XMPPSetup", QStringLiteral("XMPP"));
    AccessSetup = MenuItem(Ustawienia, "AccessSetup", QStringLiteral("Prawa dostępu"));

    Pomoc = bar->addMenu(QStringLiteral("Pomoc"));
    Pomoc->setObjectName(QStringLiteral("Pomoc"));
    MnAbout = MenuItem(Pomoc, "MnAbout", QStringLiteral("O programie"));
}

void TForm1::CreateDashboardArea(QWidget* client)
{
    PageControl2 = new QTabWidget(client);
    PageControl2->setObjectName(QStringLiteral("PageControl2"));
    PageControl2->setGeometry(0, 0, ClientWidth, ClientHeight - 68);
    // Flat button tabs: no frame around the pages.
    PageControl2->setDocumentMode(true);

    auto pageButton = [client](const char* name, const QString& caption, int left) {
        auto* button = new QPushButton(caption, client);
        button->setObjectName(QLatin1String(name));
        button->setGeometry(left, 3, 17, 14);
        button->setCursor(Qt::PointingHandCursor);
        button->setEnabled(false);
        button->setFocusPolicy(Qt::NoFocus);
        return button;
    };
    BtnSubPage = pageButton("BtnSubPage", QStringLiteral("-"), ClientWidth - 40);
    BtnSubPage->setToolTip(QStringLiteral("Usuń ostatnią stronę"));
    BtnAddPage = pageButton("BtnAddPage", QStringLiteral("+"), ClientWidth - 21);
    BtnAddPage->setToolTip(QStringLiteral("Dodaj stronę"));

    PgEditMenu = new QMenu(this);
    PgEditMenu->setObjectName(QStringLiteral("PgEditMenu"));
    PgEdit = MenuItem(PgEditMenu, "PgEdit", QStringLiteral("Konfiguracja karty"));
    PlEditMenu = new QMenu(this);
    PlEditMenu->setObjectName(QStringLiteral("PlEditMenu"));
    PlEdit = MenuItem(PlEditMenu, "PlEdit", QStringLiteral("Konfiguracja kontrolki"));
    PlLivePlot = MenuItem(PlEditMenu, "PlLivePlot", QStringLiteral("Wykres na żywo"));
    GbxMenu = new QMenu(this);
    GbxMenu->setObjectName(QStringLiteral("GbxMenu"));
    GbxLivePlot = MenuItem(GbxMenu, "GbxLivePlot", QStringLiteral("Wykres na żywo całej grupy"));
}

void TForm1::CreateStatusBar(QWidget* client)
{
    PlStatus = StatusPanel(client, "PlStatus", QRect(0, ClientHeight - 68, ClientWidth, 68));
    PlStatus->SetBevels(Bevel::Lowered, Bevel::None);

    PlRemoteJID = StatusPanel(PlStatus, "PlRemoteJID", QRect(10, 6, 649, 24));
    PlRemoteJID->SetBevels(Bevel::Lowered, Bevel::None);
    PlRemoteJID->setCursor(Qt::PointingHandCursor);
    PlRemoteJID->setFont(ArialPixels(16));
    PlRemoteJID->SetFontColor(clBlue);
    PlRemoteJID->setEnabled(false);

    LbCon = StatusLabel(PlStatus, "LbCon", QString(), QRect(9, 36, 60, 25));
    PlSerial = LinkPanel(PlStatus, "PlSerial", QRect(69, 36, 89, 25));
    LbSelChan = StatusLabel(PlStatus, "LbSelChan", QStringLiteral("Kanał"), QRect(168, 36, 52, 25));

    CbSelChan = new QComboBox(PlStatus);
    CbSelChan->setObjectName(QStringLiteral("CbSelChan"));
    CbSelChan->setGeometry(224, 36, 73, 25);
    CbSelChan->setFont(ArialPixels(16));
    SetTextColor(CbSelChan, clNavy);
    CbSelChan->setItemDelegate(new FixedHeightDelegate(19, CbSelChan));
    CbSelChan->setEnabled(false);

    PlServer = StatusPanel(PlStatus, "PlServer", QRect(340, 36, 145, 24));
    PlServer->setCursor(Qt::PointingHandCursor);
    QFont serverFont = PlServer->font();
    serverFont.setPixelSize(11);
    PlServer->setFont(serverFont);
    PlServer->SetFontColor(clNavy);
    PlServer->setEnabled(false);
    // It blinks between two looks in server mode, and with every reply in client mode.
    PlServer->SetKeepsLooksOnX(true);

    LbXMPP = StatusLabel(PlStatus, "LbXMPP", QStringLiteral("XMPP"), QRect(516, 36, 55, 25));
    PlXMPP = LinkPanel(PlStatus, "PlXMPP", QRect(570, 36, 89, 25));

    // Over the serial part, which client mode hides: two lines of small text.
    LbRemoteState = new QLabel(PlStatus);
    LbRemoteState->setObjectName(QStringLiteral("LbRemoteState"));
    LbRemoteState->setGeometry(9, 34, 326, 30);
    LbRemoteState->setFont(ArialPixels(11));
    SetTextColor(LbRemoteState, clNavy);
    LbRemoteState->setWordWrap(true);
    LbRemoteState->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    LbRemoteState->hide();
}

void TForm1::closeEvent(QCloseEvent* event)
{
    FormClose();
    event->accept();
}

// Serial, client and server mode alike: whatever frame the dashboard shows is recorded. A file
// that cannot be written is said once; the board is polled on without recording.
void TForm1::StartHistory()
{
    HistoryOptions options;
    ReportExceptions([&options] { options.keepDays = ReadHistoryKeepDays(kConfigFile); });
    m_history = std::make_unique<HistoryRecorder>(options);
    connect(m_history.get(), &HistoryRecorder::Failed, this, [](const QString& text) {
        MessageBox(text, QStringLiteral("Błąd historii pomiarów"), MbIcon::Warning);
    });
    m_dashboard.OnStateShown
        = [this](const QString& setName, const uint8_t* data, int n, const IniReading& cards,
              const IniReading& panels) { m_history->Record(setName, data, n, cards, panels); };
}
