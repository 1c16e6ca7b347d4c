// SPDX-License-Identifier: GPL-3.0-or-later
// One desktop notice sent from a process of its own, on whatever session bus its environment
// names (or none): exit status 0 when it went to a bus, 1 when there was none.
#include "platform/widgets/desktop_notice.h"

#include <QCoreApplication>

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    return ShowDesktopNotice(QStringLiteral("Alarm: kocioł"), QStringLiteral("Kocioł 92.5 °C"),
               NoticeUrgency::Critical)
        ? 0
        : 1;
}
