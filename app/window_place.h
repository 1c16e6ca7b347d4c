// SPDX-License-Identifier: GPL-3.0-or-later
// Where the main window stood and how large it was when it last closed: kept in Konfiguracja.ini
// beside the connection it belongs to, so that two working folders (a serving PC and a client on
// one desktop) each open their window where it was left.
#pragma once

#include <QList>
#include <QRect>
#include <optional>

class IniFile;

struct WindowPlace
{
    // The window's own area (without the frame the window manager adds), before maximising.
    QRect geometry;
    bool maximized = false;

    bool operator==(const WindowPlace&) const = default;
};

// Nothing when the file holds no whole place (a first start, a value that is no number).
std::optional<WindowPlace> ReadWindowPlace(const IniFile& ini);
// Writes only the values that differ from the stored ones; the same place touches no file.
void WriteWindowPlace(IniFile& ini, const WindowPlace& place);

// The geometry to open with: the stored one when the middle of its top edge lies on one of the
// screens (their areas free of panels, as they are now), at least minimum and at most that
// screen, moved inside it; else the stored size (or minimum without one) centred on the primary
// screen. A monitor unplugged since the last close leaves no window out of reach.
QRect FitWindowPlace(const std::optional<QRect>& stored, const QSize& minimum,
    const QList<QRect>& screens, const QRect& primary);
