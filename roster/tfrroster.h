// SPDX-License-Identifier: GPL-3.0-or-later
// The roster window "Lista agentów": the account's contacts with every resource seen, choosing the
// agent to drive, adding and removing agents.
#pragma once

#include <QDialog>
#include <QString>
#include <map>
#include <optional>
#include <vector>

class QAction;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QTableWidget;
class TPanel;
class XMPP;

// One row of the list.
struct TRosterList
{
    QString jid;
    QString group;
    QString resource;
    QString status;
};

// Whether J may be added as an agent: one "@", not at the start, and a domain with a dot that is
// neither first nor doubled and has at least two characters after the first one; or "localhost".
bool AgentJidValid(const QString& jid);

class TFrRoster : public QDialog
{
    Q_OBJECT
public:
    // remoteJid and server are the main window's PlRemoteJID and PlServer: the chosen agent goes
    // back through remoteJid's caption.
    TFrRoster(XMPP& client, TPanel* remoteJid, TPanel* server, QWidget* parent = nullptr);

    QTableWidget* LvRoster;
    QGroupBox* GbNewAgent;
    QLabel* LbJID;
    QLineEdit* EdJID;
    QPushButton* BtnAdd;
    QMenu* PopupMenu1;
    QAction* Usu1;

    std::vector<TRosterList> Rows;
    std::optional<int> SelectedRow;
    std::map<QString, bool> Probed;

    void FormShow();
    void RefreshList();
    void LvRosterSelectItem();
    void LvRosterDblClick();
    void BtnAddClick();
    void Usu1Click();
    void FormClose();

protected:
    void showEvent(QShowEvent* event) override;
    void done(int result) override;

private:
    QString OwnJid() const;
    void PopupAt(const QPoint& pos);

    XMPP& m_client;
    TPanel* m_remoteJid;
    TPanel* m_server;
};
