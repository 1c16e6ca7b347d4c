// SPDX-License-Identifier: GPL-3.0-or-later
// Inputs on PD2-PD7 with their pull-ups, outputs on PB0-PB5.
#include "ports.h"

#include "board.h"

#include <avr/io.h>

#define INPUT_MASK ((uint8_t)(((1u << INPUT_COUNT) - 1u) << INPUT_SHIFT))
#define OUTPUT_MASK ((uint8_t)((1u << OUTPUT_COUNT) - 1u))

void PortsInit(void)
{
    DDRD &= (uint8_t)~INPUT_MASK;
    PORTD |= INPUT_MASK;
    PORTB &= (uint8_t)~OUTPUT_MASK;
    DDRB |= OUTPUT_MASK;
}

uint8_t PortsInputs(void) { return (uint8_t)((PIND & INPUT_MASK) >> INPUT_SHIFT); }

uint8_t PortsOutputs(void) { return (uint8_t)(PORTB & OUTPUT_MASK); }

void PortsSetOutput(uint8_t k, uint8_t on)
{
    if (k >= OUTPUT_COUNT)
        return;
    if (on)
        PORTB |= (uint8_t)_BV(k);
    else
        PORTB &= (uint8_t)~_BV(k);
}
