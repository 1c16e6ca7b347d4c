#!/usr/bin/env bash
# Start-up figures on a virtual X display: time from the command line to the main window shown
# (median of 10 runs) and resident memory once the window sits idle.
# Usage: scripts/bench-startup.sh [runs]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
runs=${1:-10}
app=$root/build/app/kivotec
"$root/scripts/build.sh" "$root/build" >/dev/null

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
cat > "$tmp/bench.sh" <<'INNER'
#!/usr/bin/env bash
set -euo pipefail
app=$1 runs=$2 tmp=$3
cd "$tmp"
export KIVOTEC_NO_KEYRING=1 QT_QPA_PLATFORM=xcb
# One warm-up so the figures are of a start with the libraries in the page cache, as a user's
# second start is; the first start after boot is the disk's figure, not ours.
KIVOTEC_REPORT_STARTUP=2 "$app" >/dev/null 2>&1
times=()
for _ in $(seq "$runs"); do
    t0=$(date +%s%3N)
    line=$(KIVOTEC_REPORT_STARTUP=2 "$app" 2>/dev/null | grep 'kivotec: shown')
    shown=$(sed -n 's/.*epoch_ms=\([0-9]*\).*/\1/p' <<<"$line")
    times+=($((shown - t0)))
done
sorted=($(printf '%s\n' "${times[@]}" | sort -n))
n=${#sorted[@]}
if (( n % 2 )); then median=${sorted[n/2]}; else median=$(( (sorted[n/2-1] + sorted[n/2]) / 2 )); fi
echo "start to window shown, ms: ${times[*]}"
echo "median: ${median} ms over $n runs"

KIVOTEC_REPORT_STARTUP=1 "$app" >"$tmp/idle.log" 2>&1 &
pid=$!
for _ in $(seq 100); do grep -q 'kivotec: shown' "$tmp/idle.log" && break; sleep 0.1; done
sleep 2
rss=$(awk '/VmRSS/ {print $2}' /proc/$pid/status)
kill $pid; wait $pid 2>/dev/null || true
echo "resident memory at idle: $((rss / 1024)) MB ($rss kB)"
INNER
chmod +x "$tmp/bench.sh"
xvfb-run -a -s "-screen 0 1024x768x24" "$tmp/bench.sh" "$app" "$runs" "$tmp"
