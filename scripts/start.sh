#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs what is missing, builds, and starts Kivotec in its working folder, with the simulated
# board beside it so that "Połączenie > Połącz > Port szeregowy" shows a live dashboard at once.
# The INI files live in the working folder: KIVOTEC_HOME, or ~/.local/share/kivotec.
# KIVOTEC_NO_BOARD_SIM=1 starts Kivotec alone.
# --avr puts the board firmware (firmware/) on a simulated ATmega328P in the simulated board's
# place, with the firmware's own dashboard, in a working folder of its own unless KIVOTEC_HOME
# names one (~/.local/share/kivotec-avr). Its pins are set through a named pipe there.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

avr=0
args=()
for arg in "$@"; do
    if [ "$arg" = --avr ]; then avr=1; else args+=("$arg"); fi
done

# What it takes to run and to build; the test set (servers, Xvfb, checkers) is scripts/test.sh's.
# The program, its keyring module, the headless server and the simulated board; not the tests.
if [ "$avr" = 1 ]; then
    "$root/scripts/install-deps.sh" run build firmware
    "$root/scripts/build.sh" "$root/build" kivotec kivotec-keyring kivotec-serve avr-bridge \
        kivotec_firmware
else
    "$root/scripts/install-deps.sh" run build
    "$root/scripts/build.sh" "$root/build" kivotec kivotec-keyring kivotec-serve board-sim
fi

if [ "$avr" = 1 ]; then
    home=${KIVOTEC_HOME:-${XDG_DATA_HOME:-$HOME/.local/share}/kivotec-avr}
else
    home=${KIVOTEC_HOME:-${XDG_DATA_HOME:-$HOME/.local/share}/kivotec}
fi
mkdir -p "$home"
home=$(cd "$home" && pwd)
cd "$home"
echo "start: working folder $home"
# The chart generator the chart buttons run (PHP with GD); a user's own script is kept.
mkdir -p "$home/charts"
[ -e "$home/charts/chart.php" ] || cp "$root/charts/chart.php" "$home/charts/chart.php"

# True once the board started in the background ($1, its PID) has made its link ($2), within 5 s.
board_started() {
    for _ in $(seq 50); do
        [ -L "$2" ] && break
        sleep 0.1
    done
    kill -0 "$1" 2>/dev/null && [ -L "$2" ]
}

bridge=$root/build/tools/avr-bridge/avr-bridge
firmware=$root/build/firmware/kivotec-firmware.elf
if [ "$avr" = 1 ]; then
    board=$home/avr-board
    control=$home/avr-board.control
    if [ ! -x "$bridge" ] || [ ! -e "$firmware" ]; then
        echo "start: the simulated AVR was not built (see the build's message on the AVR tools)." >&2
        exit 1
    fi
    "$root/scripts/make-demo-folder.sh" "$home" "$board" firmware
    [ -p "$control" ] || mkfifo "$control"
    # Its lines (the terminal, and each output pin as it changes) come out here; it ends with
    # this process, which becomes Kivotec below.
    "$bridge" --link "$board" --control "$control" --exit-with-parent "$firmware" &
    if board_started $! "$board"; then
        echo "start: the firmware on a simulated ATmega328P on $board"
        echo "start: set its pins with, for example: echo 'adc 0 2500' > $control (see avr-bridge --help)"
    else
        echo "start: the simulated AVR did not start; Kivotec starts without it." >&2
    fi
elif [ "${KIVOTEC_NO_BOARD_SIM:-0}" != 1 ]; then
    board=$home/demo-board
    # Our own layout for the simulated board; files already in the folder are kept as they are.
    "$root/scripts/make-demo-folder.sh" "$home" "$board"
    # The board ends with this process, which becomes Kivotec below.
    "$root/build/tools/board-sim/board-sim" --link "$board" --exit-with-parent >/dev/null &
    if board_started $! "$board"; then
        echo "start: simulated board on $board"
    else
        echo "start: the simulated board did not start; Kivotec starts without it." >&2
    fi
fi

# The folder is named to the program too, as it would choose the same one by itself.
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
    if command -v xvfb-run >/dev/null 2>&1; then
        echo "start: no display found; starting on a virtual one (xvfb-run)." >&2
        exec xvfb-run -a "$root/build/app/kivotec" --home "$home" "${args[@]}"
    fi
    echo "start: no display found (DISPLAY and WAYLAND_DISPLAY are empty); start it from a desktop session." >&2
    exit 1
fi
exec "$root/build/app/kivotec" --home "$home" "${args[@]}"
