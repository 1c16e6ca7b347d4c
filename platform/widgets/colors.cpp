// SPDX-License-Identifier: GPL-3.0-or-later
// Colours as the settings files keep them: red in the low byte, system colours via the palette.
#include "platform/widgets/colors.h"

#include <QApplication>
#include <QPalette>

QColor ToQColor(TColor color)
{
    const uint32_t c = uint32_t(color);
    if ((c & 0xFF000000u) == 0xFF000000u) {
        // Only button face is used by the application; other system indices fall back to it too
        // rather than to black, which would hide text.
        return QApplication::palette().color(QPalette::Button);
    }
    return QColor(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF));
}

TColor FromQColor(const QColor& color)
{
    return TColor(
        uint32_t(color.red()) | (uint32_t(color.green()) << 8) | (uint32_t(color.blue()) << 16));
}
