#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Runs the whole suite several times in a row, each test once a run (nothing is run again), and
# says which runs had a failure and which tests failed. With --load a second build tree is built
# over and over beside it (make -j8 in a loop), as on a machine that is busy with other work.
# Usage: scripts/soak-tests.sh [RUNS=20] [--load]   (KIVOTEC_SOAK_JOBS: ctest's -j, default 6)
# The build folder build/ is built first; the load's tree is build-soak-load/.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

runs=20
load=false
for arg in "$@"; do
    case $arg in
    --load) load=true ;;
    *[!0-9]* | '')
        echo "usage: scripts/soak-tests.sh [RUNS] [--load]" >&2
        exit 2
        ;;
    *) runs=$arg ;;
    esac
done
jobs=${KIVOTEC_SOAK_JOBS:-6}
build=$root/build
"$root/scripts/build.sh" "$build" >/dev/null

loader=""
stop_load()
{
    if [ -n "$loader" ]; then
        # The loop and the builds it started are a process group of their own.
        kill -- "-$loader" 2>/dev/null || true
        wait "$loader" 2>/dev/null || true
        loader=""
    fi
}
trap stop_load EXIT
if $load; then
    load_tree=$root/build-soak-load
    cmake -S "$root" -B "$load_tree" -G "Unix Makefiles" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        >/dev/null
    setsid bash -c "while true; do make -C '$load_tree' clean >/dev/null 2>&1; \
        make -C '$load_tree' -j8 >/dev/null 2>&1; done" &
    loader=$!
    echo "load: make -j8 of $load_tree in a loop (process group $loader)"
fi

failed_runs=0
all_failed=()
cd "$build"
for ((run = 1; run <= runs; run++)); do
    rm -f Testing/Temporary/LastTestsFailed.log
    start=$(date +%s.%N)
    if ctest -j "$jobs" >"soak-run-$run.log" 2>&1; then
        printf 'run %d/%d: passed in %.1f s, load average %s\n' "$run" "$runs" \
            "$(awk -v s="$start" -v e="$(date +%s.%N)" 'BEGIN { print e - s }')" \
            "$(cut -d' ' -f1 /proc/loadavg)"
        rm -f "soak-run-$run.log"
    else
        names=$(cut -d: -f2- Testing/Temporary/LastTestsFailed.log 2>/dev/null | tr '\n' ' ')
        printf 'run %d/%d: FAILED: %s(output in %s)\n' "$run" "$runs" "$names" \
            "$build/soak-run-$run.log"
        failed_runs=$((failed_runs + 1))
        all_failed+=("$names")
    fi
done
stop_load

echo "soak: $runs runs, $failed_runs with a failure${all_failed[*]:+: ${all_failed[*]}}"
[ "$failed_runs" -eq 0 ]
