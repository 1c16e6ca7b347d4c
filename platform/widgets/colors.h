// SPDX-License-Identifier: GPL-3.0-or-later
// The settings files' colours as Qt's: system colours (button face) resolve through the palette.
#pragma once

#include "platform/color_codes.h"

#include <QColor>

QColor ToQColor(TColor color);
// An RGB colour; the alpha channel is dropped.
TColor FromQColor(const QColor& color);
