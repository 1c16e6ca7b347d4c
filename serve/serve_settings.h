// SPDX-License-Identifier: GPL-3.0-or-later
// What kivotec-serve takes from the working folder, and what is wrong with it.
#pragma once

#include "platform/com_port_settings.h"
#include "xmpp/xmpp_settings.h"

#include <QString>
#include <QStringList>

struct ServeSettings
{
    QString UserName;
    QString Server;
    QString Password;
    XmppSettings Xmpp;
    bool Hc12 = false;
    ComPortSettings Serial;
    // KIVOTEC_XMPP_TIMES, for tests and benchmarks (ApplySessionTimes).
    QString SessionTimes;
};

// Reads the INI files of the current folder; every problem is one line of problems, in Polish,
// naming the file and key. Nothing is written.
ServeSettings ReadServeSettings(QStringList& problems);
