// SPDX-License-Identifier: GPL-3.0-or-later
// The one XMPP client object: account, identity, the socket all its output goes to, the event
// table through which the main window learns what arrived, and the pending queries.
#pragma once

#include "xmpp/xmpp_records.h"

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QStringList>
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <vector>

class QObject;
class XmppSocket;
class StanzaReader;
class Scram;
struct XmlElement;
struct TlsOutcome;

// Events besides those of the stanzas ("stream_opened" once the stream is ready for
// Authenticate, "auth_success" once logged in and bound, "auth_fail", "presence", "message",
// "iq...", "stream_error", "iq_query_timeout"); each ends the attempt and closes the connection:
//   "tls_required"   the server offers no encryption and [XMPP] "require_tls" is on
//   "tls_untrusted"  the certificate failed the system's check and is not the trusted one;
//                    inner = its SHA-256 fingerprint (for "trusted_cert"), status = why,
//                    type = TlsOutcome::Problems separated by blanks
//   "tls_fail"       the TLS handshake failed for another reason; status = why
//   "stream_refused" we closed the stream on what the server sent; type = the stream error
//                    condition we sent, status = what was wrong
// and one that keeps Roster in step with the server between roster results:
//   "iq_roster_push" our server changed an item (applied to Roster and acknowledged already);
//                    query.text = the pushed items
class XMPP
{
public:
    XMPP();
    ~XMPP();
    XMPP(const XMPP&) = delete;
    XMPP& operator=(const XMPP&) = delete;

    QMap<QString, uint32_t> Counters;
    QMap<QString, TPL> Events;
    std::vector<std::unique_ptr<TIQ>> Pending;
    TPL Current;
    int64_t StartTime = 0;
    QString UserName;
    QString Password;
    QString Server;
    QString Resource;
    QString ClientName;
    QString ClientVersion;
    QString ClientOS;
    bool StreamOpen = false;
    bool Authenticated = false;
    QMap<QString, TROSTER> Roster;
    XmppSocket* Socket = nullptr;

    // Konfiguracja.ini's [XMPP] "require_tls" and "trusted_cert" (see ReadXmppSettings).
    bool RequireTls = true;
    QString TrustedCert;
    // The address the server bound us to, once "auth_success" has been raised.
    QString Jid;
    // Stanzas over the reader's limits (depth, namespaces, size) read past and dropped.
    qint64 SkippedStanzas = 0;
    // Seconds since 1970 for StartTime, query times and answers; tests may move it.
    std::function<int64_t()> Now;
    // When bytes from the server were last read, by Parse or by an agent request's wait: what a
    // keepalive needs to know whether the link still carries anything.
    std::chrono::steady_clock::time_point LastReceived;

    void Send(const QString& text);
    void OpenStream();
    void CloseStream();
    void Authenticate();
    void SetPresence(const QString& type, const QString& show, const QString& status, int priority);
    void Disconnect();
    void RaiseEvent(const QString& name);
    bool TakeEvent(const QString& name, TPL& event);

    // Every byte read from the socket, as read; characters split between reads are fine.
    void Parse(const QByteArray& received);
    // Runs after each stanza's events are raised (and after the events of a TLS outcome), so
    // a handler that takes them loses none to the one-slot-per-name table. It runs with the
    // reader at rest: a Parse from inside it (a modal box's loop) reads the new bytes at once,
    // after what was left of the earlier read.
    void SetEventHandler(std::function<void()> handler);

    void SendQuery(
        const QString& to, const QString& xmlns, const QString& type, const QString& payload);
    void ClearPendingQuery(const QString& id, const QString& from);
    void CheckQueryTimeouts();
    // True when an answer was written. node is the disco#info node asked about.
    bool AnswerServiceQuery(const QString& id, const QString& from, const QString& xmlns,
        const QString& node = QString());
    // An XEP-0199 ping to our server; its id. Not a pending query: whoever sent it knows how long
    // an answer may take.
    QString SendPing();

