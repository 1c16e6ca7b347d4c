// SPDX-License-Identifier: GPL-3.0-or-later
// The input and output pins as the frame's two port bytes.
#pragma once

#include <stdint.h>

void PortsInit(void);
uint8_t PortsInputs(void);
uint8_t PortsOutputs(void);
// Output k (0-7) on (1) or off (0); an output with no pin is left as it is.
void PortsSetOutput(uint8_t k, uint8_t on);
