// SPDX-License-Identifier: GPL-3.0-or-later
// The check byte that closes every reply frame.
#include "device/checksum.h"

uint8_t XorChecksum(const uint8_t* bytes, int count)
{
    uint8_t sum = 0;
    for (int i = 0; i < count; ++i)
        sum ^= bytes[i];
    return sum;
}
