// SPDX-License-Identifier: GPL-3.0-or-later
// The bridge's control lines: the levels on the board's pins and the course of its clock.
#pragma once

#include <string>

namespace avrbridge {

enum class ControlKind { Adc, Input, Pause, Resume, Advance, Reset };

struct Control
{
    ControlKind kind = ControlKind::Adc;
    int board = 0; // which board, counting from 0
    int index = 0; // the ADC channel or the input
    long long value = 0; // millivolts, 0 or 1, or milliseconds
};

// One line: "[BOARD] adc CHANNEL MILLIVOLTS", "[BOARD] in INPUT 0|1", "[BOARD] reset", or
// "pause", "resume", "advance MS" (for every board at once). False with error saying why.
bool ParseControl(const std::string& line, int boards, Control& control, std::string& error);

} // namespace avrbridge
