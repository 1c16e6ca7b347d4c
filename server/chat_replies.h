// SPDX-License-Identifier: GPL-3.0-or-later
// What the board server says to a person in words, and the mark every such reply starts with, so
// that a server never answers another one's reply.
#pragma once

#include <QString>

// What a reply to a person starts with; a body that starts so is never answered.
QString ChatReplyMark();
// What a contact with the right "view" is told when it asks for an output.
QString ViewOnlyRefusalText();
// The answer to a command longer than kMaxCommandBytes.
QString TooLongText();
// The answer to a body the board would read as more than one command.
QString OneCommandText();
