// SPDX-License-Identifier: GPL-3.0-or-later
// Checking, building and unwrapping reply frames.
#include "device/frame.h"

#include "device/checksum.h"
#include "platform/base64.h"

#include <algorithm>
#include <cstring>

uint8_t CheckFrame(const FrameBuffer& received, FrameBuffer& data)
{
    const int n = received[0];
    if (n > kMaxFrameData)
        return 0;
    if (XorChecksum(received.data() + 1, n) != received[size_t(n) + 1])
        return 0;
    std::copy_n(received.begin() + 1, n, data.begin());
    return uint8_t(n);
}

bool FrameComplete(const uint8_t* bytes, int count)
{
    if (count <= 0)
        return false;
    if (bytes[0] > kMaxFrameData)
        return true;
    return count >= bytes[0] + 2;
}

QByteArray BuildFrame(const uint8_t* data, int count)
{
    if (count < 0 || count > kMaxFrameData)
        return QByteArray();
    QByteArray frame;
    frame.reserve(count + 2);
    frame.append(char(count));
    frame.append(reinterpret_cast<const char*>(data), count);
    frame.append(char(XorChecksum(data, count)));
    return frame;
}

FrameBuffer FrameFromBase64(const QString& text)
{
    FrameBuffer buffer {};
    const QByteArray bytes = Base64Decode(text);
    std::memcpy(buffer.data(), bytes.constData(),
        size_t(std::min<qsizetype>(bytes.size(), kFrameBufferSize)));
    return buffer;
}
