// SPDX-License-Identifier: GPL-3.0-or-later
// A sweep over the used channels, one conversion after the other in the ADC interrupt; the
// trend compares each new reading with the mean of the eight before it (the last second).
#include "gauges.h"

#include "board.h"

#include <avr/interrupt.h>
#include <avr/io.h>
#include <util/atomic.h>

#define HISTORY 8
// Two steps of the 10-bit converter, in the units of HISTORY times a reading: noise of a step
// either way reads as steady.
#define DEAD_BAND (2 * HISTORY)

static volatile uint16_t s_converted[GAUGE_COUNT];
static volatile uint8_t s_channel;

static uint16_t s_reading[GAUGE_COUNT];
static uint8_t s_trend[GAUGE_COUNT];
static uint16_t s_history[HISTORY][GAUGE_COUNT];
static uint16_t s_sum[GAUGE_COUNT];
static uint8_t s_next;
static uint8_t s_filled;

uint8_t GaugeUsed(uint8_t k) { return k < GAUGE_COUNT && (USED_GAUGES & (1u << k)); }

static void Convert(uint8_t k)
{
    ADMUX = (uint8_t)(_BV(REFS0) | k);
    ADCSRA |= _BV(ADSC);
}

// From channel k on, the next used one; GAUGE_COUNT when there is none.
static uint8_t NextUsed(uint8_t k)
{
    while (k < GAUGE_COUNT && !GaugeUsed(k))
        ++k;
    return k;
}

static void StartSweep(void)
{
    const uint8_t first = NextUsed(0);
    if (first == GAUGE_COUNT)
        return;
    s_channel = first;
    Convert(first);
}

ISR(ADC_vect)
{
    s_converted[s_channel] = ADC;
    const uint8_t next = NextUsed((uint8_t)(s_channel + 1));
    if (next == GAUGE_COUNT)
        return;
    s_channel = next;
    Convert(next);
}

void GaugesInit(void)
{
    // The pins of used channels carry analogue levels: their digital input buffers stay off.
    DIDR0 = USED_GAUGES;
    // 16 MHz / 128 = 125 kHz, within the converter's 50-200 kHz for full resolution.
    ADCSRA = _BV(ADEN) | _BV(ADPS2) | _BV(ADPS1) | _BV(ADPS0);
    for (uint8_t k = NextUsed(0); k < GAUGE_COUNT; k = NextUsed((uint8_t)(k + 1))) {
        Convert(k);
        while (ADCSRA & _BV(ADSC)) { }
        s_converted[k] = ADC;
        s_reading[k] = ADC;
    }
    ADCSRA |= _BV(ADIE);
}

void GaugesSample(void)
{
    uint16_t converted[GAUGE_COUNT];
    ATOMIC_BLOCK(ATOMIC_RESTORESTATE)
    {
        for (uint8_t k = 0; k < GAUGE_COUNT; ++k)
            converted[k] = s_converted[k];
    }
    for (uint8_t k = 0; k < GAUGE_COUNT; ++k) {
        const uint16_t v = converted[k];
        if (s_filled < HISTORY) {
            s_trend[k] = TREND_NONE;
        } else {
            const int16_t diff = (int16_t)(HISTORY * v) - (int16_t)s_sum[k];
            s_trend[k] = diff > DEAD_BAND ? TREND_RISING
                : diff < -DEAD_BAND       ? TREND_FALLING
                                          : TREND_STEADY;
        }
        s_sum[k] = (uint16_t)(s_sum[k] - s_history[s_next][k] + v);
        s_history[s_next][k] = v;
        s_reading[k] = v;
    }
    s_next = (uint8_t)((s_next + 1) % HISTORY);
    if (s_filled < HISTORY)
        ++s_filled;
    StartSweep();
}

uint16_t GaugeReading(uint8_t k) { return s_reading[k]; }

uint16_t GaugeScale(uint16_t reading) { return (uint16_t)((reading << 4) | (reading >> 6)); }

uint16_t GaugeWord(uint8_t k)
{
    if (!GaugeUsed(k))
        return 0xFFFF;
    return (uint16_t)(((uint16_t)s_trend[k] << 14) | GaugeScale(s_reading[k]));
}
