// SPDX-License-Identifier: GPL-3.0-or-later
// The main window with its dialogs in a working folder of its own, as the tests drive it.
#pragma once

#include "app/tform1.h"
#include "app/window_set.h"
#include "charts/tfrchart.h"
#include "dashboard/card.h"
#include "dialogs/tform2.h"
#include "dialogs/tform3.h"
#include "dialogs/tform4.h"
#include "dialogs/tfrxmpplogin.h"
#include "roster/tfrroster.h"
#include "tests/support/work_folder.h"
#include "xmpp/xmpp.h"

#include <QByteArray>
#include <QString>
#include <QTimer>
#include <functional>
#include <memory>

// Cards.ini and Panels.ini with one page "Porty" for set: eight inputs at byte 0 and eight
// outputs at byte 1, the layout of board-sim's frame.
void WritePortsDashboard(const QString& set);

// The main window with all its windows, made and wired by the program's own WindowSet.
struct App : WindowSet
{
    App();
    ~App();
    // Runs the XMPP settings command, the dialog answered by fill once it is open.
    void Setup(const std::function<void(TFrXMPPLogin&)>& fill);
    // Each time the roster window is open (modally, from inside the main window's handlers),
    // act runs once in its loop; act decides how it closes. Until the App ends or this is
    // called again. Until then the window is closed at once without a choice.
    void OnRosterShown(const std::function<void(TFrRoster&)>& act);

private:
    std::unique_ptr<QTimer> m_rosterWatch;
};

// Each time the roster window opens, the agent's row (full JID) is double-clicked once it is
// listed, as a user chooses it; rows then holds its JID, group and resource. The window is
// closed without a choice when the row does not come.
void ChooseWhenListed(App& app, const QString& agent, QStringList* rows = nullptr);
