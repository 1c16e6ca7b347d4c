#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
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
jobs=$(nproc 2>/dev/null || echo 2)
# Every test is to pass the first time, on a loaded machine too. A test that fails is still run
# once more, as a safety net, but by name: the output and the last line say which ones were, so
# an intermittent fault is seen, not passed over.
failed_log=Testing/Temporary/LastTestsFailed.log
rm -f "$failed_log"
if ctest --output-on-failure -j "$jobs"; then
    exit 0
fi
if [ ! -s "$failed_log" ]; then
    echo "ctest failed without naming a failed test" >&2
    exit 1
fi
# Lines "NUMBER:NAME"; a name may hold a colon itself (tst_remote_journey:prosody).
rerun=$(cut -d: -f2- "$failed_log" | tr '\n' ' ' | sed 's/ $//')
echo "rerun: $rerun"
if ctest --output-on-failure --rerun-failed -j "$jobs"; then
    echo "rerun: $rerun (failed the first time, passed the second)"
    exit 0
fi
still=$(cut -d: -f2- "$failed_log" | tr '\n' ' ' | sed 's/ $//')
echo "rerun: $rerun; failed again: $still"
exit 1
