// SPDX-License-Identifier: GPL-3.0-or-later
// The reply frame to at+state? and at+portK=V.
#pragma once

#include <stdint.h>

// Length byte, data, and the exclusive or of the data bytes.
#define FRAME_DATA 14
#define FRAME_SIZE (FRAME_DATA + 2)

// Data: the input byte, the output byte, then the six gauge words, low byte first.
void StateFrameBuild(uint8_t frame[FRAME_SIZE]);
void StateFrameSend(void);
