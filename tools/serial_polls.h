// SPDX-License-Identifier: GPL-3.0-or-later
// Timed polls of a board on a terminal, for the serial benchmarks: through DeviceExchange as the
// window polls, and the same request written and its frame read back with plain system calls, the
// baseline. Each poll's time is appended in microseconds.
#pragma once

#include <QString>
#include <vector>

// False at the first poll that brings no whole frame.
bool TimedPolls(const QString& path, int polls, std::vector<double>& micros);
// False at the first write or 2 s wait that fails (that poll's time is still appended).
bool TimedRawPolls(const QString& path, int polls, std::vector<double>& micros);
