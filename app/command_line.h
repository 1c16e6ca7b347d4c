// SPDX-License-Identifier: GPL-3.0-or-later
// The window's command line in the GNU form: --help, --version, --home DIR, and Qt's own options.
#pragma once

#include <QString>
#include <QStringList>

struct WindowCommandLine
{
    enum class Action { Run, Help, Version, Error };
    Action action = Action::Run;
    // --home, empty when not given.
    QString home;
    // What is wrong with the line, in Polish, for Action::Error.
    QString error;
};

// args without the program name. Qt's own options (-platform NAME, --style NAME ...) are let
// through for QApplication; anything else that is not ours is an error, found before the
// display is opened.
WindowCommandLine ParseWindowCommandLine(const QStringList& args);

// The text of --help.
QString WindowUsage();
