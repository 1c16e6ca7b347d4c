// SPDX-License-Identifier: GPL-3.0-or-later
// The board's state in words, for a person who asks "stan" from an ordinary chat app: the pages
// of the set's dashboard, their boxes and panels, each panel with what the dashboard shows for
// the same frame.
#pragma once

#include "layout/stored_layout.h"

#include <QString>
#include <cstdint>
#include <vector>

// Lines: the mark and a title, then per page its name and one line per box with panels.
QString StateWords(
    const std::vector<LayoutPage>& pages, const QString& setName, const uint8_t* data, int count);
// The answer when the board gave no frame (no answer, or its port is gone).
QString NoStateText();
