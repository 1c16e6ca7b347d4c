// SPDX-License-Identifier: GPL-3.0-or-later
// Two rings of samples and the answer written from them a line at a time.
#include "sample_log.h"

#include "board.h"
#include "gauges.h"
#include "serial.h"

#include <avr/pgmspace.h>

#define HOUR_SAMPLES 12
#define HOUR_MINUTES 5
#define HALF_DAY_SAMPLES 24
#define HALF_DAY_MINUTES 30

// The longest line: "71582788:15 16383\r\n", the hours of a 32-bit minute count.
#define LINE_MAX 20

struct Ring
{
    uint16_t* samples; // count rows of GAUGE_COUNT readings, 0-1023
    uint8_t size;
    uint8_t minutesApart;
    uint8_t next;
    uint8_t count;
    uint32_t newest; // the minute of the newest sample
};

static uint16_t s_hour[HOUR_SAMPLES][GAUGE_COUNT];
static uint16_t s_halfDay[HALF_DAY_SAMPLES][GAUGE_COUNT];
static struct Ring s_rings[2] = {
    { &s_hour[0][0], HOUR_SAMPLES, HOUR_MINUTES, 0, 0, 0 },
    { &s_halfDay[0][0], HALF_DAY_SAMPLES, HALF_DAY_MINUTES, 0, 0, 0 },
};

// The answer being written: -1 the header, 0 to count - 1 the samples, count the status line.
static uint8_t s_answering;
static struct Ring* s_ring;
static uint8_t s_gauge;
static int8_t s_line;
static uint8_t s_lines;

static void Take(struct Ring* ring, uint32_t minutes)
{
    uint16_t* row = ring->samples + (uint16_t)ring->next * GAUGE_COUNT;
    for (uint8_t k = 0; k < GAUGE_COUNT; ++k)
        row[k] = GaugeReading(k);
    ring->next = (uint8_t)((ring->next + 1) % ring->size);
    if (ring->count < ring->size)
        ++ring->count;
    ring->newest = minutes;
}

void SampleLogMinute(uint32_t minutes)
{
    for (uint8_t r = 0; r < 2; ++r) {
        if (minutes % s_rings[r].minutesApart == 0)
            Take(&s_rings[r], minutes);
    }
}

void SampleLogStart(uint8_t log, uint8_t k)
{
    s_ring = &s_rings[log];
    s_gauge = k;
    // A gauge with nothing wired has no samples to give.
    s_lines = GaugeUsed(k) ? s_ring->count : 0;
    s_line = -1;
    s_answering = 1;
}

uint8_t SampleLogAnswering(void) { return s_answering; }

uint8_t SampleLogReady(void) { return s_answering && SerialRoom() >= LINE_MAX; }

// Decimal digits of v at p, at least width of them; returns the end.
static char* Decimal(char* p, uint32_t v, uint8_t width)
{
    char digits[10];
    uint8_t n = 0;
    do {
        digits[n++] = (char)('0' + v % 10);
        v /= 10;
    } while (v != 0);
    while (n < width)
        digits[n++] = '0';
    while (n > 0)
        *p++ = digits[--n];
    return p;
}

static uint8_t Line(char* line)
{
    char* p = line;
    if (s_line < 0) {
        *p++ = 'L';
        *p++ = 'O';
        *p++ = 'G';
        *p++ = ' ';
        *p++ = 'A';
        *p++ = (char)('0' + s_gauge);
        *p++ = ' ';
        p = Decimal(p, s_lines, 1);
    } else if (s_line < (int8_t)s_lines) {
        // The oldest sample first: it is count places behind the next free one.
        const uint8_t back = (uint8_t)(s_lines - (uint8_t)s_line);
        const uint8_t index = (uint8_t)((s_ring->next + s_ring->size - back) % s_ring->size);
        const uint32_t minute = s_ring->newest - (uint32_t)(back - 1) * s_ring->minutesApart;
        p = Decimal(p, minute / 60, 2);
        *p++ = ':';
        p = Decimal(p, minute % 60, 2);
        *p++ = ' ';
        const uint16_t reading = s_ring->samples[(uint16_t)index * GAUGE_COUNT + s_gauge];
        p = Decimal(p, GaugeScale(reading), 1);
    } else {
        *p++ = 'O';
        *p++ = 'K';
    }
    *p++ = '\r';
    *p++ = '\n';
    return (uint8_t)(p - line);
}

void SampleLogContinue(void)
{
    char line[LINE_MAX];
    while (SampleLogReady()) {
        const uint8_t n = Line(line);
        SerialWriteBytes((const uint8_t*)line, n);
        if (s_line == (int8_t)s_lines)
            s_answering = 0;
        else
            ++s_line;
    }
}
