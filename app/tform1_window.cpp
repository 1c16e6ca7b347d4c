// SPDX-License-Identifier: GPL-3.0-or-later
// The main window as a desktop window: the client area as the window grows, the size and place
// kept from one run to the next, and "Zakończ".
#include "app/tform1.h"
#include "app/window_place.h"
#include "platform/ini_file.h"
#include "platform/settings_files.h"
#include "platform/widgets/tpanel.h"

#include <QGuiApplication>
#include <QScreen>

// The dashboard's pages keep their fixed size at the top left, as their group boxes and panels
// are laid out in pixels for it; the room the window gains beside and below them stays blank.
// The status bar stays docked along the bottom edge across the whole width, its controls at
// their places; only the remote party's field, a line of text, runs along with it.
void TForm1::ClientAreaResized(QSize size)
{
    const int margin = PlStatus->width() - PlRemoteJID->geometry().right() - 1;
    PlStatus->setGeometry(0, size.height() - PlStatus->height(), size.width(), PlStatus->height());
    PlRemoteJID->resize(size.width() - PlRemoteJID->x() - margin, PlRemoteJID->height());
}

void TForm1::RestoreWindowPlace()
{
    const std::optional<WindowPlace> place = ReadWindowPlace(IniFile(kConfigFile));
    QList<QRect> screens;
    for (const QScreen* screen : QGuiApplication::screens())
        screens.append(screen->availableGeometry());
    const QScreen* primary = QGuiApplication::primaryScreen();
    setGeometry(FitWindowPlace(place ? std::optional(place->geometry) : std::nullopt, minimumSize(),
        screens, primary ? primary->availableGeometry() : QRect()));
    if (place && place->maximized)
        setWindowState(windowState() | Qt::WindowMaximized);
    m_openedAt = WindowPlace { geometry(), place && place->maximized };
}

void TForm1::StoreWindowPlace()
{
    // A window never shown has no place the user chose.
    if (!isVisible())
        return;
    const WindowPlace now { normalGeometry().isValid() ? normalGeometry() : geometry(),
        isMaximized() };
    // Closed where it opened: nothing to remember, and a start alone writes no file.
    if (now == m_openedAt)
        return;
    try {
        IniFile ini(kConfigFile);
        WriteWindowPlace(ini, now);
    } catch (const EIniFileException&) {
        // Not asked for by the user: a read-only folder costs the place, not a box at every
        // close. The commands that write what the user set still say so.
    }
}

void TForm1::MnExitClick() { close(); }
