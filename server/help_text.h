// SPDX-License-Identifier: GPL-3.0-or-later
// The answer to "pomoc" and to any other words that are no board command: what can be asked,
// one command a line, naming the log commands and the outputs the stored dashboard has.
#pragma once

#include "layout/stored_layout.h"

#include <QString>
#include <vector>

QString HelpText(const std::vector<LayoutPage>& pages);
