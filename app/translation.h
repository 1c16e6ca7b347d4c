// SPDX-License-Identifier: GPL-3.0-or-later
// Qt's own texts in Polish, like the rest of the interface.
#pragma once

class QCoreApplication;

// Loads Debian's qt6-translations-l10n catalogue for Qt's standard texts (dialog buttons, the
// colour dialog, text fields' context menus); false when it is not installed, and Qt then
// speaks English. The program's own texts are Polish already and are not touched.
bool InstallQtTranslation(QCoreApplication& app);
