// SPDX-License-Identifier: GPL-3.0-or-later
// Picks the commands out of the received bytes. Commands have no terminator: one is taken the
// moment its last byte arrives, and no command is the beginning of another.
#pragma once

#include <stdint.h>

enum CommandKind {
    COMMAND_NONE,
    COMMAND_STATE, // at+state?
    COMMAND_PORT, // at+portK=V, K and V one digit each
    COMMAND_ITWORKS, // at+itworks?
    COMMAND_LOG_1H, // at+log1h=AK, K one digit
    COMMAND_LOG_12H, // at+log12h=AK
};

struct Command
{
    uint8_t kind;
    uint8_t first; // K
    uint8_t second; // V
};

// Takes one received byte; returns the kind of the command it completes, COMMAND_NONE while
// none. Bytes that cannot begin a command are dropped one at a time, so a command is found
// after any noise, and what is held never exceeds the longest command.
uint8_t CommandFeed(uint8_t byte, struct Command* command);
