// SPDX-License-Identifier: GPL-3.0-or-later
// The UART at 9600 8N1: received bytes wait in a ring filled by the receive interrupt, bytes to
// send in a ring emptied by the data-register-empty interrupt.
#pragma once

#include <stdint.h>

void SerialInit(void);

// The next received byte, or -1 when none waits.
int16_t SerialRead(void);
uint8_t SerialReadable(void);

// Free places in the send ring.
uint8_t SerialRoom(void);
// Waits (asleep) while the send ring is full; never called from an interrupt.
void SerialWrite(uint8_t byte);
void SerialWriteBytes(const uint8_t* bytes, uint8_t count);
// A text kept in flash.
void SerialWriteFlash(const char* text);
