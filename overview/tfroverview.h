// SPDX-License-Identifier: GPL-3.0-or-later
// The window "Przegląd płytek": every board of the account's "Bots" group in one list, asked for
// its state together with the others while the window is open; a double-click drives that board
// in the main window. An alarm, or a board that stops answering, reaches the user without the
// list being looked at: a desktop notice and the tray icon's colour, once per change.
#pragma once

#include "overview/board_watch.h"

#include <QHash>
#include <QIcon>
#include <QWidget>
#include <functional>

class QLabel;
class QSystemTrayIcon;
class QTableWidget;
class QTimer;
class XMPP;
class XmppSession;

class TFrOverview : public QWidget
{
    Q_OBJECT
public:
    enum Column { ColAgent, ColResource, ColState, ColFrame, ColAge, ColValues, ColumnCount };

    // choose is the main window's: it drives that agent as the roster window's choice does.
    TFrOverview(XMPP& client, XmppSession& session, std::function<void(const QString& jid)> choose,
        QWidget* parent = nullptr);
    ~TFrOverview() override;

    QTableWidget* LvBoards;
    QLabel* LbHint;
    // Once a second: the ages go on while no answer changes anything.
    QTimer* TmAge;
    QSystemTrayIcon* TrayIcon;
    BoardWatch* Watch;

    void FormShow();
    void FormClose();
    void RefreshList();
    // Only that board's row: one answer of fifty changes one row.
    void RefreshBoard(const QString& jid);
    void LvBoardsDblClick();
    void TmAgeTimer();
    void WatchNotice(NoticeKind kind, const QString& summary, const QString& body);
    void WatchLevelChanged(WatchLevel level);

    // A filled circle in the level's colour: lime, yellow while a board does not answer, red in
    // an alarm.
    static QIcon LevelIcon(WatchLevel level);
    // The row of a board, -1 when it is not listed.
    int RowOf(const QString& jid) const;

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void SetCell(int row, int column, const QString& text);
    void ShowBoard(int row, const TBoard& board);
    void ShowAge(int row, const TBoard& board);

    std::function<void(const QString& jid)> m_choose;
    // Each board's row, as the list was last made.
    QHash<QString, int> m_rows;
};
