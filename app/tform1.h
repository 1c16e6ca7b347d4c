// SPDX-License-Identifier: GPL-3.0-or-later
// The main window: the dashboard's page control, the status bar of both links and the menus.
#pragma once

#include "app/window_place.h"
#include "charts/chart_command.h"
#include "device/device_link.h"
#include "device/poll_failures.h"
#include "server/xmpp_session.h"

#include <QMainWindow>
#include <QMap>
#include <QPointer>
#include <QSet>
#include <QSize>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class AuditLog;
class BoardServer;
class Card;
class HistoryRecorder;
class ClientSocket;
class ComPort;
class OpenMessageBox;
class QAction;
class QComboBox;
class QLabel;
class QMenu;
class QPushButton;
class QTabWidget;
class QTimer;
class SerialReopen;
class TForm2;
class TForm3;
class TForm4;
class TFrChart;
class TFrOverview;
class TFrRoster;
class TFrXMPPLogin;
class TPanel;
struct TPL;
class XMPP;

// The window is also what the device link asks which link is up and where polling stands, and
// what the chart command asks for the board's logs.
class TForm1 : public QMainWindow, public DeviceLink, public ChartHost
{
    Q_OBJECT
public:
    // The settings are read here, as the window is created; the other windows do not exist yet.
    TForm1(XMPP& client, Card& dashboard, QWidget* parent = nullptr);
    ~TForm1() override;

    static constexpr int ClientWidth = 668;
    static constexpr int ClientHeight = 453;
    // Timer1's period.
    static constexpr int PollMs = 1000;
    // While the PC serves, its own poll waits this long after a contact's request has been to
    // the board: a client polls every PollMs plus its round trip, so a period alone would meet
    // each of its requests with a poll of ours, and the board would answer twice.
    static constexpr int ServingQuietMs = PollMs * 3 / 2;

    // Windows created after this one, handed in once they exist.
    TFrXMPPLogin* FrXMPPLogin = nullptr;
    TForm2* Form2 = nullptr;
    TForm3* Form3 = nullptr;
    TForm4* Form4 = nullptr;
    TFrChart* FrChart = nullptr;
    TFrRoster* FrRoster = nullptr;
    // "Przegląd płytek", made when it is first opened.
    TFrOverview* FrOverview = nullptr;

    // Menu
    QMenu* Poczenie1;
    QMenu* MnConnect;
    QAction* SerialMode;
    QAction* XMPPMode;
    QAction* MnDisconnect;
    // The boards of the "Bots" group at a glance; client mode only.
    QAction* MnOverview;
    QAction* HC12Mode;
    QAction* MnExit;
    // The dashboard's editing, also reachable from the context menus and the page buttons.
    QMenu* MnDashboard;
    // Shown instead of the commands while no set is built.
    QAction* MnDashboardHint;
    QAction* MnPageEdit;
    // One entry per panel of the page shown, filled as it opens.
    QMenu* MnPanelEdit;
    QAction* MnAddPage;
    QAction* MnSubPage;
    // Client mode: the dashboard the agent's PC stores for its board, in place of this one.
    QAction* MnFetchDashboard;
    QMenu* Ustawienia;
    QAction* PortCOM;
    QAction* XMPPSetup;
    // Who may do what with the served board; open while serving too, as the list holds at once.
    QAction* AccessSetup;
    QMenu* Pomoc;
    // The version, the licence and the working folder, which the program chose itself.
    QAction* MnAbout;

    // Dashboard
    QTabWidget* PageControl2;
    QPushButton* BtnSubPage;
    QPushButton* BtnAddPage;
    QMenu* PgEditMenu;
    QAction* PgEdit;
    QMenu* PlEditMenu;
    QAction* PlEdit;
    QAction* PlLivePlot;
    QMenu* GbxMenu;
    QAction* GbxLivePlot;
    QAction* MnExportCsv;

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
    // Client mode, where the serial port's status would be: what happens with the agent, in
    // words (its refusal, its going away, its dashboard); the whole text in its hint.
    QLabel* LbRemoteState;

