#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Pictures of the remote journey for the README, on a virtual X display: the roster window with
# the serving PC's resource listed, the client's dashboard of that remote board (fetched from the
# serving PC), and the serving PC watching its board meanwhile.
# Usage: scripts/screenshot-remote.sh [output-folder]   (default docs/: roster.png,
# remote-dashboard.png, server-mode.png)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
out=$(realpath -m "${1:-$root/docs}")
"$root/scripts/build.sh" "$root/build" >/dev/null

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
mkdir -p "$tmp/work" "$out"
cd "$tmp/work"
QT_QPA_PLATFORM=xcb xvfb-run -a -s "-screen 0 1440x960x24" "$root/build/tools/shot_remote" "$out/"
