// SPDX-License-Identifier: GPL-3.0-or-later
// The XMPP client's plain records: an event, its query part, a pending query, the roster.
#pragma once

#include <QMap>
#include <QString>
#include <cstdint>

struct TELEMENT
{
    // Markup inside the element, entities escaped again.
    QString text;
    // The element's own character data, entities decoded.
    QString content;
    // The element's attributes as " name='value'" pieces.
    QString attrs;
};

// One event: the fields of the stanza that raised it (which event sets which: see Parse).
struct TPL
{
    QString id;
    QString type;
    QString show;
    QString from;
    QString xmlns;
    QString queryXmlns;
    QString status;
    QString subject;
    QString body;
    QString inner;
    TELEMENT query;
    // A message with a delay stamp: stored by the server and handed over late.
    bool delayed = false;
};

// A get query still waiting for its answer.
struct TIQ
{
    int64_t sent = 0;
    QString id;
    QString to;
    QString xmlns;
};

struct TPRESENCE
{
    QString type;
    QString show;
    QString status;
    // When it was stored, counted up: the oldest resource goes first when there are too many.
    uint64_t stored = 0;
};

struct TROSTER
{
    QString name;
    QString subscription;
    QString group;
    // The server's roster holds this item; entries made for a presence from a stranger do not
    // count as members, whatever else they hold.
    bool item = false;
    QMap<QString, TPRESENCE> presence;
};

// The JID up to its first "/": the account without the resource.
QString BareJid(const QString& jid);