    QTimer* Timer1;
    QTimer* Timer2;
    // The XMPP account's connection: its deadlines, keepalive and reconnects; the window maps
    // what it announces to the status bar and the menus. XMPPSocket is its socket.
    XmppSession* XMPPSession;
    ClientSocket* XMPPSocket;
    // Ticks the countdown to the next attempt on PlServer.
    QTimer* XMPPReconnectCountdown;
    ComPort* Serial;
    // A port that goes away while open (read or write error, device node gone) is closed and
    // opened again every 2 s, as kivotec-serve does, until the user closes it.
    SerialReopen* SerialRetry;
    // The radio channel of the serial link, "C000" without one; it names the dashboard's set.
    QString ChannelText = QStringLiteral("C000");

    void FormCreate();
    void XMPPSetupClick();
    void AccessSetupClick();
    void MnAboutClick();
    void FormClose();
    void MnDisconnectClick();
    void MnExitClick();
    void MnOverviewClick();
    // The overview's double-click: the agent is driven as if chosen in the roster window.
    void ChooseAgent(const QString& jid);

    void BtnSubPageClick();
    void BtnAddPageClick();
    void OutputPortClick(QWidget* body);
    void PgEditClick();
    void PlEditClick();
    void MnDashboardClick();
    void MnPageEditClick();
    void MnPanelEditClick();
    // The live plot of the gauge, or of every gauge of the box, the menu was opened on.
    void PlLivePlotClick();
    void GbxLivePlotClick();
    void MnExportCsvClick();
    void MnFetchDashboardClick();

    void SerialModeClick();
    void SerialOpen();
    void SerialClose();
    void SerialAfterOpen();
    void SerialAfterClose();
    void PortCOMClick();
    void HC12ModeClick();
    void FillChannelList();
    void CbSelChanChange();
    void Timer1Timer();

    // The log request of the chart command over the link that is up; reply ends in the status
    // line "OK".
    bool TextRequest(
        ComPort& serial, XMPP& xmpp, QString& reply, const QString& command, bool* cut = nullptr);

    const PollFailures& PollFailureCount() const { return m_pollFailures; }

    void XMPPModeClick();
    void XMPPModeToggled(bool checked);
    void PlServerClick();
    void PlRemoteJIDClick();
    void XMPPSocketConnect();
    void XMPPSocketDisconnect();
    void XMPPSocketError(int kind);
    void Timer2Timer();
    void XMPPLoginTimeout();
    void XMPPReconnectDue();

    // DeviceLink
    bool SerialModeMarked() const override;
    bool XMPPModeMarked() const override;
    QString RemoteJID() const override;
    void StartPolling() override;
    void StopPolling() override;
    void ShowSerialPortError(const QString& text) override;
    bool AgentRequest(const QString& jid, const QString& command, QString& reply) override;

    // What the live plots and the export read besides the file: the frames not written yet.
    HistoryRecorder* History() const { return m_history.get(); }

