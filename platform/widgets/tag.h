// SPDX-License-Identifier: GPL-3.0-or-later
// The integer every control carries for its owner's use, kept as a dynamic property.
#pragma once

class QObject;

int tagOf(const QObject* object);
void setTag(QObject* object, int tag);
