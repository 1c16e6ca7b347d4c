// SPDX-License-Identifier: GPL-3.0-or-later
// Resident memory from /proc/self/status.
#include "tests/support/process_memory.h"

#include <QByteArray>
#include <QFile>

namespace {

long StatusKiB(const QByteArray& field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith(field + ':')) {
            bool ok = false;
            const long kib = line.mid(field.size() + 1).replace("kB", "").trimmed().toLong(&ok);
            return ok ? kib : -1;
        }
    }
    return -1;
}

}

long ResidentKiB() { return StatusKiB("VmRSS"); }

long PeakResidentKiB() { return StatusKiB("VmHWM"); }

bool ResetPeakResident()
{
    // "5" resets the peak to what is resident now (Linux 4.0 and later).
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    return clear.open(QIODevice::WriteOnly) && clear.write("5") == 1;
}
