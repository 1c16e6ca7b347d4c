// The relay of remote commands to the board and of its replies back, and subscription answers.
#include "server/board_server.h"

#include "device/base64.h"
#include "device/device_exchange.h"
#include "device/device_link.h"
#include "device/frame.h"
#include "device/log_request.h"
#include "platform/com_port.h"
#include "server/audit_log.h"
#include "server/state_words.h"
#include "xmpp/xml_element.h"
#include "xmpp/xmpp.h"

#include <algorithm>

namespace {

const QString kRoster = QStringLiteral("jabber:iq:roster");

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

QString ViewOnlyRefusalText()
{
    return QStringLiteral("Odmowa: to konto może tylko odczytywać stan i dzienniki płytki.");
}

QString ChatReplyMark() { return QStringLiteral("Kivotec: "); }

QString HelpText()
{
    return ChatReplyMark()
        + QStringLiteral("można zapytać o: stan (stan płytki słowami), "
                         "at+state? (stan płytki, ramka w base64), "
                         "at+log1h i at+log12h (dziennik pomiarów), at+portN=1 i at+portN=0 "
                         "(włącza i wyłącza wyjście N, z prawem control); pomoc: ta lista.");
}

QString TooLongText()
{
    return ChatReplyMark()
        + QStringLiteral("polecenie za długie (najwyżej %1 bajtów); nie trafiło do płytki.")
              .arg(BoardServer::kMaxCommandBytes);
}

BoardServer::BoardServer(XMPP& client, ComPort& serial, DeviceLink& link)
    : m_client(client)
    , m_serial(serial)
    , m_link(link)
{
}

void BoardServer::Message(const TPL& m)
{
    // A command the server held while this PC was away is stale: switching an output hours
    // after the client gave up waiting would surprise everybody.
    // Nor one read before the login: before TLS anyone on the path can write into the stream.
    if (!m_link.SerialModeMarked() || !m_client.Authenticated || m.type != QStringLiteral("chat")
        || m.delayed || !m_client.InRoster(m.from))
        return;
    const qsizetype at = m.body.indexOf(QStringLiteral("at+"));
    if (at < 0) {
        ChatReply(m);
        return;
    }
    // A board command is a few bytes; a paste of thousands must not go down a 9600-baud line.
    if (m.body.toUtf8().size() > kMaxCommandBytes) {
        if (Access.Of(m.from, Unlisted) == AccessRight::None)
            return;
        Record(m.from, m.body.left(kMaxCommandBytes) + QStringLiteral("..."),
            QStringLiteral("refused"));
        SendChatReply(m, TooLongText(), QStringLiteral("polecenie za długie"));
        return;
    }
    const QString uncut = m.body.mid(at + 3);
    QString c = uncut;
    const qsizetype eq = c.indexOf(QLatin1Char('='));
    const qsizetype question = c.indexOf(QLatin1Char('?'));
    qsizetype cut = -1;
    if (eq >= 0 && question >= 0)
        cut = std::min(eq, question);
    else
        cut = std::max(eq, question);
    if (cut >= 0)
        c.truncate(cut);
    const AccessRight right = Access.Of(m.from, Unlisted);
    if (right == AccessRight::None) {
        Log(LogLevel::Warning,
            QStringLiteral("polecenie od %1 pominięte: brak na liście dostępu").arg(m.from));
        return;
    }
    const bool readOnly = c == QStringLiteral("state") || c == QStringLiteral("log1h")
        || c == QStringLiteral("log12h");
    if (!readOnly && right != AccessRight::Control) {
        Record(m.from, m.body, QStringLiteral("refused"));
        Log(LogLevel::Warning,
            QStringLiteral("polecenie %1 od %2 odrzucone: prawo view").arg(m.body, m.from));
        m_client.SendMessageTo(m.from, QString(), ViewOnlyRefusalText(), m.type);
        return;
    }
    m_served.insert(m.from, m_client.Now());
    if (OnServed)
        OnServed(m.from);

    QString command = m.body;
    // Only these answer with the state frame; another command's reply is no dashboard.
    bool stateFrame = c.startsWith(QStringLiteral("port"));
    if (c == QStringLiteral("state") && uncut.contains(QLatin1Char('?'))) {
        command = QStringLiteral("at+state?");
        stateFrame = true;
    } else if (c == QStringLiteral("log1h") || c == QStringLiteral("log12h")) {
        RelayLogRequest(m, m.body.mid(at));
        return;
    }
    FrameBuffer data {};
    uint8_t n = 0;
    try {
        n = DeviceExchange(m_serial, m_link, command, data);
    } catch (const EComPort& e) {
        // The client's own request times out, as for a board that does not answer.
        if (!readOnly)
            Record(m.from, m.body, QStringLiteral("serial-error"));
        SerialFailed(e.Message());
        return;
    }
    if (!readOnly)
        Record(m.from, m.body, n > 0 ? QStringLiteral("done") : QStringLiteral("no-reply"));
    if (n == 0)
        return;
    m_client.SendMessageTo(m.from, QString(), Base64Encode(BuildFrame(data.data(), n)), m.type);
    if (stateFrame && OnStateFrame)
        OnStateFrame(data.data(), n);
}

// A chart command: the board's log text goes back without its status line, which the client
// adds to every answer itself; "n/a" when the board gives no log.
void BoardServer::RelayLogRequest(const TPL& m, const QString& command)
{
    QString reply;
    bool answered = false;
    try {
        answered = SerialLogRequest(m_serial, m_link, command, reply);
    } catch (const EComPort& e) {
        // As for a frame: the client's request ends in its own time-out or our "n/a".
        SerialFailed(e.Message());
    }
    QString log = answered ? WithoutStatusLine(reply) : QString();
    if (log.trimmed().isEmpty())
        log = QStringLiteral("n/a");
    m_client.SendMessageTo(m.from, QString(), log, m.type);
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
    if (Access.Of(jid) != AccessRight::None) {
        Log(LogLevel::Info,
            QStringLiteral("subskrypcja %1 przyjęta (lista dostępu: %2)")
                .arg(jid, AccessRightName(Access.Of(jid))));
        ApproveSubscription(jid);
        return;
    }
    Log(LogLevel::Warning,
        QStringLiteral("subskrypcja %1 odrzucona: brak na liście dostępu").arg(jid));
    Record(jid, QStringLiteral("subscribe"), QStringLiteral("refused"));
    RefuseSubscription(jid);
}

// A person in an ordinary chat app writes words, not board commands; answering them keeps them
// from waiting for nothing. Another server's words are never answered, nor our own kind of
// reply, so two servers befriended to each other cannot talk for ever.
void BoardServer::ChatReply(const TPL& m)
{
    if (Access.Of(m.from, Unlisted) == AccessRight::None)
        return;
    const QString resource = m.from.section(QLatin1Char('/'), 1);
    if (m.body.trimmed().isEmpty())
        return;
    if (resource.startsWith(QStringLiteral("Serwer/")) || m.body.startsWith(ChatReplyMark())) {
        Log(LogLevel::Info,
            QStringLiteral("wiadomość od %1 bez odpowiedzi: to odpowiedź serwera").arg(m.from));
        return;
    }
    if (m.body.trimmed().compare(QStringLiteral("stan"), Qt::CaseInsensitive) == 0) {
        StateReply(m);
        return;
    }
    SendChatReply(m, HelpText(), QStringLiteral("pomoc"));
}

// Each one is logged: the operator sees who talks to the board, and that no two servers talk.
void BoardServer::SendChatReply(const TPL& m, const QString& text, const QString& what)
{
    Log(LogLevel::Info, QStringLiteral("odpowiedź (%1) dla %2").arg(what, m.from));
    m_client.SendMessageTo(m.from, QString(), text, m.type);
}

// A fresh frame, as for "at+state?", put into words along the layout the dashboard builds for
// this board; never the last frame seen, which may be hours old.
void BoardServer::StateReply(const TPL& m)
{
    m_served.insert(m.from, m_client.Now());
    if (OnServed)
        OnServed(m.from);
    FrameBuffer data {};
    uint8_t n = 0;
    try {
        n = DeviceExchange(m_serial, m_link, QStringLiteral("at+state?"), data);
    } catch (const EComPort& e) {
        SerialFailed(e.Message());
    }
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
    if (Audit && !Audit->Write(jid, command, outcome))
        Log(LogLevel::Error, QStringLiteral("nie można dopisać wiersza do dziennika audytu"));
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
