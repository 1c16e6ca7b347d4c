// SPDX-License-Identifier: GPL-3.0-or-later
// Fontconfig's set-up, done on a second thread while Qt connects to the display.
#pragma once

#include <thread>

// Parsing the system's font configuration and mapping its caches is the largest single piece of
// work before the main window can measure its first text, and nothing needs it while
// QApplication talks to the display server. Fontconfig keeps one process-wide configuration, so
// Qt's own set-up later finds it ready. Join before the first widget is created: a Qt font
// look-up while the thread still works would load the configuration a second time.
class FontConfigWarmUp
{
public:
    FontConfigWarmUp();
    ~FontConfigWarmUp();
    FontConfigWarmUp(const FontConfigWarmUp&) = delete;
    FontConfigWarmUp& operator=(const FontConfigWarmUp&) = delete;

    void Join();

private:
    std::thread m_thread;
};
