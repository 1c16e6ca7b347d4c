// SPDX-License-Identifier: GPL-3.0-or-later
// Paints a link status panel of the status bar: disconnected, error or connected.
#pragma once

class TPanel;

// The numbers are the ones the status bar's states have always had; NotAnswering is connected
// with polls that keep failing, Lost a port that went away and is being opened again.
enum class LinkStatus {
    Disconnected = 0,
    Error = 1,
    Connected = 2,
    NotAnswering = 3,
    Lost = 4,
};

// A value outside LinkStatus changes nothing.
void SetLinkStatus(TPanel* panel, LinkStatus state);
