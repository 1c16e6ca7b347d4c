// SPDX-License-Identifier: GPL-3.0-or-later
// The relay of remote commands to the board and of its replies back, and subscription answers.
#include "server/board_server.h"

#include "device/device_exchange.h"
#include "device/frame.h"
#include "device/log_request.h"
#include "device/serial_link.h"
#include "platform/base64.h"
#include "platform/com_port.h"
#include "platform/ini_file.h"
#include "server/audit_log.h"
#include "server/chat_replies.h"
#include "server/dashboard_answer.h"
#include "server/help_text.h"
#include "server/log_relay.h"
#include "server/state_words.h"
#include "xmpp/xml_element.h"
#include "xmpp/xmpp.h"

#include <QLoggingCategory>
#include <utility>

namespace {

Q_LOGGING_CATEGORY(lcServer, "kivotec.server", QtWarningMsg)

const QString kRoster = QStringLiteral("jabber:iq:roster");

// What the audit keeps of a body: a stranger's may be a whole stanza long.
QString AuditedCommand(const QString& body)
{
    return body.size() > kMaxCommandBytes ? body.left(kMaxCommandBytes) + QStringLiteral("...")
                                          : body;
}

// Another server's resource, or a reply of our own kind: never answered, so that two servers
// befriended to each other cannot talk for ever.
bool ServerTalk(const TPL& m)
{
    return m.from.section(QLatin1Char('/'), 1).startsWith(QStringLiteral("Serwer/"))
        || m.body.startsWith(ChatReplyMark());
}

}

QString ServerResource(const QString& hostName, const QString& port, const QString& channel)
{
    QString resource = QStringLiteral("Serwer");
    // The PC's own name, as the roster window of another PC shows it; none when unknown.
    if (!hostName.isEmpty())
        resource += QLatin1Char('/') + hostName;
    // A port given as a path would add parts of its own; the roster window counts four.
    return resource + QLatin1Char('/') + port + QLatin1Char('/') + channel;
}

void LogToCategory(LogLevel level, const QString& text)
{
    switch (level) {
    case LogLevel::Error:
        qCCritical(lcServer, "%s", qUtf8Printable(text));
        break;
    case LogLevel::Warning:
        qCWarning(lcServer, "%s", qUtf8Printable(text));
        break;
    case LogLevel::Info:
        qCInfo(lcServer, "%s", qUtf8Printable(text));
        break;
    }
}

BoardServer::BoardServer(XMPP& client, ComPort& serial, SerialLink& link, AccessPolicy access)
    : m_client(client)
    , m_serial(serial)
    , m_link(link)
    , m_policy(std::move(access))
{
    ReadAccess();
    m_clock.start();
    m_summaryTimer.setSingleShot(true);
    m_summaryTimer.setTimerType(Qt::PreciseTimer);
    m_summaryTimer.callOnTimeout([this] { WriteRefusalSummary(); });
}

BoardServer::~BoardServer() { WriteRefusalSummary(); }

QStringList BoardServer::ReadAccess()
{
    QStringList problems;
    m_access = AccessList::Read(IniFile(m_policy.file), &problems);
    return problems;
}

void BoardServer::Message(const TPL& m)
{
    // A command the server held while this PC was away is stale: switching an output hours
    // after the client gave up waiting would surprise everybody.
    // Nor one read before the login: before TLS anyone on the path can write into the stream.
    if (!m_client.Authenticated || m.type != QStringLiteral("chat") || m.delayed)
        return;
    // Stopping: the exchange under way has been given up, and nothing new is begun.
    if (m_link.ExchangeAbandoned())
        return;
    if (m_policy.readEveryCommand)
        ReadAccess();
    const ChatRequest request = ParseChatBody(m.body);
    const AccessRight right
        = m_client.InRoster(m.from) ? m_access.Of(m.from, m_policy.unlisted) : AccessRight::None;
    if (right == AccessRight::None) {
        // No answer, but every command is on record, bounded with the subscription refusals.
        if (request.kind != ChatRequestKind::Words)
            CountRefusal(m.from, AuditedCommand(m.body),
                QStringLiteral("polecenie od %1 odrzucone: brak prawa dostępu").arg(m.from));
        return;
    }
    // Chat states and other bodiless messages are no talk at all.
    if (request.kind == ChatRequestKind::Words && request.text.isEmpty())
        return;
    if (ServerTalk(m)) {
        Log(LogLevel::Info,
            QStringLiteral("wiadomość od %1 bez odpowiedzi: to odpowiedź serwera").arg(m.from));
        return;
    }
    switch (request.kind) {
    case ChatRequestKind::Words:
        ChatReply(m, request.text);
        return;
    case ChatRequestKind::TooLong:
        Refuse(m, QStringLiteral("polecenie za długie"), TooLongText());
        return;
    case ChatRequestKind::Malformed:
        Refuse(m, request.text, OneCommandText());
        return;
    case ChatRequestKind::Dashboard:
        DashboardReply(m);
        return;
    default:
        break;
    }
    if (!request.read && right != AccessRight::Control) {
        Refuse(m, QStringLiteral("prawo view"), ViewOnlyRefusalText());
        return;
    }
    Served(m.from);
    if (request.kind == ChatRequestKind::Log)
        RelayLogRequest(m, request.command);
    else
        Relay(m, request);
    RelayDone();
}

