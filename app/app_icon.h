// SPDX-License-Identifier: GPL-3.0-or-later
// The program's own icon, for its windows (the desktop entry names the installed one).
#pragma once

#include <QIcon>

// Every size the build drew from the SVG, 16 to 256 pixels.
QIcon KivotecIcon();
