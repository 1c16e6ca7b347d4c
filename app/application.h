// SPDX-License-Identifier: GPL-3.0-or-later
// The application's run: global objects, windows in their order, message loop.
#pragma once

int RunKivotec(int argc, char* argv[]);
