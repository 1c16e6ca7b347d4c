#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# A picture of the chart window: the demo's first gauge, its one-hour chart drawn from the
# simulated board's log by charts/chart.php, on a virtual X display.
# Usage: scripts/screenshot-chart.sh [output.png]   (XVFB_DISPLAY: the first display number tried)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
out=$(realpath -m "${1:-$root/docs/chart-window.png}")
"$root/scripts/build.sh" "$root/build" >/dev/null

tmp=$(mktemp -d)
sim=
cleanup() {
    [ -n "$sim" ] && kill "$sim" 2>/dev/null || true
    rm -rf "$tmp"
}
trap cleanup EXIT
# Frozen: the same chart every time.
"$root/build/tools/board-sim/board-sim" --frozen --link "$tmp/board" >/dev/null &
sim=$!
for _ in $(seq 50); do
    [ -L "$tmp/board" ] && break
    sleep 0.1
done
"$root/scripts/make-demo-folder.sh" "$tmp/work" "$tmp/board"

cd "$tmp/work"
mkdir -p "$(dirname "$out")"
title=$(QT_QPA_PLATFORM=xcb xvfb-run -a -n "${XVFB_DISPLAY:-99}" -s "-screen 0 1280x800x24" \
    "$root/build/tools/shot_chart" "$out" | sed -n 's/^title=//p')
# A bare X server draws no title bars; the window's caption, which carries the chart's title,
# is put on top the way a window manager would.
convert "$out" -background '#d6d6d6' -gravity north -splice 0x26 \
    -font /usr/share/fonts/truetype/dejavu/DejaVuSans.ttf -pointsize 13 -fill '#202020' \
    -annotate +0+5 "$title" "$out"
echo "screenshot: $out"
