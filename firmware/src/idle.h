// SPDX-License-Identifier: GPL-3.0-or-later
// Sleeping until the next interrupt, without missing one that comes just before the sleep.
#pragma once

#include <stdint.h>

// Sleeps (idle mode: the UART, timers and ADC run on) unless pending says there is work.
// pending is evaluated with interrupts off, so an interrupt cannot slip in between.
void IdleUnless(uint8_t (*pending)(void));
void IdleUntilInterrupt(void);