    // ChartHost; StartPolling and StopPolling serve both.
    bool LogRequest(const QString& command, QString& reply, bool& cut) override;
    HistoryRecorder* ChartHistory() const override { return m_history.get(); }

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void CreateMenu();
    void StartHistory();
    void CreateDashboardArea(QWidget* client);
    void CreateStatusBar(QWidget* client);
    void ClientAreaResized(QSize size);
    void RestoreWindowPlace();
    void StoreWindowPlace();
    // The page editor for sheet, and the settings dialog for a panel's body, however chosen.
    void EditPage(QWidget* sheet);
    void EditPanel(TPanel* body);
    void ApplyLoginDialog(class IniFile& ini);
    void ShowPortName();
    QString SerialSet() const;
    void SetSettingsItemsEnabled(bool enabled);
    void SerialAfterReopen();
    void SerialLost(const QString& why);
    void ShowSerialLossBox();
    void SerialBack();
    void ShowBoardAnswering(bool answering);
    QString XMPPResource() const;
    void XMPPConnectionLost(XmppSession::Loss loss, int socketError, const QString& why);
    void XMPPAttemptRefused(XmppSession::Refusal refusal, const QString& detail);
    void XMPPAuthSuccess();
    void XMPPAuthFail();
    void XMPPPresence(const TPL& p);
    void XMPPMessage(const TPL& m);
    void ChartButtonPress(const ChartPress& press);
    void XMPPRosterResult();
    void XMPPSettled();
    void ChooseAgentAfterRoster();
    // Polling and the dashboard for the agent in PlRemoteJID, once it has been chosen.
    void DriveChosenAgent();
    bool OverviewOpen() const;
    void ResumeAgentPolling();
    bool AgentOnline() const;
    void ShowAgentAbsent();
    // The agent has been chosen in the roster window: its dashboard is built, and fetched from
    // it first when this PC has none for it.
    void AgentChosen();
    // The set the agent's dashboard is stored under (AgentSetName).
    QString AgentSet() const;
    void BuildAgentDashboard();
    // Asks the agent for its dashboard and stores it in place of the agent's own sets; asked
    // from the menu, every outcome is also said in a box.
    void FetchAgentDashboard(bool fromMenu);
    void AgentStoppedServing();
    // The output command an agent did not carry out: its answer, or its silence.
    void AgentRefused(const QString& command);
    void SayAgent(const QString& words);
    // AgentRequest, taking only the answers accept takes when it is given.
    bool AskAgent(const QString& jid, const QString& command, QString& reply,
        const std::function<bool(const QString& body)>& accept);
    void RunHeldOutputClicks();
    bool AccountReady();
    void StartXMPPConnection();
    // Ends the connection (and any wait for the next attempt) as the user asked.
    void CloseXMPPConnection();
    CertificateVerdict XMPPCertificateDecision(const UntrustedCertificate& c);
    bool AskTrustCertificate(const UntrustedCertificate& c);
    void ShowServedClients();
    void XMPPWaitStarted();
    void ShowXMPPReconnect();

    XMPP& m_client;
    Card& m_dashboard;
    PollFailures m_pollFailures;
    bool m_pollBlink = false;
    bool m_serverBlink = false;
    // Why the connection was lost, for PlServer's hint while waiting to try again.
    QString m_lostWhy;
    // A certificate presented while nobody was asked: its question opens on a click on PlServer.
    std::optional<UntrustedCertificate> m_certificate;
    // Client mode lost its connection with an agent chosen: once logged in again, the same agent
    // is polled as soon as it is online.
    bool m_rejoining = false;
    // The agent's answer to the last request (none when it did not answer).
    std::optional<QString> m_lastAgentAnswer;
    // The box about an agent's refusal is shown once for each agent chosen.
    bool m_refusalBoxShown = false;
    // LbRemoteState says that the agent does not answer polls.
    bool m_agentSilenceSaid = false;
    // Before the server core, which writes its last refusals there as it goes.
    std::unique_ptr<AuditLog> m_audit;
    // What remote contacts may ask of the board while this PC serves it.
    std::unique_ptr<BoardServer> m_server;
    // Bare JIDs whose subscription question is open.
    QSet<QString> m_askingSubscription;
    // Every frame the dashboard shows goes into history.sqlite of the working folder.
    std::unique_ptr<HistoryRecorder> m_history;
    // An agent request is waiting for its answer; output clicks meanwhile are held for after it.
    bool m_agentWaiting = false;
    std::vector<QPointer<QWidget>> m_heldOutputClicks;
    // Where the window was put as it opened.
    WindowPlace m_openedAt;
    // The box about a lost port, open until the user answers it or the port is back.
    std::unique_ptr<OpenMessageBox> m_serialLossBox;
};