void BoardServer::Relay(const TPL& m, const ChatRequest& request)
{
    // What is only read is not on record; anything else may switch an output.
    const bool audited = !request.read;
    FrameBuffer data {};
    uint8_t n = 0;
    try {
        n = SerialExchange(m_serial, m_link, request.command, data);
    } catch (const EComPort& e) {
        // The client's own request times out, as for a board that does not answer.
        if (audited)
            Record(m.from, request.command, QStringLiteral("serial-error"));
        SerialFailed(e.Message());
        return;
    }
    if (audited)
        Record(
            m.from, request.command, n > 0 ? QStringLiteral("done") : QStringLiteral("no-reply"));
    if (n == 0)
        return;
    m_client.SendMessageTo(m.from, QString(), Base64Encode(BuildFrame(data.data(), n)), m.type);
    if (request.stateFrame && OnStateFrame)
        OnStateFrame(data.data(), n);
}

// A chart command: the board's log text goes back without its status line, which the client
// adds to every answer itself; "n/a" when the board gives no log.
void BoardServer::RelayLogRequest(const TPL& m, const QString& command)
{
    QString reply;
    bool answered = false;
    bool cut = false;
    try {
        answered = SerialLogRequest(m_serial, m_link, command, reply, &cut);
    } catch (const EComPort& e) {
        // As for a frame: the client's request ends in its own time-out or our "n/a".
        SerialFailed(e.Message());
    }
    if (m_link.ExchangeAbandoned())
        return;
    QString log = answered ? WithoutStatusLine(reply) : cut ? reply : QString();
    if (log.trimmed().isEmpty())
        log = QStringLiteral("n/a");
    m_client.SendMessageTo(m.from, QString(), RelayedLog(log, cut), m.type);
}

void BoardServer::ApproveSubscription(const QString& jid)
{
    m_client.SendQuery(m_client.UserName + QLatin1Char('@') + m_client.Server, kRoster,
        QStringLiteral("set"),
        QStringLiteral("<item subscription='both' jid='") + EscapeXml(jid)
            + QStringLiteral("'><group>Bots</group></item>"));
    m_client.SendPresenceTo(QStringLiteral("subscribe"), jid, QString());
    m_client.SendPresenceTo(QStringLiteral("subscribed"), jid, QString());
}

void BoardServer::RefuseSubscription(const QString& jid)
{
    m_client.SendPresenceTo(QStringLiteral("unsubscribe"), jid, QString());
    m_client.SendPresenceTo(QStringLiteral("unsubscribed"), jid, QString());
}

void BoardServer::DecideSubscription(const QString& jid)
{
    if (m_access.Of(jid) != AccessRight::None) {
        Log(LogLevel::Info,
            QStringLiteral("subskrypcja %1 przyjęta (lista dostępu: %2)")
                .arg(jid, AccessRightName(m_access.Of(jid))));
        ApproveSubscription(jid);
        return;
    }
    CountRefusal(jid, QStringLiteral("subscribe"),
        QStringLiteral("subskrypcja %1 odrzucona: brak na liście dostępu").arg(jid));
    RefuseSubscription(jid);
}

// A person in an ordinary chat app writes words, not board commands; answering them keeps them
// from waiting for nothing.
void BoardServer::ChatReply(const TPL& m, const QString& words)
{
    if (words.compare(QStringLiteral("stan"), Qt::CaseInsensitive) == 0) {
        StateReply(m);
        RelayDone();
        return;
    }
    const QString set = DashboardSet ? DashboardSet() : QString();
    SendChatReply(m, HelpText(ReadStoredLayout(set)), QStringLiteral("pomoc"));
}

// The stored dashboard goes as it is, never the board's answer: nothing reaches the board.
void BoardServer::DashboardReply(const TPL& m)
{
    const QString set = DashboardSet ? DashboardSet() : QString();
    const std::vector<LayoutPage> pages = ReadStoredLayout(set);
    SendChatReply(m, DashboardAnswer(pages, set),
        pages.empty() ? QStringLiteral("brak pulpitu") : QStringLiteral("pulpit"));
}

