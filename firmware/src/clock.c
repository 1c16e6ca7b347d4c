// SPDX-License-Identifier: GPL-3.0-or-later
// Timer 1 in CTC mode: 16 MHz / 64 / 31250 = 8 Hz exactly.
#include "clock.h"

#include <avr/interrupt.h>
#include <avr/io.h>
#include <util/atomic.h>

static volatile uint8_t s_ticks;

void ClockInit(void)
{
    OCR1A = (uint16_t)(F_CPU / 64 / 8 - 1);
    TCCR1A = 0;
    TCCR1B = _BV(WGM12) | _BV(CS11) | _BV(CS10);
    TIMSK1 = _BV(OCIE1A);
}

ISR(TIMER1_COMPA_vect)
{
    // The main loop may be busy for a while (a long log answer); 255 ticks are half a minute.
    if (s_ticks != 255)
        ++s_ticks;
}

uint8_t ClockTakeTicks(void)
{
    uint8_t ticks;
    ATOMIC_BLOCK(ATOMIC_RESTORESTATE)
    {
        ticks = s_ticks;
        s_ticks = 0;
    }
    return ticks;
}

uint8_t ClockTicksPending(void) { return s_ticks != 0; }
