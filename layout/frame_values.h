// SPDX-License-Identifier: GPL-3.0-or-later
// What a state frame's bytes mean for a group box: a port byte at the box's address, or six
// gauge words from it, and how one gauge word reads with the gauge's settings.
#pragma once

#include <QString>
#include <array>
#include <cstdint>

struct TPanelProp;

// Addresses are bytes: a hand-edited -1 is 255, which no frame reaches. A frame too short for
// the box gives 0 for what is missing.
uint8_t PortByteAt(const uint8_t* data, int count, int address);
std::array<uint16_t, 6> GaugeWordsAt(const uint8_t* data, int count, int address);
// What of the box a frame of count bytes holds at all: the dashboard draws the rest as 0, but
// whoever reads a value in words must not be told one the board never gave.
bool HasPortByte(int count, int address);
int GaugeWordsIn(int count, int address);

// Active is the coloured look: the port's bit set, or clear when the panel is inverted.
bool PortActive(uint8_t bits, int panel, bool invert);

struct GaugeReading
{
    // The word 0xFFFF: the board has no value for the gauge.
    bool hasValue = false;
    // 0 none, 1 falling, 2 steady, 3 rising.
    int trend = 0;
    bool warning = false;
    // Wins over the warning.
    bool alarm = false;
    // As the gauge shows it, padded in front to five characters.
    QString text;
};

GaugeReading ReadGauge(uint16_t word, const TPanelProp& props);

// A gauge's displayed value: general notation with at most six significant digits, padded in
// front to five characters.
QString GaugeValueText(qint64 value, float divider);
