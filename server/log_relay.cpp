// SPDX-License-Identifier: GPL-3.0-or-later
// Fitting a board's log into one message.
#include "server/log_relay.h"

#include "device/log_request.h"
#include "server/chat_replies.h"
#include "xmpp/xml_element.h"

namespace {

qsizetype WireBytes(QStringView text) { return EscapeXml(text).toUtf8().size(); }

// The note's longest form, so that the lines kept leave room for it whatever numbers it holds.
constexpr qsizetype kNoteRoom = 512;

QString Size(qsizetype bytes)
{
    constexpr qsizetype kMiB = 1024 * 1024;
    return bytes % kMiB == 0 ? QStringLiteral("%1 MiB").arg(bytes / kMiB)
                             : QStringLiteral("%1 KiB").arg(bytes / 1024);
}

}

QString RelayedLog(const QString& log, bool readCut)
{
    if (!readCut && WireBytes(log) <= kMaxRelayedLogBytes)
        return log;
    qsizetype kept = 0;
    qsizetype lines = 0;
    qsizetype bytes = 0;
    qsizetype total = 0;
    bool full = false;
    // Whole lines only: a line the read stopped inside is no entry.
    for (qsizetype from = 0, lf; (lf = log.indexOf(QLatin1Char('\n'), from)) >= 0; from = lf + 1) {
        ++total;
        if (full)
            continue;
        const qsizetype size = WireBytes(QStringView(log).sliced(from, lf + 1 - from));
        if (bytes + size > kMaxRelayedLogBytes - kNoteRoom) {
            full = true;
            continue;
        }
        bytes += size;
        kept = lf + 1;
        ++lines;
    }
    const QString note = readCut && !full
        ? QStringLiteral("dziennik niepełny: płytka wysłała ponad %1, odczyt przerwano; "
                         "przekazano %2 pierwszych wierszy.")
              .arg(Size(kLogReplyMaxBytes))
              .arg(lines)
        : QStringLiteral("dziennik obcięty: przekazano %1 pierwszych z %2%3 wierszy; jedna "
                         "wiadomość mieści najwyżej %4.")
              .arg(lines)
              .arg(readCut ? QStringLiteral("ponad ") : QString())
              .arg(total)
              .arg(Size(kMaxRelayedLogBytes));
    return log.left(kept) + QLatin1Char('\n') + ChatReplyMark() + note;
}
