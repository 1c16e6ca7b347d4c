// Paints a link status panel of the status bar: disconnected, error or connected.
#pragma once

class TPanel;

// The numbers are the ones the status bar's states have always had; NotAnswering is connected
// with polls that keep failing.
enum class LinkStatus {
    Disconnected = 0,
    Error = 1,
    Connected = 2,
    NotAnswering = 3,
};

// A value outside LinkStatus changes nothing.
void SetLinkStatus(TPanel* panel, LinkStatus state);
