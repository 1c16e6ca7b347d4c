// SPDX-License-Identifier: GPL-3.0-or-later
// The service's messages: one line each on standard error, with its level, so journald keeps
// them with the right priority.
#pragma once

#include "server/board_server.h"

#include <QString>

void LogLine(LogLevel level, const QString& text);
// Qt's own warnings take the same way.
void InstallQtMessageLog();
