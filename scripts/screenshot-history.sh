#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Pictures of the history kept on the PC: the live plot of the demo's boiler gauge over its last
# hour, and the "Eksport CSV..." dialog, on a virtual X display.
# Usage: scripts/screenshot-history.sh [plot.png] [export.png]   (XVFB_DISPLAY: first display tried)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
plot=$(realpath -m "${1:-$root/docs/live-plot.png}")
export_png=$(realpath -m "${2:-$root/docs/export.png}")
"$root/scripts/build.sh" "$root/build" >/dev/null

tmp=$(mktemp -d)
sim=
cleanup() {
    [ -n "$sim" ] && kill "$sim" 2>/dev/null || true
    rm -rf "$tmp"
}
trap cleanup EXIT
"$root/build/tools/board-sim/board-sim" --link "$tmp/board" >/dev/null &
sim=$!
for _ in $(seq 50); do
    [ -L "$tmp/board" ] && break
    sleep 0.1
done
"$root/scripts/make-demo-folder.sh" "$tmp/work" "$tmp/board"

cd "$tmp/work"
mkdir -p "$(dirname "$plot")" "$(dirname "$export_png")"
titles=$(QT_QPA_PLATFORM=xcb xvfb-run -a -n "${XVFB_DISPLAY:-99}" -s "-screen 0 1280x800x24" \
    "$root/build/tools/shot_history" "$plot" "$export_png")
# A bare X server draws no title bars; each window's caption is put on top the way a window
# manager would.
for pair in "plot:$plot" "export:$export_png"; do
    key=${pair%%:*}
    file=${pair#*:}
    title=$(printf '%s\n' "$titles" | sed -n "s/^$key=//p")
    convert "$file" -background '#d6d6d6' -gravity north -splice 0x26 \
        -font /usr/share/fonts/truetype/dejavu/DejaVuSans.ttf -pointsize 13 -fill '#202020' \
        -annotate +0+5 "$title" "$file"
done
echo "screenshots: $plot $export_png"
