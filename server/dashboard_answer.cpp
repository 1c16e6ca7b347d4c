// SPDX-License-Identifier: GPL-3.0-or-later
// The dashboard request's answer, written by the server and read by the client.
#include "server/dashboard_answer.h"

#include "layout/layout_text.h"
#include "platform/control_chars.h"
#include "server/chat_replies.h"
#include "xmpp/xml_element.h"

namespace {

QString Header() { return ChatReplyMark() + QStringLiteral("pulpit"); }

QString NoDashboardMark() { return ChatReplyMark() + QStringLiteral("brak pulpitu"); }

}

QString DashboardAnswer(const std::vector<LayoutPage>& pages, const QString& setName)
{
    if (pages.empty())
        return NoDashboardMark()
            + QStringLiteral(" dla tej płytki (%1): zbuduj go w oknie Kivotec przy tym porcie.")
                  .arg(setName);
    const QString answer = Header() + u'\n' + LayoutText(pages);
    // Counted as it goes out: the server's stanza limit counts the escaped text.
    const qsizetype bytes = EscapeXml(answer).toUtf8().size();
    if (bytes > kMaxLayoutTextBytes)
        return ChatReplyMark()
            + QStringLiteral(
                "pulpit tej płytki jest za duży do wysłania (%1 KiB, najwyżej %2 KiB).")
                  .arg((bytes + 1023) / 1024)
                  .arg(kMaxLayoutTextBytes / 1024);
    return answer;
}

DashboardAnswerReading ReadDashboardAnswer(const QString& body)
{
    DashboardAnswerReading r;
    const QString header = Header() + u'\n';
    if (body.startsWith(header)) {
        const LayoutTextReading layout = ReadLayoutText(body.sliced(header.size()));
        r.kind
            = layout.error.isEmpty() ? DashboardAnswerKind::Layout : DashboardAnswerKind::Refused;
        r.pages = layout.pages;
        r.error = layout.error;
        return r;
    }
    r.kind = body.startsWith(NoDashboardMark()) ? DashboardAnswerKind::NoDashboard
                                                : DashboardAnswerKind::Other;
    r.text
        = ShownWords(body.startsWith(ChatReplyMark()) ? body.sliced(ChatReplyMark().size()) : body);
    return r;
}

bool MayAnswerDashboardRequest(const QString& body) { return body.startsWith(ChatReplyMark()); }

QString ShownWords(const QString& text, int maxChars)
{
    QString line = text.section(u'\n', 0, 0);
    for (QChar& c : line) {
        if (IsControlChar(c))
            c = u' ';
    }
    line = line.trimmed();
    return line.size() <= maxChars ? line : line.left(maxChars - 1) + u'…';
}
