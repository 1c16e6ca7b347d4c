// SPDX-License-Identifier: GPL-3.0-or-later
// Idle sleep between interrupts.
#include "idle.h"

#include <avr/interrupt.h>
#include <avr/sleep.h>

static uint8_t Nothing(void) { return 0; }

void IdleUnless(uint8_t (*pending)(void))
{
    set_sleep_mode(SLEEP_MODE_IDLE);
    cli();
    if (!pending()) {
        sleep_enable();
        // The instruction after sei runs before any interrupt, so the sleep cannot be missed.
        sei();
        sleep_cpu();
        sleep_disable();
    }
    sei();
}

void IdleUntilInterrupt(void) { IdleUnless(Nothing); }
