// SPDX-License-Identifier: GPL-3.0-or-later
// The overview window: the list of boards, its handlers, the notices and the tray icon.
#include "overview/tfroverview.h"

#include "overview/summary_delegate.h"
#include "platform/widgets/colors.h"
#include "platform/widgets/desktop_notice.h"
#include "platform/widgets/message_box.h"
#include "server/xmpp_session.h"
#include "xmpp/xmpp.h"

#include <QCloseEvent>
#include <QHeaderView>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QSystemTrayIcon>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace {

const QString kDash = QStringLiteral("—");

QString StateText(const TBoard& board, bool loggedIn)
{
    if (!loggedIn)
        return QStringLiteral("Brak połączenia");
    if (!board.online)
        return QStringLiteral("Niedostępny");
    if (board.NotAnswering())
        return QStringLiteral("Nie odpowiada");
    return QStringLiteral("Dostępny");
}

// As the status bar paints its links: lime when connected, yellow when the board does not answer.
TColor StateColor(const TBoard& board, bool loggedIn)
{
    if (!loggedIn || !board.online)
        return clBtnFace;
    return board.NotAnswering() ? clYellow : clLime;
}

NoticeUrgency UrgencyOf(NoticeKind kind)
{
    switch (kind) {
    case NoticeKind::AlarmBegins:
    case NoticeKind::StopsAnswering:
    case NoticeKind::GoesAway:
        return NoticeUrgency::Critical;
    case NoticeKind::AlarmEnds:
    case NoticeKind::AnswersAgain:
        break;
    }
    return NoticeUrgency::Normal;
}

QString LevelTip(WatchLevel level)
{
    switch (level) {
    case WatchLevel::Alarm:
        return QStringLiteral("Kivotec: alarm na płytce");
    case WatchLevel::NotAnswering:
        return QStringLiteral("Kivotec: płytka nie odpowiada");
    case WatchLevel::Normal:
        break;
    }
    return QStringLiteral("Kivotec: płytki w porządku");
}

}

TFrOverview::TFrOverview(XMPP& client, XmppSession& session,
    std::function<void(const QString& jid)> choose, QWidget* parent)
    : QWidget(parent, Qt::Window)
    , m_choose(std::move(choose))
{
    setObjectName(QStringLiteral("FrOverview"));
    setWindowTitle(QStringLiteral("Przegląd płytek"));
    resize(1100, 320);

    Watch = new BoardWatch(client, this);
    Watch->setObjectName(QStringLiteral("Watch"));
    Watch->LoggedIn = [&session] { return session.IsLoggedIn(); };

    LvBoards = new QTableWidget(0, ColumnCount, this);
    LvBoards->setObjectName(QStringLiteral("LvBoards"));
    LvBoards->setHorizontalHeaderLabels(
        { QStringLiteral("Agent"), QStringLiteral("Zasób"), QStringLiteral("Stan"),
            QStringLiteral("Ostatnia ramka"), QStringLiteral("Wiek"), QStringLiteral("Odczyty") });
    const int widths[] = { 150, 200, 100, 110, 60 };
    for (int c = 0; c < ColValues; ++c)
        LvBoards->setColumnWidth(c, widths[c]);
    LvBoards->horizontalHeader()->setStretchLastSection(true);
    LvBoards->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    LvBoards->verticalHeader()->hide();
    LvBoards->setSelectionBehavior(QAbstractItemView::SelectRows);
    LvBoards->setSelectionMode(QAbstractItemView::SingleSelection);
    LvBoards->setEditTriggers(QAbstractItemView::NoEditTriggers);
    LvBoards->setWordWrap(false);
    LvBoards->setItemDelegateForColumn(ColValues, new SummaryDelegate(LvBoards));

    LbHint = new QLabel(
        QStringLiteral("Każda dostępna płytka jest pytana o stan co %1 s; płytkę z głównego okna "
                       "odpytuje ono samo co sekundę. Dwuklik otwiera pulpit płytki w głównym "
                       "oknie.")
            .arg(Watch->PeriodMs / 1000),
        this);
    LbHint->setObjectName(QStringLiteral("LbHint"));
    LbHint->setWordWrap(true);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(LvBoards);
    layout->addWidget(LbHint);

    TmAge = new QTimer(this);
    TmAge->setObjectName(QStringLiteral("TmAge"));
    TmAge->setInterval(1000);

    TrayIcon = new QSystemTrayIcon(LevelIcon(WatchLevel::Normal), this);
    TrayIcon->setObjectName(QStringLiteral("TrayIcon"));
    TrayIcon->setToolTip(LevelTip(WatchLevel::Normal));

    connect(LvBoards, &QTableWidget::cellDoubleClicked, this, &TFrOverview::LvBoardsDblClick);
    connect(TmAge, &QTimer::timeout, this, &TFrOverview::TmAgeTimer);
    connect(Watch, &BoardWatch::Changed, this, &TFrOverview::RefreshList);
    connect(Watch, &BoardWatch::BoardChanged, this, &TFrOverview::RefreshBoard);
    connect(Watch, &BoardWatch::Notice, this, &TFrOverview::WatchNotice);
    connect(Watch, &BoardWatch::LevelChanged, this, &TFrOverview::WatchLevelChanged);
    connect(TrayIcon, &QSystemTrayIcon::activated, this, [this] {
        showNormal();
        raise();
        activateWindow();
    });
    // Stored in the roster before these are told.
    for (auto signal :
        { &XmppSession::RosterReceived, &XmppSession::LoggedIn, &XmppSession::Disconnected })
        connect(&session, signal, Watch, &BoardWatch::Refresh);
    connect(&session, &XmppSession::PresenceReceived, Watch, [this] { Watch->Refresh(); });
}

