// SPDX-License-Identifier: GPL-3.0-or-later
// The main window and the six windows it opens, made and wired to it in one place.
#include "app/window_set.h"

#include "app/tform1.h"
#include "charts/tfrchart.h"
#include "dialogs/tform2.h"
#include "dialogs/tform3.h"
#include "dialogs/tform4.h"
#include "dialogs/tfrxmpplogin.h"
#include "roster/tfrroster.h"

WindowSet::WindowSet(Others others)
    : form(std::make_unique<TForm1>(client, dashboard))
{
    if (others == Others::Now)
        CreateOtherWindows();
}

WindowSet::~WindowSet()
{
    // The other windows hold pointers into the main window (the roster its status panels), and it
    // holds pointers to them: they go first, each unhooked from it.
    if (form) {
        form->FrChart = nullptr;
        form->FrRoster = nullptr;
        form->Form4 = nullptr;
        form->Form3 = nullptr;
        form->Form2 = nullptr;
        form->FrXMPPLogin = nullptr;
    }
    frChart.reset();
    roster.reset();
    form4.reset();
    form3.reset();
    form2.reset();
    login.reset();
    form.reset();
}

void WindowSet::CreateOtherWindows()
{
    if (login)
        return;
    form2 = std::make_unique<TForm2>(form.get());
    form->Form2 = form2.get();
    form3 = std::make_unique<TForm3>(form.get());
    form->Form3 = form3.get();
    form4 = std::make_unique<TForm4>(dashboard.GbxList, form.get());
    form->Form4 = form4.get();
    roster = std::make_unique<TFrRoster>(client, form->PlRemoteJID, form->PlServer, form.get());
    form->FrRoster = roster.get();
    frChart = std::make_unique<TFrChart>(form.get());
    form->FrChart = frChart.get();
    login = std::make_unique<TFrXMPPLogin>(form.get());
    form->FrXMPPLogin = login.get();
}
