// SPDX-License-Identifier: GPL-3.0-or-later
// The main window's About box: what the program is and where it keeps its files.
#include "app/tform1.h"
#include "platform/program_version.h"
#include "platform/widgets/message_box.h"

#include <QDir>

void TForm1::MnAboutClick()
{
    // The program made its working folder the current directory at start-up.
    ShowMessage(QStringLiteral("Kivotec %1\n"
                               "Podgląd i sterowanie płytkami przez port szeregowy i XMPP.\n\n"
                               "Folder roboczy: %2\n\n"
                               "Licencja: GNU GPL w wersji 3 lub późniejszej "
                               "(GPL-3.0-or-later).")
                    .arg(ProgramVersion(), QDir::toNativeSeparators(QDir::currentPath())));
}