TFrOverview::~TFrOverview() { Watch->Stop(); }

void TFrOverview::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    FormShow();
}

void TFrOverview::closeEvent(QCloseEvent* event)
{
    FormClose();
    QWidget::closeEvent(event);
}

void TFrOverview::FormShow()
{
    if (Watch->Running())
        return;
    WatchLevelChanged(WatchLevel::Normal);
    // Without a tray there is nowhere to show it; asking would only print a warning.
    if (QSystemTrayIcon::isSystemTrayAvailable())
        TrayIcon->show();
    TmAge->start();
    Watch->Start();
}

// Nothing is asked while the list is not there to show the answers.
void TFrOverview::FormClose()
{
    Watch->Stop();
    TmAge->stop();
    TrayIcon->hide();
}

int TFrOverview::RowOf(const QString& jid) const { return m_rows.value(jid, -1); }

void TFrOverview::RefreshList()
{
    const std::vector<TBoard>& boards = Watch->Boards();
    bool same = LvBoards->rowCount() == int(boards.size());
    for (int r = 0; same && r < int(boards.size()); ++r)
        same = LvBoards->item(r, ColAgent)->data(Qt::UserRole).toString() == boards[size_t(r)].jid;
    if (!same) {
        // Boards came or went: the list is made anew, the selection kept by its board.
        const int selected = LvBoards->currentRow();
        const QString chosen = selected >= 0 && LvBoards->item(selected, ColAgent)
            ? LvBoards->item(selected, ColAgent)->data(Qt::UserRole).toString()
            : QString();
        const QSignalBlocker quiet(LvBoards);
        LvBoards->clearContents();
        LvBoards->setRowCount(int(boards.size()));
        m_rows.clear();
        for (int r = 0; r < int(boards.size()); ++r) {
            for (int c = 0; c < ColumnCount; ++c)
                LvBoards->setItem(r, c, new QTableWidgetItem);
            LvBoards->item(r, ColAgent)->setData(Qt::UserRole, boards[size_t(r)].jid);
            m_rows.insert(boards[size_t(r)].jid, r);
        }
        if (const int row = RowOf(chosen); row >= 0)
            LvBoards->selectRow(row);
    }
    for (int r = 0; r < int(boards.size()); ++r)
        ShowBoard(r, boards[size_t(r)]);
}

void TFrOverview::RefreshBoard(const QString& jid)
{
    const int row = RowOf(jid);
    const TBoard* board = Watch->Find(jid);
    if (row >= 0 && board)
        ShowBoard(row, *board);
}

// Only what changed is set: every answer of fifty boards would otherwise repaint them all.
void TFrOverview::SetCell(int row, int column, const QString& text)
{
    QTableWidgetItem* item = LvBoards->item(row, column);
    if (item->text() != text)
        item->setText(text);
}

