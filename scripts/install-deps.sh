#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs the Debian packages of the named sets (scripts/packages/SET.list: run, build, test,
# firmware), all of them when none is named; does nothing for those already there.
# Usage: scripts/install-deps.sh [--list] [SET...]   (--list: print the packages, install nothing)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
lists=$root/scripts/packages

list_only=0
if [ "${1:-}" = "--list" ]; then
    list_only=1
    shift
fi
sets=("$@")
[ ${#sets[@]} -gt 0 ] || sets=(run build test firmware)

PACKAGES=()
for set in "${sets[@]}"; do
    case "$set" in
    *[!a-z]* | '') echo "install-deps: no such set: $set" >&2; exit 2 ;;
    esac
    if [ ! -f "$lists/$set.list" ]; then
        echo "install-deps: no such set: $set (sets: $(cd "$lists" && ls *.list | sed 's/\.list$//' | tr '\n' ' '))" >&2
        exit 2
    fi
    # One package a line; a "#" starts a comment.
    while read -r p; do
        [ -n "$p" ] && PACKAGES+=("$p")
    done < <(sed -e 's/#.*//' -e 's/[[:space:]]//g' "$lists/$set.list")
done

if [ "$list_only" = 1 ]; then
    printf '%s\n' "${PACKAGES[@]}"
    exit 0
fi

missing=()
for p in "${PACKAGES[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
        missing+=("$p")
    fi
done

if [ ${#missing[@]} -eq 0 ]; then
    echo "install-deps: all packages present (${sets[*]})"
    exit 0
fi

echo "install-deps: missing (${sets[*]}): ${missing[*]}"
if [ "$(id -u)" -ne 0 ]; then
    if command -v sudo >/dev/null 2>&1; then
        SUDO=sudo
    else
        echo "install-deps: run this script as root (for example: su -c '$0 ${sets[*]}'), or install the packages above with apt-get." >&2
        exit 1
    fi
else
    SUDO=
fi

export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
