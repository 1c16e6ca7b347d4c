// SPDX-License-Identifier: GPL-3.0-or-later
// Control characters in text from outside.
#include "platform/control_chars.h"

bool IsControlChar(QChar c)
{
    // Nearly all text is ASCII: its control characters are these.
    if (c.unicode() < 0x80)
        return c.unicode() < 0x20 || c.unicode() == 0x7F;
    const QChar::Category category = c.category();
    return category == QChar::Other_Control || category == QChar::Separator_Line
        || category == QChar::Separator_Paragraph;
}

bool HasControlChar(QStringView text)
{
    for (const QChar c : text) {
        if (IsControlChar(c))
            return true;
    }
    return false;
}
