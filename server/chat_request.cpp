// SPDX-License-Identifier: GPL-3.0-or-later
// The grammar of what a contact's chat body may ask of the board.
#include "server/chat_request.h"

#include "platform/control_chars.h"

#include <QStringView>

namespace {

const QString kPrefix = QStringLiteral("at+");
// A log command's name: what a board's firmware keys its logs by, nothing a line could hide in.
constexpr qsizetype kMaxLogName = 32;
// The word a person may write before "at+state?" ("proszę at+state?").
constexpr qsizetype kMaxWordBefore = 32;

bool LogNameChar(QChar c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9')
        || c == u'_' || c == u'-' || c == u'.';
}

bool LogName(QStringView name)
{
    if (name.isEmpty() || name.size() > kMaxLogName)
        return false;
    for (const QChar c : name) {
        if (!LogNameChar(c))
            return false;
    }
    return true;
}

// Blanks only: a line break or tab is no part of a command and is refused, never trimmed away.
QStringView TrimmedBlanks(QStringView s)
{
    while (!s.isEmpty() && s.front() == u' ')
        s = s.sliced(1);
    while (!s.isEmpty() && s.back() == u' ')
        s.chop(1);
    return s;
}

// The one word a person may put in front of "at+state?".
bool OneWordOrNothing(QStringView before)
{
    const QStringView word = TrimmedBlanks(before);
    return word.size() <= kMaxWordBefore && !word.contains(u' ');
}

// rest starts with word in any letter case: it is given back in lower case, the remainder as it
// came.
bool TakeWord(QStringView rest, QStringView word, QString& lowered)
{
    if (!rest.startsWith(word, Qt::CaseInsensitive))
        return false;
    lowered = word.toString() + rest.sliced(word.size()).toString();
    return true;
}

ChatRequest Malformed(const QString& why)
{
    ChatRequest r;
    r.kind = ChatRequestKind::Malformed;
    r.text = why;
    return r;
}

// rest: what follows "at+"; before: what precedes it.
ChatRequest ParseCommand(QStringView before, QStringView rest)
{
    ChatRequest r;
    const bool alone = TrimmedBlanks(before).isEmpty();
    if (rest.compare(u"state?", Qt::CaseInsensitive) == 0 && OneWordOrNothing(before)) {
        r.kind = ChatRequestKind::State;
        r.command = QStringLiteral("at+state?");
        r.read = true;
        r.stateFrame = true;
        return r;
    }
    // The longer one first: "log1h" is no beginning of "log12h", but the order keeps it plain.
    for (const QStringView word : { QStringView(u"log12h"), QStringView(u"log1h") }) {
        if (!rest.startsWith(word, Qt::CaseInsensitive))
            continue;
        const QStringView tail = rest.sliced(word.size());
        if (!tail.isEmpty() && tail.front() != u'=' && tail.front() != u'?')
            break;
        r.kind = ChatRequestKind::Log;
        r.command = kPrefix + word.toString() + tail.toString();
        r.read = alone
            && (tail.isEmpty() || tail == u"?"
                || (tail.front() == u'=' && LogName(tail.sliced(1))));
        return r;
    }
    if (alone && rest.size() == 7 && rest.startsWith(u"port", Qt::CaseInsensitive)
        && rest[4] >= u'0' && rest[4] <= u'7' && rest[5] == u'='
        && (rest[6] == u'0' || rest[6] == u'1')) {
        r.kind = ChatRequestKind::Port;
        r.command = kPrefix + QStringLiteral("port") + rest.sliced(4).toString();
        r.stateFrame = true;
        return r;
    }
    // A command of the board's own goes as it came, only the prefix and a word we know lowered
    // (a phone writes "At+port3=1"); the board may know a text before it, as it always could.
    QString lowered = rest.toString();
    r.stateFrame = TakeWord(rest, u"port", lowered);
    if (!r.stateFrame)
        r.stateFrame = TakeWord(rest, u"state", lowered);
    r.kind = ChatRequestKind::Other;
    r.command = before.toString() + kPrefix + lowered;
    return r;
}

// The body's length in UTF-8, without making the bytes.
qsizetype Utf8Size(QStringView text)
{
    qsizetype size = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (c < 0x80)
            size += 1;
        else if (c < 0x800)
            size += 2;
        else if (QChar::isHighSurrogate(c) && i + 1 < text.size() && text[i + 1].isLowSurrogate())
            size += 4, ++i;
        else
            size += 3;
    }
    return size;
}

}

QString DashboardRequestText() { return QStringLiteral("kivotec:pulpit"); }

ChatRequest ParseChatBody(const QString& body)
{
    const qsizetype at = body.indexOf(kPrefix, 0, Qt::CaseInsensitive);
    if (at < 0) {
        ChatRequest r;
        if (TrimmedBlanks(body).compare(DashboardRequestText(), Qt::CaseInsensitive) == 0) {
            r.kind = ChatRequestKind::Dashboard;
            r.read = true;
            return r;
        }
        r.text = body.trimmed();
        return r;
    }
    // A board command is a few bytes; a paste of thousands must not go down a 9600-baud line.
    if (Utf8Size(body) > kMaxCommandBytes) {
        ChatRequest r;
        r.kind = ChatRequestKind::TooLong;
        return r;
    }
    if (HasControlChar(body))
        return Malformed(QStringLiteral("znak sterujący w poleceniu"));
    if (body.indexOf(kPrefix, at + kPrefix.size(), Qt::CaseInsensitive) >= 0)
        return Malformed(QStringLiteral("więcej niż jedno polecenie at+"));
    const QStringView text = TrimmedBlanks(body);
    const qsizetype start = text.indexOf(kPrefix, 0, Qt::CaseInsensitive);
    return ParseCommand(text.first(start), text.sliced(start + kPrefix.size()));
}
