#!/usr/bin/env bash
# Installs what is missing, builds, and starts Kivotec in its working folder, with the simulated
# board beside it so that "Połączenie > Połącz > Port szeregowy" shows a live dashboard at once.
# The INI files live in the working folder: KIVOTEC_HOME, or ~/.local/share/kivotec.
# KIVOTEC_NO_BOARD_SIM=1 starts Kivotec alone.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

# What it takes to run and to build; the test set (servers, Xvfb, checkers) is scripts/test.sh's.
"$root/scripts/install-deps.sh" run build
# The program, its keyring module, the headless server and the simulated board; not the tests.
"$root/scripts/build.sh" "$root/build" kivotec kivotec-keyring kivotec-serve board-sim

home=${KIVOTEC_HOME:-${XDG_DATA_HOME:-$HOME/.local/share}/kivotec}
mkdir -p "$home"
home=$(cd "$home" && pwd)
cd "$home"
echo "start: working folder $home"
# The chart generator the chart buttons run (PHP with GD); a user's own script is kept.
mkdir -p "$home/charts"
[ -e "$home/charts/chart.php" ] || cp "$root/charts/chart.php" "$home/charts/chart.php"

if [ "${KIVOTEC_NO_BOARD_SIM:-0}" != 1 ]; then
    board=$home/demo-board
    # Our own layout for the simulated board; files already in the folder are kept as they are.
    "$root/scripts/make-demo-folder.sh" "$home" "$board"
    # The board ends with this process, which becomes Kivotec below.
    "$root/build/tools/board-sim/board-sim" --link "$board" --exit-with-parent >/dev/null &
    sim=$!
    for _ in $(seq 50); do
        [ -L "$board" ] && break
        sleep 0.1
    done
    if kill -0 "$sim" 2>/dev/null && [ -L "$board" ]; then
        echo "start: simulated board on $board"
    else
        echo "start: the simulated board did not start; Kivotec starts without it." >&2
    fi
fi

# The folder is named to the program too, as it would choose the same one by itself.
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
    if command -v xvfb-run >/dev/null 2>&1; then
        echo "start: no display found; starting on a virtual one (xvfb-run)." >&2
        exec xvfb-run -a "$root/build/app/kivotec" --home "$home" "$@"
    fi
    echo "start: no display found (DISPLAY and WAYLAND_DISPLAY are empty); start it from a desktop session." >&2
    exit 1
fi
exec "$root/build/app/kivotec" --home "$home" "$@"
