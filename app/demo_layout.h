// SPDX-License-Identifier: GPL-3.0-or-later
// The demo layout shipped with the program, offered once into a working folder without settings.
#pragma once

#include <QString>
#include <QStringList>

// $KIVOTEC_DATA_DIR/demo when that is set; else the data folder beside the program:
// /usr/share/kivotec/demo for /usr/bin/kivotec, build/share/kivotec/demo in the build tree.
QString DemoLayoutFolder();

// None of the four settings files is in folder: a first start.
bool LacksSettings(const QString& folder);

struct DemoCopy
{
    // Paths relative to the working folder, with "/" between folders.
    QStringList copied;
    QStringList kept; // already there, left as they were
    QStringList failed;
};

// Copies every file under demo into folder, keeping the tree; never over a file that is there.
DemoCopy CopyDemoLayout(const QString& demo, const QString& folder);

// On a first start with a demo to offer: asks, copies on Tak and says where the files went.
void OfferDemoLayout(const QString& folder, const QString& demo);
