// SPDX-License-Identifier: GPL-3.0-or-later
// The board's reply frame: a length byte N, N data bytes and their XOR, in a 32-byte buffer.
#pragma once

#include <QByteArray>
#include <QString>
#include <array>
#include <cstdint>

constexpr int kFrameBufferSize = 32;
// The length byte and the check byte take the other two places of the buffer.
constexpr int kMaxFrameData = kFrameBufferSize - 2;

using FrameBuffer = std::array<uint8_t, kFrameBufferSize>;

// N when received holds a frame whose check byte matches, the N data bytes then copied to the
// front of data; 0 otherwise, data untouched. A length byte above 30 is no frame. N = 0 is a
// valid frame that carries nothing, so it gives 0 too.
uint8_t CheckFrame(const FrameBuffer& received, FrameBuffer& data);

// True once the bytes hold a whole frame, or enough to see that no frame can come of them.
bool FrameComplete(const uint8_t* bytes, int count);

// N, the data and the check byte computed anew; empty for a count outside 0 to 30.
QByteArray BuildFrame(const uint8_t* data, int count);

// The decoded base64 text from the front, zero-filled, cut at 32 bytes.
FrameBuffer FrameFromBase64(const QString& text);
