// SPDX-License-Identifier: GPL-3.0-or-later
// The working folder both programs keep their files in, chosen the same way by each.
#pragma once

#include <QString>

// The folder named on the command line (--home), else $KIVOTEC_HOME, else "kivotec" in the
// user's data folder ($XDG_DATA_HOME, or ~/.local/share). Absolute, cleaned.
QString ChooseWorkingFolder(const QString& option);

// Makes folder (and its parents) when it is not there and makes it the current directory, so
// that the settings files, the charts folder and the audit log are found relative to it. On
// failure says why in Polish in error.
bool EnterWorkingFolder(const QString& folder, QString& error);
