// SPDX-License-Identifier: GPL-3.0-or-later
// Watching the boards of the "Bots" group: who is asked when, and what is said of their answers.
#include "overview/board_watch.h"

#include "device/frame.h"
#include "layout/agent_set.h"
#include "layout/stored_layout.h"
#include "platform/ini_file.h"
#include "xmpp/xmpp.h"

#include <algorithm>
#include <optional>
#include <utility>

namespace {

using Clock = std::chrono::steady_clock;

const QString kBots = QStringLiteral("Bots");
// The main window lists only these as agents; a window that serves its board logs in so.
const QString kServerResource = QStringLiteral("Serwer/");

QString LastFrameText(const TBoard& board)
{
    if (!board.lastFrame.isValid())
        return QStringLiteral("Nie przysłała jeszcze żadnej ramki.");
    return QStringLiteral("Ostatnia ramka: %1.")
        .arg(FrameTimeText(board.lastFrame, QDateTime::currentDateTime()));
}

QStringList PartTexts(const FrameSummary& summary, const QStringList& keys)
{
    QStringList texts;
    for (const SummaryPart& part : summary.parts) {
        if (keys.contains(part.key))
            texts << part.text;
    }
    return texts;
}

}

BoardWatch::BoardWatch(XMPP& client, QObject* parent)
    : QObject(parent)
    , Requests(client)
    , m_client(client)
{
    m_due.setSingleShot(true);
    connect(&m_due, &QTimer::timeout, this, &BoardWatch::Poll);
}

const TBoard* BoardWatch::Find(const QString& jid) const
{
    const auto it = std::find_if(
        m_boards.cbegin(), m_boards.cend(), [&jid](const TBoard& b) { return b.jid == jid; });
    return it == m_boards.cend() ? nullptr : &*it;
}

TBoard* BoardWatch::FindBoard(const QString& jid) { return const_cast<TBoard*>(Find(jid)); }

// What was heard before the overview opened is not repeated, nor taken as news: every board
// starts afresh, and the first answers say what stands now.
void BoardWatch::Start()
{
    m_running = true;
    m_boards.clear();
    m_level = WatchLevel::Normal;
    Refresh();
}

void BoardWatch::Stop()
{
    m_running = false;
    m_due.stop();
    Requests.CancelAll();
}

bool BoardWatch::IsLoggedIn() const { return LoggedIn ? LoggedIn() : m_client.Authenticated; }

void BoardWatch::Refresh()
{
    // A request cut off with its connection is nobody's failure.
    if (!IsLoggedIn())
        Requests.CancelAll();
    const Clock::time_point now = Clock::now();
    std::vector<TBoard> boards;
    for (auto item = m_client.Roster.cbegin(); item != m_client.Roster.cend(); ++item) {
        if (!item->item || item->group != kBots)
            continue;
        const QString name = item->name.trimmed().isEmpty() ? item.key() : item->name.trimmed();
        const qsizetype before = qsizetype(boards.size());
        for (auto p = item->presence.cbegin(); p != item->presence.cend(); ++p) {
            if (!p.key().contains(kServerResource))
                continue;
            TBoard board;
            board.jid = item.key() + QLatin1Char('/') + p.key();
            board.bare = item.key();
            board.resource = p.key();
            board.name = name;
            board.online = p->type.isEmpty();
            boards.push_back(board);
        }
        // Listed all the same: the user sees that it is there and has not announced itself.
        if (qsizetype(boards.size()) == before) {
            TBoard board;
            board.jid = board.bare = item.key();
            board.name = name;
            boards.push_back(board);
        }
    }
    std::vector<std::pair<NoticeKind, TBoard>> away;
    for (TBoard& board : boards) {
        const TBoard* old = Find(board.jid);
        if (!old) {
            board.due = now;
            continue;
        }
        const bool online = board.online;
        const QString name = board.name;
        board = *old;
        board.online = online;
        board.name = name;
        if (online && !old->online) {
            // Back: its earlier silence says nothing of how it answers now.
            board.failures.Success();
            board.due = now;
        } else if (!online && old->online) {
            board.failures.Success();
            if (m_running && !board.lost) {
                board.lost = true;
                away.emplace_back(NoticeKind::GoesAway, board);
            }
        }
    }
    m_boards = std::move(boards);
    for (const auto& [kind, board] : away)
        emit Notice(kind, QStringLiteral("%1 jest niedostępna").arg(board.name),
            QStringLiteral("Agent %1 wylogował się. %2").arg(board.jid, LastFrameText(board)));
    UpdateLevel();
    emit Changed();
    Schedule();
}

void BoardWatch::Poll()
{
    if (!m_running || !IsLoggedIn())
        return;
    const Clock::time_point now = Clock::now();
    const QString driven = Driven ? Driven() : QString();
    QStringList asked;
    for (TBoard& board : m_boards) {
        if (!board.online || board.resource.isEmpty() || board.jid == driven
            || Requests.Pending(board.jid) || board.due > now)
            continue;
        const QString jid = board.jid;
        if (!Requests.Send(
                jid, QStringLiteral("at+state?"), [this, jid](bool answered, const QString& reply) {
                    Answered(jid, answered, reply);
                }))
            continue;
        board.due = now + std::chrono::milliseconds(PeriodMs);
        asked << jid;
    }
    for (const QString& jid : asked)
        emit Asked(jid);
    Schedule();
}

