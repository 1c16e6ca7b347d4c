// SPDX-License-Identifier: GPL-3.0-or-later
// Fonts and text colours of the windows' own controls, in the sizes and roles the layouts give.
#pragma once

#include "platform/widgets/colors.h"

#include <QFont>

class QLabel;
class QWidget;

// Bold is set only when given: without it the font keeps the weight its widget inherits.
QFont ArialPoints(int points);
QFont ArialPoints(int points, bool bold);
QFont ArialPixels(int pixels, bool bold = false);

// A label draws its text in the window-text role only.
void SetLabelColor(QLabel* label, TColor color);
// Labels, edits and combo boxes each draw their text in another role; all three follow.
void SetTextColor(QWidget* widget, TColor color);
