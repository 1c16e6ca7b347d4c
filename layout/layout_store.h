// SPDX-License-Identifier: GPL-3.0-or-later
// A set's dashboard written into Cards.ini and Panels.ini as a whole, in place of what the set
// held before.
#pragma once

#include "layout/stored_layout.h"

#include <QString>
#include <QStringList>
#include <vector>

// Whether section is one of setName's own: the set's, a page's ("SET/page3") or a group box's
// ("SET/page3_Gbx1"), letter case aside as the files have it.
bool SetOwnsSection(const QString& setName, const QString& section);

// Every section of setName and of each of alsoDropped goes, and pages takes setName's place: one
// write of Panels.ini, then one of Cards.ini, nothing else of either file changed. When Cards.ini
// cannot be written Panels.ini is put back as it was; throws EIniFileException then, or when
// Panels.ini cannot be written (nothing changed).
void ReplaceStoredLayout(const QString& setName, const std::vector<LayoutPage>& pages,
    const QStringList& alsoDropped = {});
