// SPDX-License-Identifier: GPL-3.0-or-later
// The integer every control carries for its owner's use, kept as a dynamic property.
#include "platform/widgets/tag.h"

#include <QObject>
#include <QVariant>

static const char* const kTagProperty = "Tag";

int tagOf(const QObject* object) { return object ? object->property(kTagProperty).toInt() : 0; }

void setTag(QObject* object, int tag)
{
    if (object)
        object->setProperty(kTagProperty, tag);
}
