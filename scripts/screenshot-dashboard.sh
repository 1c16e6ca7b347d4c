#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Pictures of the demo dashboard (a page of inputs and outputs, a page of gauges) in the real
# main window on a virtual X display, side by side in one PNG.
# Usage: scripts/screenshot-dashboard.sh [output.png]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
out=$(realpath -m "${1:-$root/docs/dashboard.png}")
shot=$root/build/tools/shot_dashboard
"$root/scripts/build.sh" "$root/build" >/dev/null

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
port=/dev/ttyUSB0
"$root/scripts/make-demo-folder.sh" "$tmp/work" "$port"

# The frame: inputs 0, 2 and 5 high; outputs 1 and 2 on; then the gauge words, the trend in the
# two top bits (1 falling, 2 steady, 3 rising): 21.5 rising, 45.2 falling, 1013 steady,
# 84 rising (warning), 92.5 rising (alarm), no value.
frame=2506
frame+=d7c0  # 0xC0D7: 215, rising
frame+=c441  # 0x41C4: 452, falling
frame+=f583  # 0x83F5: 1013, steady
frame+=54c0  # 0xC054: 84, rising
frame+=9dc3  # 0xC39D: 925, rising
frame+=ffff  # no value

cd "$tmp/work"
QT_QPA_PLATFORM=xcb xvfb-run -a -s "-screen 0 1024x768x24" \
    "$shot" "$port/C000" "$frame" "$tmp/page"
mkdir -p "$(dirname "$out")"
convert "$tmp/page0.png" "$tmp/page1.png" +append "$out"
echo "screenshot: $out"
