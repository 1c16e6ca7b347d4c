#!/usr/bin/env bash
# Installs what is missing, builds, and starts Kivotec in its working folder.
# The INI files live in the working folder: KIVOTEC_HOME, or ~/.local/share/kivotec.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

"$root/scripts/install-deps.sh"
"$root/scripts/build.sh" "$root/build"

home=${KIVOTEC_HOME:-${XDG_DATA_HOME:-$HOME/.local/share}/kivotec}
mkdir -p "$home"
cd "$home"
echo "start: working folder $home"

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
    echo "start: no display found; starting on a virtual one (xvfb-run)." >&2
    exec xvfb-run -a "$root/build/app/kivotec" "$@"
fi
exec "$root/build/app/kivotec" "$@"
