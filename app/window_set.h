// SPDX-License-Identifier: GPL-3.0-or-later
// The main window and the six windows it opens, made and wired to it in one place: the program,
// the tests and the tools all run this wiring.
#pragma once

#include "dashboard/card.h"
#include "xmpp/xmpp.h"

#include <memory>

class TForm1;
class TForm2;
class TForm3;
class TForm4;
class TFrChart;
class TFrRoster;
class TFrXMPPLogin;

class WindowSet
{
public:
    // None of the other windows is needed for the main window's first frame, so the program
    // makes them right after it (Later, then CreateOtherWindows); the main window's handlers wait
    // for each one to exist.
    enum class Others { Now, Later };

    // The XMPP client, the dashboard and the main window, which reads its settings here, and with
    // Now the other windows; needs the QApplication, and ends before it.
    explicit WindowSet(Others others = Others::Now);
    ~WindowSet();
    WindowSet(const WindowSet&) = delete;
    WindowSet& operator=(const WindowSet&) = delete;

    // The windows after the main one, each handed to it once made. Once only.
    void CreateOtherWindows();

    // What every window shares; they outlive the windows that hold them.
    XMPP client;
    Card dashboard;
    std::unique_ptr<TForm1> form;
    // Empty until CreateOtherWindows.
    std::unique_ptr<TFrXMPPLogin> login;
    std::unique_ptr<TForm2> form2;
    std::unique_ptr<TForm3> form3;
    std::unique_ptr<TForm4> form4;
    std::unique_ptr<TFrRoster> roster;
    std::unique_ptr<TFrChart> frChart;
};