// Each one is logged: the operator sees who talks to the board, and that no two servers talk.
void BoardServer::SendChatReply(const TPL& m, const QString& text, const QString& what)
{
    Log(LogLevel::Info, QStringLiteral("odpowiedź (%1) dla %2").arg(what, m.from));
    m_client.SendMessageTo(m.from, QString(), text, m.type);
}

void BoardServer::Refuse(const TPL& m, const QString& why, const QString& reply)
{
    const QString command = AuditedCommand(m.body);
    Record(m.from, command, QStringLiteral("refused"));
    Log(LogLevel::Warning,
        QStringLiteral("polecenie %1 od %2 odrzucone: %3").arg(Escaped(command), m.from, why));
    m_client.SendMessageTo(m.from, QString(), reply, m.type);
}

// A fresh frame, as for "at+state?", put into words along the layout the dashboard builds for
// this board; never the last frame seen, which may be hours old.
void BoardServer::StateReply(const TPL& m)
{
    Served(m.from);
    FrameBuffer data {};
    uint8_t n = 0;
    try {
        n = SerialExchange(m_serial, m_link, QStringLiteral("at+state?"), data);
    } catch (const EComPort& e) {
        SerialFailed(e.Message());
    }
    if (m_link.ExchangeAbandoned())
        return;
    if (n == 0) {
        SendChatReply(m, NoStateText(), QStringLiteral("stan nieznany"));
        return;
    }
    const QString set = DashboardSet ? DashboardSet() : QString();
    SendChatReply(
        m, StateWords(ReadStoredLayout(set), set, data.data(), n), QStringLiteral("stan"));
    if (OnStateFrame)
        OnStateFrame(data.data(), n);
}

void BoardServer::Served(const QString& jid)
{
    m_served.insert(jid, m_client.Now());
    if (OnServed)
        OnServed(jid);
}

void BoardServer::RelayDone()
{
    if (OnRelayDone)
        OnRelayDone();
}

void BoardServer::SerialFailed(const QString& what)
{
    if (OnSerialFailure)
        OnSerialFailure(what);
}

void BoardServer::Log(LogLevel level, const QString& text)
{
    if (OnLog)
        OnLog(level, text);
}

void BoardServer::Record(const QString& jid, const QString& command, const QString& outcome)
{
    if (Audit)
        Recorded(Audit->Write(jid, command, outcome));
}

// A line the file did not take is kept whole in the log instead, where the journal has it.
void BoardServer::Recorded(const AuditWrite& written)
{
    if (!written.written) {
        Log(LogLevel::Error,
            QStringLiteral("nie można zapisać wiersza w dzienniku audytu %1 (%2): %3")
                .arg(written.file, written.error, written.record));
        return;
    }
    if (written.lostBefore > 0)
        Log(LogLevel::Warning,
            QStringLiteral("dziennik audytu znów zapisywany; nie trafiło do niego wierszy: %1 (są "
                           "wyżej w tym dzienniku)")
                .arg(written.lostBefore));
}

void BoardServer::CountRefusal(const QString& jid, const QString& command, const QString& logText)
{
    const int64_t now = m_clock.elapsed();
    if (m_refusals.Ended(now))
        WriteRefusalSummary();
    if (m_refusals.Take(BareJid(jid).toLower(), now)) {
        Log(LogLevel::Warning, logText);
        Record(jid, command, QStringLiteral("refused"));
        return;
    }
    if (!m_summaryTimer.isActive())
        m_summaryTimer.start(int(std::max<int64_t>(0, m_refusals.WindowEndMs() - now)));
}

void BoardServer::WriteRefusalSummary()
{
    m_summaryTimer.stop();
    const std::optional<RefusalLimit::Summary> s = m_refusals.Flush();
    if (!s)
        return;
    Log(LogLevel::Warning,
        QStringLiteral("prośby i polecenia spoza listy dostępu odrzucone bez osobnych wierszy: "
                       "%1, od %2%3 JID (m.in. %4)")
            .arg(s->count)
            .arg(s->moreJids ? QStringLiteral("ponad ") : QString())
            .arg(s->jids)
            .arg(s->named.join(QStringLiteral(", "))));
    Record(QStringLiteral("-"), RefusalSummaryText(*s), QStringLiteral("refused-summary"));
}

void BoardServer::AnnouncePresence()
{
    m_client.SetPresence(QStringLiteral("available"), QStringLiteral("available"),
        QStringLiteral("while( 1 ); ..."), 30);
}

QStringList BoardServer::ServedInLastMinute()
{
    const int64_t now = m_client.Now();
    for (auto it = m_served.begin(); it != m_served.end();) {
        if (now - it.value() >= 60)
            it = m_served.erase(it);
        else
            ++it;
    }
    return m_served.keys();
}

void BoardServer::ForgetServed() { m_served.clear(); }
