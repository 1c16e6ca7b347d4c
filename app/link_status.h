// Paints a link status panel of the status bar: disconnected, error or connected.
#pragma once

class TPanel;

// 0 disconnected, 1 error, 2 connected, 3 connected but the board does not answer (polls keep
// failing); any other state changes nothing.
void SetLinkStatus(TPanel* panel, int state);
