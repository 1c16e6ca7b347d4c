#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Configures and builds Kivotec. Usage: scripts/build.sh [--sanitize] [build-dir [target...]]
# With targets named, only those (and what they need) are built.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

sanitize=OFF
if [ "${1:-}" = "--sanitize" ]; then
    sanitize=ON
    shift
fi
build=${1:-$root/build}
[ "$sanitize" = ON ] && [ -z "${1:-}" ] && build=$root/build-sanitize
[ $# -gt 0 ] && shift
targets=()
for t in "$@"; do
    targets+=(--target "$t")
done

jobs=$(nproc 2>/dev/null || echo 2)
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKIVOTEC_SANITIZE=$sanitize >/dev/null
cmake --build "$build" -j "$jobs" "${targets[@]}"
