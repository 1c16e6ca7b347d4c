// SPDX-License-Identifier: GPL-3.0-or-later
// A board's log on its way to a contact: at most what one stanza may carry, cut at a whole line,
// the cut said at the end.
#pragma once

#include <QString>

// Prosody's default stanza limit is 256 KiB, counted on the escaped text: the body keeps room
// for the envelope, the JIDs and the note.
constexpr qsizetype kMaxRelayedLogBytes = 248 * 1024;

// log: the board's answer without its status line; readCut: the read stopped at its byte limit
// (device/log_request.h) before the answer had ended. The log itself when it fits and was read
// whole; otherwise its first whole lines that fit, an empty line (which ends the entries for a
// chart) and a line "Kivotec: ..." saying how many lines went and why the rest did not.
QString RelayedLog(const QString& log, bool readCut);
