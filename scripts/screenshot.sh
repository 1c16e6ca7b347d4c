#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Takes a screenshot of the real main window on a virtual X display (Xvfb).
# Usage: scripts/screenshot.sh [output.png] [working-folder]
# The working folder holds the INI files the window starts with (default: a new empty one).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
out=$(realpath -m "${1:-$root/docs/main-window.png}")
work=${2:-}
app=$root/build/app/kivotec
"$root/scripts/build.sh" "$root/build" >/dev/null

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
if [ -z "$work" ]; then
    work=$tmp/work
    mkdir -p "$work"
fi

cat > "$tmp/shoot.sh" <<'INNER'
#!/usr/bin/env bash
set -euo pipefail
app=$1 work=$2 out=$3 log=$4
cd "$work"
# No demo to offer: the picture is of the window alone, without the first-start question.
KIVOTEC_REPORT_STARTUP=1 KIVOTEC_NO_KEYRING=1 KIVOTEC_DATA_DIR=/nonexistent/kivotec-data \
    QT_QPA_PLATFORM=xcb "$app" --home "$work" >"$log" 2>&1 &
pid=$!
for _ in $(seq 100); do
    grep -q 'kivotec: shown' "$log" && break
    sleep 0.1
done
geometry=$(sed -n 's/.*geometry=\([0-9x+]*\).*/\1/p' "$log" | head -1)
[ -n "$geometry" ] || { echo "screenshot: the window did not show" >&2; cat "$log" >&2; kill $pid; exit 1; }
sleep 0.5
import -window root -crop "$geometry" +repage "$out"
kill $pid
wait $pid 2>/dev/null || true
INNER
chmod +x "$tmp/shoot.sh"

xvfb-run -a -s "-screen 0 1024x768x24" "$tmp/shoot.sh" "$app" "$work" "$out" "$tmp/app.log"
echo "screenshot: $out"
