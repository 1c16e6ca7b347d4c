// SPDX-License-Identifier: GPL-3.0-or-later
// The board's clock: a timer interrupt eight times a second, counted by the main loop.
#pragma once

#include <stdint.h>

void ClockInit(void);
// The ticks since the last call; the main loop works them off one by one.
uint8_t ClockTakeTicks(void);
uint8_t ClockTicksPending(void);
