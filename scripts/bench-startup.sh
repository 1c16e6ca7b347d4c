#!/usr/bin/env bash
# Start-up figures on a virtual X display: time from the command line to the main window shown
# (median of the runs) and resident memory once the window sits idle, each beside the same for a
# minimal Qt Widgets window (tools/minimal_window) measured in the same run, turn about.
# Usage: scripts/bench-startup.sh [runs]   (KIVOTEC_APP=path: another build of the application)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
runs=${1:-10}
# KIVOTEC_APP times another build of the application against the same baseline.
app=${KIVOTEC_APP:-$root/build/app/kivotec}
minimal=$root/build/tools/minimal_window
"$root/scripts/build.sh" "$root/build" >/dev/null

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
cat > "$tmp/bench.sh" <<'INNER'
#!/usr/bin/env bash
set -euo pipefail
app=$1 minimal=$2 runs=$3 tmp=$4
cd "$tmp"
export KIVOTEC_NO_KEYRING=1 QT_QPA_PLATFORM=xcb
shown_ms() {
    local t0 line
    t0=$(date +%s%3N)
    line=$(KIVOTEC_REPORT_STARTUP=2 "$1" 2>/dev/null | grep 'kivotec: shown')
    echo $(( $(sed -n 's/.*epoch_ms=\([0-9]*\).*/\1/p' <<<"$line") - t0 ))
}
median() {
    local sorted n
    sorted=($(printf '%s\n' "$@" | sort -n))
    n=${#sorted[@]}
    if (( n % 2 )); then echo "${sorted[n/2]}"; else echo $(( (sorted[n/2-1] + sorted[n/2]) / 2 )); fi
}
idle_kb() {
    local pid kb
    KIVOTEC_REPORT_STARTUP=1 "$1" >"$tmp/idle.log" 2>&1 &
    pid=$!
    for _ in $(seq 100); do grep -q 'kivotec: shown' "$tmp/idle.log" && break; sleep 0.1; done
    sleep 2
    kb=$(awk '/VmRSS/ {print $2}' /proc/$pid/status)
    kill $pid; wait $pid 2>/dev/null || true
    echo "$kb"
}
# One warm-up each so the figures are of a start with the libraries in the page cache, as a
# user's second start is; the first start after boot is the disk's figure, not ours.
shown_ms "$app" >/dev/null
shown_ms "$minimal" >/dev/null
times=() base=()
for _ in $(seq "$runs"); do
    times+=($(shown_ms "$app"))
    base+=($(shown_ms "$minimal"))
done
t=$(median "${times[@]}") b=$(median "${base[@]}")
echo "start to window shown, ms: Kivotec ${times[*]}; minimal window ${base[*]}"
echo "median: Kivotec ${t} ms, minimal window ${b} ms over $runs runs each: $(awk -v a="$t" -v b="$b" 'BEGIN { printf "%.2f", a / b }') x"
rss=$(idle_kb "$app") rssb=$(idle_kb "$minimal")
echo "resident memory at idle: Kivotec $((rss / 1024)) MB ($rss kB), minimal window $((rssb / 1024)) MB ($rssb kB): $(awk -v a="$rss" -v b="$rssb" 'BEGIN { printf "%.2f", a / b }') x"
INNER
chmod +x "$tmp/bench.sh"
xvfb-run -a -s "-screen 0 1024x768x24" "$tmp/bench.sh" "$app" "$minimal" "$runs" "$tmp"
