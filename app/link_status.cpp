// SPDX-License-Identifier: GPL-3.0-or-later
// Paints a link status panel of the status bar: disconnected, error, connected, or connected to a
// board that does not answer, or a port that went away.
#include "app/link_status.h"

#include "platform/widgets/tpanel.h"

void SetLinkStatus(TPanel* panel, LinkStatus state)
{
    switch (state) {
    case LinkStatus::Disconnected:
        panel->setEnabled(false);
        panel->SetCaption(QStringLiteral("Rozłączony"));
        panel->SetParentColor(true);
        break;
    case LinkStatus::Error:
        panel->setEnabled(true);
        panel->SetCaption(QStringLiteral("Błąd"));
        panel->SetColor(clRed);
        break;
    case LinkStatus::Connected:
        panel->setEnabled(true);
        panel->SetCaption(QStringLiteral("Połączony"));
        panel->SetColor(clLime);
        break;
    case LinkStatus::NotAnswering:
        panel->setEnabled(true);
        panel->SetCaption(QStringLiteral("Nie odpowiada"));
        panel->SetColor(clYellow);
        break;
    case LinkStatus::Lost:
        panel->setEnabled(true);
        panel->SetCaption(QStringLiteral("Odłączony"));
        panel->SetColor(clRed);
        break;
    default:
        break;
    }
}