// One timer for all: it wakes for the board due first.
void BoardWatch::Schedule()
{
    if (!m_running || !IsLoggedIn()) {
        m_due.stop();
        return;
    }
    const QString driven = Driven ? Driven() : QString();
    std::optional<Clock::time_point> first;
    for (const TBoard& board : m_boards) {
        if (!board.online || board.resource.isEmpty() || board.jid == driven
            || Requests.Pending(board.jid))
            continue;
        if (!first || board.due < *first)
            first = board.due;
    }
    if (!first) {
        m_due.stop();
        return;
    }
    using std::chrono::milliseconds;
    const auto wait = std::chrono::duration_cast<milliseconds>(*first - Clock::now());
    m_due.start(int(std::clamp<qint64>(wait.count(), 0, PeriodMs)));
}

void BoardWatch::Answered(const QString& jid, bool answered, const QString& reply)
{
    TBoard* board = FindBoard(jid);
    // Gone from the roster, or logged out meanwhile: its answer (or silence) tells nothing now.
    if (!m_running || !board || !board->online) {
        Schedule();
        return;
    }
    FrameBuffer data {};
    const uint8_t n = answered ? CheckFrame(FrameFromBase64(reply), data) : 0;
    if (n > 0)
        Frame(*board, data.data(), n);
    else
        Failed(*board);
    UpdateLevel();
    emit BoardChanged(jid);
    Schedule();
}

void BoardWatch::Observe(const QString& jid, const uint8_t* data, int n)
{
    TBoard* board = FindBoard(jid);
    if (!m_running || !board)
        return;
    if (n > 0)
        Frame(*board, data, n);
    else
        Failed(*board);
    UpdateLevel();
    emit BoardChanged(jid);
}

// Read along the dashboard as it is stored now, so an edit made meanwhile holds at once.
void BoardWatch::Frame(TBoard& board, const uint8_t* data, int n)
{
    const QStringList before = AlarmKeys(board.summary);
    const bool wasLost = board.lost;
    board.failures.Success();
    board.lost = false;
    board.lastFrame = QDateTime::currentDateTime();
    // The set the main window would build for this agent: a dashboard fetched from it is stored
    // under its bare JID, port and channel, not under the full JID.
    const IniReading cards = IniFile(CardsIniPath()).Read();
    const std::vector<LayoutPage> pages
        = ReadStoredLayout(cards, IniFile(PanelsIniPath()).Read(), AgentSetName(board.jid, cards));
    board.hasDashboard = !pages.empty();
    board.summary = SummarizeFrame(pages, data, n);
    const QStringList now = AlarmKeys(board.summary);
    QStringList begun;
    for (const QString& key : now) {
        if (!before.contains(key))
            begun << key;
    }
    // Copies: a receiver may refresh the list, and the board with it.
    const TBoard told = board;
    if (wasLost)
        emit Notice(NoticeKind::AnswersAgain, QStringLiteral("%1 znów odpowiada").arg(told.name),
            SummaryText(told.summary));
    if (!begun.isEmpty())
        emit Notice(NoticeKind::AlarmBegins, QStringLiteral("Alarm: %1").arg(told.name),
            PartTexts(told.summary, begun).join(QStringLiteral("; ")));
    else if (now.isEmpty() && !before.isEmpty())
        emit Notice(NoticeKind::AlarmEnds, QStringLiteral("Koniec alarmu: %1").arg(told.name),
            SummaryText(told.summary));
}

void BoardWatch::Failed(TBoard& board)
{
    board.failures.Failure();
    if (!board.NotAnswering() || board.lost)
        return;
    board.lost = true;
    const TBoard told = board;
    emit Notice(NoticeKind::StopsAnswering, QStringLiteral("%1 nie odpowiada").arg(told.name),
        QStringLiteral("Trzy zapytania z rzędu bez odpowiedzi. %1").arg(LastFrameText(told)));
}

void BoardWatch::UpdateLevel()
{
    WatchLevel level = WatchLevel::Normal;
    for (const TBoard& board : m_boards) {
        if (!AlarmKeys(board.summary).isEmpty())
            level = WatchLevel::Alarm;
        else if (board.lost)
            level = std::max(level, WatchLevel::NotAnswering);
    }
    if (level == m_level)
        return;
    m_level = level;
    emit LevelChanged(level);
}

QString FrameTimeText(const QDateTime& when, const QDateTime& now)
{
    if (when.date() == now.date())
        return when.toString(QStringLiteral("HH:mm:ss"));
    return when.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

QString AgeText(qint64 seconds)
{
    seconds = std::max<qint64>(seconds, 0);
    if (seconds < 60)
        return QStringLiteral("%1 s").arg(seconds);
    if (seconds < 3600)
        return QStringLiteral("%1 min").arg(seconds / 60);
    if (seconds < 86400)
        return QStringLiteral("%1 h").arg(seconds / 3600);
    return QStringLiteral("%1 d").arg(seconds / 86400);
}
