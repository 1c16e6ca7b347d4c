// SPDX-License-Identifier: GPL-3.0-or-later
// Answering a modal dialog from inside its own event loop, so that a failed check closes the
// dialog and the test fails instead of hanging until its time limit.
#pragma once

#include <functional>

class QWidget;

// Runs command; once the modal dialog it opens is up, answer works on it. Whatever answer did
// (a failed check returns from it early), the dialog is closed afterwards as the window's close
// button would, and rejected should it refuse to close. No dialog, or none answered: a failure.
void WithDialog(const std::function<void()>& command, const std::function<void(QWidget&)>& answer);