void TFrOverview::ShowBoard(int row, const TBoard& board)
{
    const bool loggedIn = Watch->IsLoggedIn();
    SetCell(row, ColAgent, board.name);
    SetCell(row, ColResource, board.resource);
    SetCell(row, ColState, StateText(board, loggedIn));
    QTableWidgetItem* state = LvBoards->item(row, ColState);
    const TColor color = StateColor(board, loggedIn);
    const QBrush brush = color == clBtnFace ? QBrush() : QBrush(ToQColor(color));
    if (state->background() != brush)
        state->setBackground(brush);
    const QString tip = board.jid;
    if (LvBoards->item(row, ColAgent)->toolTip() != tip)
        LvBoards->item(row, ColAgent)->setToolTip(tip);
    SetCell(row, ColFrame,
        board.lastFrame.isValid() ? FrameTimeText(board.lastFrame, QDateTime::currentDateTime())
                                  : kDash);
    ShowAge(row, board);

    QTableWidgetItem* values = LvBoards->item(row, ColValues);
    const QString text = !board.lastFrame.isValid() ? QString()
        : board.hasDashboard                        ? SummaryText(board.summary)
                             : QStringLiteral("brak zapisanego pulpitu tego agenta");
    SetCell(row, ColValues, text);
    // A narrow window cuts the line; the hint holds it whole.
    if (values->toolTip() != text)
        values->setToolTip(text);
    const QVariantList parts = SummaryDelegate::PartsData(board.summary);
    if (values->data(SummaryDelegate::PartsRole).toList() != parts)
        values->setData(SummaryDelegate::PartsRole, parts);
    // The values shown are the last ones the board sent, as the dashboard draws them grey.
    const bool stale = board.lost || !board.online || !loggedIn;
    if (values->data(SummaryDelegate::StaleRole).toBool() != stale)
        values->setData(SummaryDelegate::StaleRole, stale);
}

void TFrOverview::ShowAge(int row, const TBoard& board)
{
    SetCell(row, ColAge,
        board.lastFrame.isValid() ? AgeText(board.lastFrame.secsTo(QDateTime::currentDateTime()))
                                  : kDash);
}

void TFrOverview::TmAgeTimer()
{
    const std::vector<TBoard>& boards = Watch->Boards();
    for (int r = 0; r < LvBoards->rowCount() && r < int(boards.size()); ++r)
        ShowAge(r, boards[size_t(r)]);
}

// As the roster window's choice: only a server resource that is online can be driven.
void TFrOverview::LvBoardsDblClick()
{
    const int row = LvBoards->currentRow();
    if (row < 0 || !LvBoards->item(row, ColAgent))
        return;
    const TBoard* board = Watch->Find(LvBoards->item(row, ColAgent)->data(Qt::UserRole).toString());
    if (!board)
        return;
    if (board->resource.isEmpty() || !board->online) {
        MessageBox(QStringLiteral("Ten agent nie jest aktualnie dostępny."),
            QStringLiteral("Błąd połączenia"), MbIcon::Warning);
        return;
    }
    if (m_choose)
        m_choose(board->jid);
}

void TFrOverview::WatchNotice(NoticeKind kind, const QString& summary, const QString& body)
{
    ShowDesktopNotice(summary, body, UrgencyOf(kind));
}

void TFrOverview::WatchLevelChanged(WatchLevel level)
{
    TrayIcon->setIcon(LevelIcon(level));
    TrayIcon->setToolTip(LevelTip(level));
}

QIcon TFrOverview::LevelIcon(WatchLevel level)
{
    const TColor color = level == WatchLevel::Alarm ? clRed
        : level == WatchLevel::NotAnswering         ? clYellow
                                                    : clLime;
    QIcon icon;
    for (const int size : { 16, 22, 32, 64 }) {
        QPixmap pixmap(size, size);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(Qt::black, std::max(1, size / 16)));
        painter.setBrush(ToQColor(color));
        const int margin = std::max(1, size / 10);
        painter.drawEllipse(QRect(margin, margin, size - 2 * margin, size - 2 * margin));
        painter.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}
