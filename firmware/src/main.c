// SPDX-License-Identifier: GPL-3.0-or-later
// Kivotec's reference board firmware for the ATmega328P (Arduino Uno, Nano) at 16 MHz: answers
// the desktop's commands on the UART at 9600 8N1 with the state of its pins and gauges.
#include "board.h"
#include "clock.h"
#include "commands.h"
#include "gauges.h"
#include "idle.h"
#include "ports.h"
#include "sample_log.h"
#include "serial.h"
#include "state_frame.h"

#include <avr/interrupt.h>
#include <avr/pgmspace.h>

static const char kItWorks[] PROGMEM = "Kivotec ATmega328P\r\n";

static uint16_t s_tickInMinute;
static uint32_t s_minutes;

static void Execute(const struct Command* command)
{
    switch (command->kind) {
    case COMMAND_STATE:
        StateFrameSend();
        break;
    case COMMAND_PORT:
        // The desktop numbers its ports 0-7 and switches with 1 or 0; anything else is no
        // command of its, and gets no answer.
        if (command->first > 7 || command->second > 1)
            break;
        PortsSetOutput(command->first, command->second);
        StateFrameSend();
        break;
    case COMMAND_ITWORKS:
        SerialWriteFlash(kItWorks);
        break;
    case COMMAND_LOG_1H:
    case COMMAND_LOG_12H:
        if (command->first >= GAUGE_COUNT)
            break;
        SampleLogStart(command->kind == COMMAND_LOG_1H ? LOG_1H : LOG_12H, command->first);
        break;
    }
}

static void Tick(void)
{
    GaugesSample();
    if (++s_tickInMinute == TICKS_PER_MINUTE) {
        s_tickInMinute = 0;
        SampleLogMinute(++s_minutes);
    }
}

static uint8_t WorkPending(void)
{
    if (ClockTicksPending())
        return 1;
    // While a log answer is written, commands wait: their answers must not cut into it.
    if (SampleLogAnswering())
        return SampleLogReady();
    return SerialReadable();
}

int main(void)
{
    PortsInit();
    SerialInit();
    GaugesInit();
    ClockInit();
    sei();
    for (;;) {
        for (uint8_t ticks = ClockTakeTicks(); ticks > 0; --ticks)
            Tick();
        if (SampleLogAnswering()) {
            SampleLogContinue();
        } else {
            int16_t byte;
            struct Command command;
            while (!SampleLogAnswering() && (byte = SerialRead()) >= 0) {
                if (CommandFeed((uint8_t)byte, &command) != COMMAND_NONE)
                    Execute(&command);
            }
        }
        IdleUnless(WorkPending);
    }
}
