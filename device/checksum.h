// SPDX-License-Identifier: GPL-3.0-or-later
// The check byte that closes every reply frame.
#pragma once

#include <cstdint>

// Exclusive or of the first count bytes; no bytes give 0.
uint8_t XorChecksum(const uint8_t* bytes, int count);
