// SPDX-License-Identifier: GPL-3.0-or-later
// Building the state frame from the pins and the gauges.
#include "state_frame.h"

#include "board.h"
#include "gauges.h"
#include "ports.h"
#include "serial.h"

void StateFrameBuild(uint8_t frame[FRAME_SIZE])
{
    uint8_t* data = frame + 1;
    data[0] = PortsInputs();
    data[1] = PortsOutputs();
    for (uint8_t k = 0; k < GAUGE_COUNT; ++k) {
        const uint16_t word = GaugeWord(k);
        data[2 + 2 * k] = (uint8_t)word;
        data[3 + 2 * k] = (uint8_t)(word >> 8);
    }
    uint8_t check = 0;
    for (uint8_t i = 0; i < FRAME_DATA; ++i)
        check ^= data[i];
    frame[0] = FRAME_DATA;
    frame[FRAME_SIZE - 1] = check;
}

void StateFrameSend(void)
{
    uint8_t frame[FRAME_SIZE];
    StateFrameBuild(frame);
    SerialWriteBytes(frame, FRAME_SIZE);
}
