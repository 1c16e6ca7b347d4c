// SPDX-License-Identifier: GPL-3.0-or-later
// The program's version and the text of --version.
#include "platform/program_version.h"

QString ProgramVersion() { return QStringLiteral(KIVOTEC_VERSION); }

QString VersionText(const QString& program)
{
    return QStringLiteral("%1 %2\n"
                          "Copyright (C) 2026 the Kivotec developers\n"
                          "Licencja GPLv3+: GNU GPL w wersji 3 lub późniejszej "
                          "<https://gnu.org/licenses/gpl.html>.\n"
                          "To jest wolne oprogramowanie: można je zmieniać i rozpowszechniać.\n"
                          "Nie ma ŻADNEJ GWARANCJI w zakresie dopuszczalnym przez prawo.\n")
        .arg(program, ProgramVersion());
}