    // Stores the presence of a roster item's resource, at most MaxResources per item (the
    // oldest dropped); a bare sender, or one not on the roster, is not stored. While a roster
    // result asked for (SendQuery) has not come, a sender cannot be told from a stranger: the
    // presences of at most MaxEarlyContacts such senders are held, and the result keeps those of
    // its contacts.
    void UpdatePresence(const TPL& presence);
    static constexpr int MaxResources = 16;
    static constexpr int MaxEarlyContacts = 64;
    // Whether the bare part of jid (exact comparison) is an item of the server's roster with
    // subscription "from" or "both": only someone we approved may drive the board.
    bool InRoster(const QString& jid) const;
    void SendPresenceTo(const QString& type, const QString& to, const QString& status);
    void SendMessageTo(
        const QString& to, const QString& subject, const QString& body, const QString& type);
    // Sends body to the agent's full JID and waits, at most AgentWaitMs, for the first chat
    // message from exactly to without a delay stamp; reply = its body. An error bounce from to
    // ends the wait with false. Everything else read meanwhile is handled after the call
    // returns (on the next turn of the event loop, or the next Parse). Called while the reader
    // is busy (from another request's wait) nothing is sent and the result is false at once.
    // With accept, a message whose body it refuses is no answer (a late reply to something else)
    // and is handed on like the rest.
    bool AgentRequest(const QString& to, const QString& body, QString& reply,
        const std::function<bool(const QString& body)>& accept = {});
    static constexpr int AgentWaitMs = 3000;
    // Offered every chat message without a delay stamp and every error bounce before anything
    // else sees it, also while AgentRequest waits: true when it answered one of the requests
    // that do not wait (AgentRequests), and it then goes no further. from is as the server wrote
    // it; body is empty for a bounce.
    std::function<bool(const QString& from, bool bounced, const QString& body)> OfferAnswer;

    // Our disco#info identity and features, and the XEP-0115 ver computed over them.
    static QStringList Features();
    QString CapsVer() const;

private:
    // The ver goes out with every presence; it is worked out again only for another name.
    mutable QString m_capsVerName;
    mutable QString m_capsVer;

    QString NextId(const QString& prefix);
    void SendHeader();
    void ResetConnection();
    void EndAttempt(const QString& event, const QString& status);
    void AfterEvents();
    void FeedReader(const QByteArray& bytes);

    void HandleStreamStart(const XmlElement& header);
    void HandleStanza(const XmlElement& stanza);
    void HandleStreamEnd();
    void HandleViolation(const QString& condition, const QString& detail);
    void HandleFeatures(const XmlElement& features);
    void HandleTlsOutcome(const TlsOutcome& outcome);
    void HandleSasl(const XmlElement& stanza);
    void StartBind();
    void LoginDone(const XmlElement& iq);
    void LoginFailed(const QString& status);

    void ReadIq(const XmlElement& iq);
    void ReadPresence(const XmlElement& presence);
    void ReadMessage(const XmlElement& message);
    void RebuildRoster(const XmlElement& query);
    void StorePresence(
        QMap<QString, TPRESENCE>& resources, const QString& resource, const TPRESENCE& presence);
    void ApplyRosterPush(const XmlElement& query);
    QString OwnBareJid() const;
    // No from, or our own bare JID: the only senders of our roster.
    bool FromOwnAccount(const QString& from) const;
    void Deliver(XmlElement& stanza);
    bool TakeAnswer(const XmlElement& stanza);
    bool OfferToRequests(const XmlElement& stanza);
    void HoldOrRun(std::function<void()> action, bool endsRequest);
    void RunHeld();
    void ScheduleHeld();
    // An iq of that type answering id; without payload it is written as an empty element.
    void SendIqReply(const QString& id, const QString& to, const QString& type,
        const QString& payload = QString());
    void SendIqError(const QString& id, const QString& to, const QString& condition);

    enum class Phase { Idle, Features, Tls, Ready, Sasl, Legacy, Bind, Session, Online, Closed };

    std::unique_ptr<StanzaReader> m_reader;
    std::unique_ptr<Scram> m_scram;
    std::function<void()> m_handler;
    Phase m_phase = Phase::Idle;
    QStringList m_mechanisms;
    bool m_sessionRequired = false;
    bool m_encrypted = false;
    QString m_loginId;
    QString m_streamFrom;
    QString m_streamId;
    // The reader is inside Feed (or an agent request's wait).
    bool m_parsing = false;
    bool m_handlerDue = false;
    uint64_t m_presencesStored = 0;
    // A roster get has gone out and its result has not come yet.
    bool m_rosterAsked = false;
    QMap<QString, QMap<QString, TPRESENCE>> m_earlyPresences;
    // Reads that wait while a handler's modal box is open.
    static constexpr qsizetype kMaxQueuedBytes = 4 * 1024 * 1024;
    bool m_queueOverflow = false;
    QByteArray m_queued;

    struct Request
    {
        QString to;
        std::function<bool(const QString& body)> accept;
        QString reply;
        bool done = false;
        bool answered = false;
    };
    Request* m_request = nullptr;
    // What the reader produced during an agent request, in order, for after it.
    std::deque<std::function<void()>> m_held;
    std::unique_ptr<QObject> m_context;
};
