// SPDX-License-Identifier: GPL-3.0-or-later
// What is wired where on an Arduino Uno or Nano (ATmega328P at 16 MHz), and which gauges are left
// out. The state frame's layout follows from it: byte 0 inputs, byte 1 outputs, bytes 2-13 gauges.
#pragma once

// Inputs on D2-D7 (PD2-PD7): bit k of the input byte is pin D(k+2), read as it is. The pull-ups
// are on, so an open pin reads 1 and a switch to GND reads 0.
#define INPUT_COUNT 6
#define INPUT_SHIFT 2

// Outputs on D8-D13 (PB0-PB5): bit k of the output byte drives pin D(k+8); D13 is the board's LED.
// at+port6 and at+port7 name no pin: they are answered with the frame and change nothing.
#define OUTPUT_COUNT 6

// Gauges on A0-A5 (ADC0-ADC5), AVcc as the reference.
#define GAUGE_COUNT 6

// Bit k set: A(k) is not wired and its gauge word is 0xFFFF, "no value". Set it at build time:
// cmake -DKIVOTEC_UNUSED_GAUGES=0x30 leaves A4 and A5 out.
#ifndef UNUSED_GAUGES
#define UNUSED_GAUGES 0x00
#endif

#define USED_GAUGES ((uint8_t)(~(UNUSED_GAUGES) & ((1u << GAUGE_COUNT) - 1u)))

// Timer ticks: the gauges are read every 125 ms, 480 ticks a minute.
#define TICKS_PER_SECOND 8
#define TICKS_PER_MINUTE (60 * TICKS_PER_SECOND)
