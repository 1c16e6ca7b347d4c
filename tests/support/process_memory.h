// SPDX-License-Identifier: GPL-3.0-or-later
// This process's resident memory as the kernel counts it, for the tests whose fault is memory.
#pragma once

// In KiB; -1 when /proc does not say.
long ResidentKiB();
// The most this process has held since the last ResetPeakResident (or since it started).
long PeakResidentKiB();
// False where the kernel does not let the peak be reset.
bool ResetPeakResident();

// AddressSanitizer keeps freed memory in quarantine, so what the process holds says nothing
// there about what the code under test keeps.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kMemoryFiguresMeaningful = false;
#else
constexpr bool kMemoryFiguresMeaningful = true;
#endif
