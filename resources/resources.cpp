// SPDX-License-Identifier: GPL-3.0-or-later
// The application's compiled-in pictures, found by their resource names.
#include "resources/resources.h"

QPixmap ResourceBitmap(const QString& name)
{
    // The pictures all have plain names; one with a path in it ("a/../b") is unknown, not looked
    // up.
    if (name.isEmpty())
        return QPixmap();
    for (const QChar ch : name) {
        if (!ch.isLetterOrNumber() && ch != u'_')
            return QPixmap();
    }
    return QPixmap(QStringLiteral(":/") + name + QStringLiteral(".xpm"));
}
