// Paints a link status panel of the status bar: disconnected, error or connected.
#pragma once

class TPanel;

void SetLinkStatus(TPanel* panel, int state);
