// SPDX-License-Identifier: GPL-3.0-or-later
// The board server's core: which chat commands of remote contacts reach the board, what goes
// back to them, and how a subscription request is answered. The main window's server mode and
// kivotec-serve both serve through it.
#pragma once

#include "server/access_list.h"
#include "server/chat_request.h"
#include "server/refusal_limit.h"

#include <QElapsedTimer>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <cstdint>
#include <functional>

class AuditLog;
class ComPort;
class SerialLink;
class XMPP;
struct AuditWrite;
struct TPL;

// "Serwer", the PC's name when known, the board's port by its short name and the channel.
QString ServerResource(const QString& hostName, const QString& port, const QString& channel);

enum class LogLevel { Error, Warning, Info };

// The "kivotec.server" logging category (warnings and errors shown by default), for a front end
// with no log of its own.
void LogToCategory(LogLevel level, const QString& text);

// Where the rights of approved contacts come from: the [Access] section of file.
struct AccessPolicy
{
    QString file;
    // True: read before every command, so that a hand edit holds from the next one (the window).
    // False: read at the start and again when ReadAccess is called (kivotec-serve, on SIGHUP).
    bool readEveryCommand = false;
    // The right of an approved contact the list does not name: the window approves by asking,
    // and gives control; kivotec-serve approves only by the list.
    AccessRight unlisted = AccessRight::None;
};

class BoardServer
{
public:
    static constexpr int kMaxCommandBytes = ::kMaxCommandBytes;

    // link takes the serial port's failures and says when an exchange is to be given up; the
    // access list is read here from the policy's file.
    BoardServer(XMPP& client, ComPort& serial, SerialLink& link, AccessPolicy access);
    // Refusals still counted are written.
    ~BoardServer();

    // A "message" event while this account serves its board over the serial link: an approved
    // contact's command is run against the board and its reply sent back; anything else is
    // dropped without an answer.
    void Message(const TPL& m);

    // The access list read again from the policy's file; what was wrong in it, a line each.
    QStringList ReadAccess();
    const AccessList& Access() const { return m_access; }

    // The answers to a "subscribe" presence from jid.
    void ApproveSubscription(const QString& jid);
    void RefuseSubscription(const QString& jid);
    // With nobody to ask: a JID on the access list is approved, any other refused and audited.
    void DecideSubscription(const QString& jid);

    // The refusals counted since the last summary go on record now, as one line.
    void WriteRefusalSummary();

    // Output commands and refusals are recorded here when it is set.
    AuditLog* Audit = nullptr;
    std::function<void(LogLevel level, const QString& text)> OnLog;
    // The serial port raised an error during a relayed command (the line is likely gone).
    std::function<void(const QString& what)> OnSerialFailure;

    // The set the board's dashboard is stored under in Cards.ini and Panels.ini (port name, "/"
    // and channel), for "stan" and the help text.
    std::function<QString()> DashboardSet;

    // The presence a server shows while it waits for clients.
    void AnnouncePresence();

    // The full JIDs served in the last minute, in order; older ones are forgotten here.
    QStringList ServedInLastMinute();
    void ForgetServed();

    // A command from jid has been taken (before the board is asked).
    std::function<void(const QString& jid)> OnServed;
    // The board answered a command with its state frame: n data bytes.
    std::function<void(const uint8_t* data, int n)> OnStateFrame;
    // A contact's request has been put to the board and its exchange is over, answered or not.
    std::function<void()> OnRelayDone;

private:
    void Log(LogLevel level, const QString& text);
    void SerialFailed(const QString& what);
    void ChatReply(const TPL& m, const QString& words);
    void StateReply(const TPL& m);
    void DashboardReply(const TPL& m);
    void Relay(const TPL& m, const ChatRequest& request);
    void RelayLogRequest(const TPL& m, const QString& command);
    // A reply in words to a person; what names it in the log.
    void SendChatReply(const TPL& m, const QString& text, const QString& what);
    // An approved contact's request refused: on record, in the log, and answered with reply.
    void Refuse(const TPL& m, const QString& why, const QString& reply);
    void Served(const QString& jid);
    void RelayDone();
    void Record(const QString& jid, const QString& command, const QString& outcome);
    void Recorded(const AuditWrite& written);
    // A stranger's refusal: in full while few come, counted past that.
    void CountRefusal(const QString& jid, const QString& command, const QString& logText);

    XMPP& m_client;
    ComPort& m_serial;
    SerialLink& m_link;
    const AccessPolicy m_policy;
    AccessList m_access;
    // Each client's full JID and when it was last served (XMPP::Now).
    QMap<QString, int64_t> m_served;
    RefusalLimit m_refusals;
    QElapsedTimer m_clock;
    // Ends the window in which refusals were counted, should nothing else come meanwhile.
    QTimer m_summaryTimer;
};
