// SPDX-License-Identifier: GPL-3.0-or-later
// A file replaced as a whole: the new content goes to a temporary file beside it, which then
// takes the old file's place, so a crash or a full disk never leaves half a file; and the
// temporary files that writes killed half-way left behind, found and removed.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// False when the file could not be replaced; the old one is then as it was, and no temporary
// file is left. A symbolic link is followed, so the file it points at is replaced; the new file
// takes the old one's permissions. A file that exists but may not be written is not replaced.
// The content is written to an unnamed file where the file system has them (a write killed
// half-way then leaves nothing), named only for the moment of the swap.
bool ReplaceFileWhole(const QString& fileName, const QByteArray& bytes);
// The same through a temporary file named "<name>.kivotec-<pid>-<n>.tmp" from the start: what
// ReplaceFileWhole does on a file system without unnamed files (FAT, network shares). A write
// killed half-way leaves that file behind.
bool ReplaceThroughNamedFile(const QString& fileName, const QByteArray& bytes);

// The temporary files in folder named as above for a process no longer running, removed; what
// they were called, in no particular order. Nothing else is touched: not a file of another
// name, not one a running process may still be writing, not a folder or a link.
QStringList RemoveStaleTemporaryFiles(const QString& folder);
