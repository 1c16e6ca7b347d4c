// SPDX-License-Identifier: GPL-3.0-or-later
// The boards of the account's "Bots" group, each served by one "Serwer/..." resource, watched
// together: which is online, its last good frame and when it came, the short line of its values
// along the dashboard stored for it, and the changes the user must hear of (an alarm, a board
// that stops answering), each said once.
#pragma once

#include "device/poll_failures.h"
#include "layout/frame_summary.h"
#include "xmpp/agent_requests.h"

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QTimer>
#include <chrono>
#include <cstdint>
#include <functional>
#include <vector>

class XMPP;

struct TBoard
{
    // The full JID of the agent's server resource; the bare JID while none is known.
    QString jid;
    QString bare;
    QString resource;
    // The roster item's name, or the bare JID.
    QString name;
    bool online = false;
    PollFailures failures;
    // When the last good frame came (local time); invalid while none has.
    QDateTime lastFrame;
    // Its values, along the dashboard stored for jid when it came; false when none is stored.
    FrameSummary summary;
    bool hasDashboard = false;
    // It stopped answering, or went away after it had answered, and has not answered since.
    bool lost = false;
    bool NotAnswering() const { return failures.Count() >= PollFailures::Limit; }

    // Not to be sent the next request before.
    std::chrono::steady_clock::time_point due;
};

// What the user is told of.
enum class NoticeKind { AlarmBegins, AlarmEnds, StopsAnswering, GoesAway, AnswersAgain };

// The worst of all boards, for the tray icon.
enum class WatchLevel { Normal, NotAnswering, Alarm };

class BoardWatch : public QObject
{
    Q_OBJECT
public:
    explicit BoardWatch(XMPP& client, QObject* parent = nullptr);

    // Each online board is asked for its state at most once in this time, and only once its
    // last request has ended: longer than a request's wait (Requests.WaitMs), so a silent board
    // is asked as often as one that answers.
    int PeriodMs = 5000;
    AgentRequests Requests;
    // The agent the main window drives: it polls that one itself every second, and tells its
    // answers here (Observe); it is never asked from here as well.
    std::function<QString()> Driven;
    // Whether the client is logged in on a connection that is there (XmppSession::IsLoggedIn):
    // the client's own mark stays set after the connection has ended, until the next one.
    // Unset: the client's mark alone.
    std::function<bool()> LoggedIn;
    bool IsLoggedIn() const;

    // Polling runs between the two.
    void Start();
    void Stop();
    bool Running() const { return m_running; }

    const std::vector<TBoard>& Boards() const { return m_boards; }
    const TBoard* Find(const QString& jid) const;
    WatchLevel Level() const { return m_level; }

    // The roster or a presence has changed, the login begun or ended, or another agent is driven.
    void Refresh();
    // The main window's own poll of jid: n data bytes of a good frame, 0 for none.
    void Observe(const QString& jid, const uint8_t* data, int n);

signals:
    // Boards were added or removed, or what is known of all of them may have changed (a
    // presence, the login, the connection's end).
    void Changed();
    // One board's answer, or its silence, has been heard.
    void BoardChanged(const QString& jid);
    void Asked(const QString& jid);
    void Notice(NoticeKind kind, const QString& summary, const QString& body);
    void LevelChanged(WatchLevel level);

private:
    TBoard* FindBoard(const QString& jid);
    void Poll();
    void Schedule();
    void Answered(const QString& jid, bool answered, const QString& reply);
    void Frame(TBoard& board, const uint8_t* data, int n);
    void Failed(TBoard& board);
    void Lost(TBoard& board, NoticeKind kind, const QString& body);
    void UpdateLevel();

    XMPP& m_client;
    std::vector<TBoard> m_boards;
    bool m_running = false;
    QTimer m_due;
    WatchLevel m_level = WatchLevel::Normal;
};

// The text of a frame's time for the list and the notices: the time of day, and the date before
// it when it is not from today.
QString FrameTimeText(const QDateTime& when, const QDateTime& now);
// How long ago, in the largest whole unit: "12 s", "3 min", "5 h", "2 d".
QString AgeText(qint64 seconds);
