// SPDX-License-Identifier: GPL-3.0-or-later
// The gauges' logs: a reading of every gauge each 5 minutes (the last hour, 12 of them) and
// each 30 minutes (the last twelve hours, 24), kept in RAM, and the answer that lists them.
#pragma once

#include <stdint.h>

#define LOG_1H 0
#define LOG_12H 1

// Once a minute, with the minutes since the start: takes the samples that are due.
void SampleLogMinute(uint32_t minutes);

// Starts the answer for gauge k: a header line, one line "H:MM value" per sample, oldest
// first, and the line "OK"; the times are counted from the board's start (it has no clock).
void SampleLogStart(uint8_t log, uint8_t k);
uint8_t SampleLogAnswering(void);
// Answering, and the send ring has room for the next line.
uint8_t SampleLogReady(void);
// Puts the next lines of the answer out while the send ring has room for them.
void SampleLogContinue(void);
