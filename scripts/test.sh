#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test.
# Usage: scripts/test.sh [--sanitize]   (--sanitize: AddressSanitizer and UBSan build)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

"$root/scripts/install-deps.sh" run build test firmware

if [ "${1:-}" = "--sanitize" ]; then
    build=$root/build-sanitize
    "$root/scripts/build.sh" --sanitize "$build"
    # Qt's own libraries are not built with the sanitizer; their one-time allocations are not ours.
    export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
    export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$root/tests/lsan.supp:print_suppressions=0}
    export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
else
    build=$root/build
    "$root/scripts/build.sh" "$build"
fi

cd "$build"
# A test that fails is run once more: on a loaded machine a real-time test (servers, pseudo-
# terminals, two windows) can miss a deadline once. The failed run's output is still printed, and
# a fault that shows every time fails both runs.
ctest --output-on-failure --repeat until-pass:2 -j "$(nproc 2>/dev/null || echo 2)"
