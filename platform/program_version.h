// SPDX-License-Identifier: GPL-3.0-or-later
// The version both programs print, as the build set it, and the GNU form of --version.
#pragma once

#include <QString>

QString ProgramVersion();

// "program VERSION", then the copyright and the licence, one line each, ending in a line break.
QString VersionText(const QString& program);
