// SPDX-License-Identifier: GPL-3.0-or-later
// The command patterns and the matching of what has been received against them.
#include "commands.h"

#include <avr/pgmspace.h>
#include <string.h>

#define MAX_COMMAND 12

// '#' stands for one decimal digit.
static const char kState[] PROGMEM = "at+state?";
static const char kPort[] PROGMEM = "at+port#=#";
static const char kItWorks[] PROGMEM = "at+itworks?";
static const char kLog1h[] PROGMEM = "at+log1h=A#";
static const char kLog12h[] PROGMEM = "at+log12h=A#";

static const char* const kPatterns[] PROGMEM = { kState, kPort, kItWorks, kLog1h, kLog12h };
static const uint8_t kKinds[]
    = { COMMAND_STATE, COMMAND_PORT, COMMAND_ITWORKS, COMMAND_LOG_1H, COMMAND_LOG_12H };
#define PATTERN_COUNT (sizeof kKinds)

enum { MATCH_NONE, MATCH_PREFIX, MATCH_WHOLE };

static uint8_t s_held[MAX_COMMAND];
static uint8_t s_count;

static uint8_t Match(const char* pattern)
{
    uint8_t i = 0;
    for (;; ++i) {
        const char want = (char)pgm_read_byte(pattern + i);
        if (want == 0)
            return i == s_count ? MATCH_WHOLE : MATCH_NONE;
        if (i == s_count)
            return MATCH_PREFIX;
        const uint8_t got = s_held[i];
        if (want == '#' ? (got < '0' || got > '9') : got != (uint8_t)want)
            return MATCH_NONE;
    }
}

// The digits of the held command, in order: K then V.
static void TakeDigits(const char* pattern, struct Command* command)
{
    uint8_t found = 0;
    for (uint8_t i = 0; i < s_count; ++i) {
        if (pgm_read_byte(pattern + i) != '#')
            continue;
        const uint8_t digit = (uint8_t)(s_held[i] - '0');
        if (found++ == 0)
            command->first = digit;
        else
            command->second = digit;
    }
}

uint8_t CommandFeed(uint8_t byte, struct Command* command)
{
    s_held[s_count++] = byte;
    while (s_count > 0) {
        uint8_t prefix = 0;
        for (uint8_t p = 0; p < PATTERN_COUNT; ++p) {
            const char* pattern = (const char*)pgm_read_ptr(&kPatterns[p]);
            const uint8_t m = Match(pattern);
            if (m == MATCH_WHOLE) {
                command->kind = kKinds[p];
                command->first = 0;
                command->second = 0;
                TakeDigits(pattern, command);
                s_count = 0;
                return command->kind;
            }
            if (m == MATCH_PREFIX)
                prefix = 1;
        }
        if (prefix)
            return COMMAND_NONE;
        // No command begins here; perhaps one begins at the next byte.
        memmove(s_held, s_held + 1, --s_count);
    }
    return COMMAND_NONE;
}
