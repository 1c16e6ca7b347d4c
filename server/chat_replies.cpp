// SPDX-License-Identifier: GPL-3.0-or-later
// What the board server says to a person in words.
#include "server/chat_replies.h"

#include "server/chat_request.h"

QString ChatReplyMark() { return QStringLiteral("Kivotec: "); }

QString ViewOnlyRefusalText()
{
    return QStringLiteral("Odmowa: to konto może tylko odczytywać stan i dzienniki płytki.");
}

QString TooLongText()
{
    return ChatReplyMark()
        + QStringLiteral("polecenie za długie (najwyżej %1 bajtów); nie trafiło do płytki.")
              .arg(kMaxCommandBytes);
}

QString OneCommandText()
{
    return ChatReplyMark()
        + QStringLiteral("jedno polecenie w wiadomości, bez nowej linii i innych znaków "
                         "sterujących; nie trafiło do płytki.");
}
