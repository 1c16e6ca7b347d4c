// SPDX-License-Identifier: GPL-3.0-or-later
// The icon's PNG sizes, compiled in.
#include "app/app_icon.h"

#include <QDir>

QIcon KivotecIcon()
{
    // One folder a size, "16x16" ... "256x256", as the build drew them.
    QIcon icon;
    const QDir sizes(QStringLiteral(":/icons"));
    for (const QString& size : sizes.entryList(QDir::Dirs))
        icon.addFile(sizes.filePath(size + QStringLiteral("/kivotec.png")));
    return icon;
}
