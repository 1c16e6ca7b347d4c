#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Start-up figures on a virtual X display: time from the command line to the main window shown
# (median of the runs) and resident memory once the window sits idle, each beside the same for a
# minimal Qt Widgets window (tools/minimal_window) measured in the same run, turn about. With
# --package, the window unpacked from the Debian package (scripts/package.sh) is timed in the
# same turns, against the build tree's.
# Usage: scripts/bench-startup.sh [runs] [--package]   (KIVOTEC_APP=path: another build)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
runs=${1:-10}
package=0
[ "${2:-}" = --package ] && package=1
# KIVOTEC_APP times another build of the application against the same baseline.
app=${KIVOTEC_APP:-$root/build/app/kivotec}
minimal=$root/build/tools/minimal_window
"$root/scripts/build.sh" "$root/build" >/dev/null

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
# The demo layout as a user's first start leaves it, so no first-start question waits.
mkdir -p "$tmp/home"
cp -r "$root/build/share/kivotec/demo/." "$tmp/home/"
unpacked=
if [ "$package" = 1 ]; then
    "$root/scripts/package.sh" "$root/build-package" >"$tmp/package.log" 2>&1 || { cat "$tmp/package.log"; exit 1; }
    dpkg-deb -x "$(ls "$root"/build-package/kivotec_*.deb)" "$tmp/root"
    unpacked=$tmp/root/usr/bin/kivotec
fi
cat > "$tmp/bench.sh" <<'INNER'
#!/usr/bin/env bash
set -euo pipefail
app=$1 minimal=$2 runs=$3 tmp=$4 unpacked=${5:-}
cd "$tmp"
export KIVOTEC_NO_KEYRING=1 QT_QPA_PLATFORM=xcb
shown_ms() {
    local t0 line
    t0=$(date +%s%3N)
    line=$(KIVOTEC_REPORT_STARTUP=2 "$@" 2>/dev/null | grep 'kivotec: shown')
    echo $(( $(sed -n 's/.*epoch_ms=\([0-9]*\).*/\1/p' <<<"$line") - t0 ))
}
median() {
    local sorted n
    sorted=($(printf '%s\n' "$@" | sort -n))
    n=${#sorted[@]}
    if (( n % 2 )); then echo "${sorted[n/2]}"; else echo $(( (sorted[n/2-1] + sorted[n/2]) / 2 )); fi
}
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
idle_kb() {
    local pid kb
    KIVOTEC_REPORT_STARTUP=1 "$@" >"$tmp/idle.log" 2>&1 &
    pid=$!
    for _ in $(seq 100); do grep -q 'kivotec: shown' "$tmp/idle.log" && break; sleep 0.1; done
    sleep 2
    kb=$(awk '/VmRSS/ {print $2}' /proc/$pid/status)
    kill $pid; wait $pid 2>/dev/null || true
    echo "$kb"
}
# One warm-up each so the figures are of a start with the libraries in the page cache, as a
# user's second start is; the first start after boot is the disk's figure, not ours.
shown_ms "$app" --home "$tmp/home" >/dev/null
shown_ms "$minimal" >/dev/null
[ -n "$unpacked" ] && shown_ms "$unpacked" --home "$tmp/home" >/dev/null
times=() base=() packed=()
for _ in $(seq "$runs"); do
    times+=($(shown_ms "$app" --home "$tmp/home"))
    base+=($(shown_ms "$minimal"))
    [ -n "$unpacked" ] && packed+=($(shown_ms "$unpacked" --home "$tmp/home"))
done
t=$(median "${times[@]}") b=$(median "${base[@]}")
echo "start to window shown, ms: Kivotec ${times[*]}; minimal window ${base[*]}"
echo "median: Kivotec ${t} ms, minimal window ${b} ms over $runs runs each: $(ratio "$t" "$b") x"
if [ -n "$unpacked" ]; then
    p=$(median "${packed[@]}")
    echo "start to window shown, ms: unpacked package ${packed[*]}"
    echo "median: unpacked package ${p} ms against the build tree's ${t} ms: $(ratio "$p" "$t") x ($(ratio "$p" "$b") x the minimal window)"
fi
rss=$(idle_kb "$app" --home "$tmp/home") rssb=$(idle_kb "$minimal")
echo "resident memory at idle: Kivotec $((rss / 1024)) MB ($rss kB), minimal window $((rssb / 1024)) MB ($rssb kB): $(ratio "$rss" "$rssb") x"
if [ -n "$unpacked" ]; then
    rssp=$(idle_kb "$unpacked" --home "$tmp/home")
    echo "resident memory at idle: unpacked package $((rssp / 1024)) MB ($rssp kB): $(ratio "$rssp" "$rss") x the build tree's"
fi
INNER
chmod +x "$tmp/bench.sh"
xvfb-run -a -s "-screen 0 1024x768x24" "$tmp/bench.sh" "$app" "$minimal" "$runs" "$tmp" "$unpacked"
