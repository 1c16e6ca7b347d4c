// SPDX-License-Identifier: GPL-3.0-or-later
// Colours as the settings files keep them: 32-bit integers with red in the low byte, plus the
// system colours (button face) that the window half resolves through the palette. No GUI here,
// so what only reads the settings needs no display.
#pragma once

#include <cstdint>

using TColor = int32_t;

// A system colour carries 0xFF in its top byte and the system index below.
constexpr TColor clBtnFace = TColor(0xFF00000F);
constexpr TColor clWhite = 0xFFFFFF;
constexpr TColor clBlack = 0x000000;
constexpr TColor clRed = 0x0000FF;
constexpr TColor clLime = 0x00FF00;
constexpr TColor clYellow = 0x00FFFF;
constexpr TColor clBlue = 0xFF0000;
constexpr TColor clNavy = 0x800000;
constexpr TColor clDarkGrey = 0x4C4A4A;
