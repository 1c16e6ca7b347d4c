// Paints a link status panel of the status bar: disconnected, error, connected, or connected to a
// board that does not answer.
#include "app/link_status.h"

#include "platform/widgets/tpanel.h"

void SetLinkStatus(TPanel* panel, int state)
{
    switch (state) {
    case 0:
        panel->setEnabled(false);
        panel->SetCaption(QStringLiteral("Rozłączony"));
        panel->SetParentColor(true);
        break;
    case 1:
        panel->setEnabled(true);
        panel->SetCaption(QStringLiteral("Błąd"));
        panel->SetColor(clRed);
        break;
    case 2:
        panel->setEnabled(true);
        panel->SetCaption(QStringLiteral("Połączony"));
        panel->SetColor(clLime);
        break;
    case 3:
        panel->setEnabled(true);
        panel->SetCaption(QStringLiteral("Nie odpowiada"));
        panel->SetColor(clYellow);
        break;
    default:
        break;
    }
}
