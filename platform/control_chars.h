// SPDX-License-Identifier: GPL-3.0-or-later
// Characters that no name or one-line command from outside may hold: where a line may end, or
// what a terminal, a board or a file would act on rather than show.
#pragma once

#include <QChar>
#include <QStringView>

// A C0 or C1 control character, DEL, or a Unicode line or paragraph separator.
bool IsControlChar(QChar c);
bool HasControlChar(QStringView text);
