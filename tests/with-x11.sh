#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Runs a test program on a real X server: the one KIVOTEC_TEST_DISPLAY names (":76"), else a
# virtual one of its own on a free display number. Usage: with-x11.sh PROGRAM [ARGS...]
set -euo pipefail
export QT_QPA_PLATFORM=xcb
if [ -n "${KIVOTEC_TEST_DISPLAY:-}" ]; then
    export DISPLAY=$KIVOTEC_TEST_DISPLAY
    exec "$@"
fi
exec xvfb-run -a -s "-screen 0 1024x768x24" "$@"
