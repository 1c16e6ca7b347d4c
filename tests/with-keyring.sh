#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Runs a test program on a private session bus with an unlocked gnome-keyring, so the saved
# password takes the keyring path. Usage: with-keyring.sh PROGRAM [ARGS...]
set -euo pipefail
if [ -z "${KIVOTEC_IN_KEYRING_SESSION:-}" ]; then
    export KIVOTEC_IN_KEYRING_SESSION=1
    exec dbus-run-session -- "$0" "$@"
fi
keyring_home=$(mktemp -d)
trap 'kill "${daemon_pid:-}" 2>/dev/null; rm -rf "$keyring_home"' EXIT
export XDG_DATA_HOME=$keyring_home XDG_RUNTIME_DIR=$keyring_home
# The daemon takes the new login keyring's password on stdin and stays in the foreground.
echo -n kivotec-test | gnome-keyring-daemon --foreground --unlock --components=secrets \
    >/dev/null 2>&1 &
daemon_pid=$!
for _ in $(seq 50); do
    dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
        org.freedesktop.DBus.ListNames 2>/dev/null | grep -q org.freedesktop.secrets && break
    sleep 0.1
done
unset KIVOTEC_NO_KEYRING
"$@"
