// SPDX-License-Identifier: GPL-3.0-or-later
// The six gauges: ADC channels 0-5 read every tick, each with the trend of its recent readings.
#pragma once

#include <stdint.h>

#define TREND_NONE 0
#define TREND_FALLING 1
#define TREND_STEADY 2
#define TREND_RISING 3

// Reads every used channel once before it returns, so the first frame already has values.
void GaugesInit(void);
// Once a tick: takes the readings of the last sweep and starts the next one.
void GaugesSample(void);
// The latest reading of channel k, 0-1023.
uint16_t GaugeReading(uint8_t k);
// The frame's word: trend in bits 14-15, the reading scaled to 0-16383 below them; 0xFFFF for
// a channel marked unused.
uint16_t GaugeWord(uint8_t k);
// 0-1023 to 0-16383: the top four bits repeated below, so 0 stays 0 and 1023 becomes 16383.
uint16_t GaugeScale(uint16_t reading);
uint8_t GaugeUsed(uint8_t k);
