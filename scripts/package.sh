#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds the two Debian packages, kivotec and kivotec-serve, with CPack from the CMake install
# rules, in a build tree of their own configured for /usr with Debian's hardening flags.
# Usage: scripts/package.sh [build-dir]   (default build-package/; the .deb files land there)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build-package}

# The flags Debian builds its own packages with (stack protector, fortify, relro, PIE), with
# immediate binding too.
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
cxxflags="$(dpkg-buildflags --get CXXFLAGS) $(dpkg-buildflags --get CPPFLAGS)"
ldflags=$(dpkg-buildflags --get LDFLAGS)

jobs=$(nproc 2>/dev/null || echo 2)
# Given on every configure: CMake reads CXXFLAGS and LDFLAGS from the environment only once.
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_INSTALL_PREFIX=/usr \
    -DKIVOTEC_BUILD_TESTS=OFF -DCMAKE_CXX_FLAGS="$cxxflags" -DCMAKE_EXE_LINKER_FLAGS="$ldflags" \
    -DCMAKE_SHARED_LINKER_FLAGS="$ldflags" -DCMAKE_MODULE_LINKER_FLAGS="$ldflags" >/dev/null
cmake --build "$build" -j "$jobs"
rm -f "$build"/kivotec*.deb
(cd "$build" && cpack -G DEB)
ls -1 "$build"/kivotec*.deb
