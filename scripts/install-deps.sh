#!/usr/bin/env bash
# Installs the Debian packages Kivotec needs to build, run and test; does nothing for those already there.
set -euo pipefail

PACKAGES=(
    cmake g++ make
    qt6-base-dev qt6-serialport-dev qtkeychain-qt6-dev qt6-translations-l10n
    xvfb xauth fonts-liberation2 imagemagick
    dbus gnome-keyring
    prosody lua-unbound ejabberd php-cli php-gd fonts-dejavu-core
    python3-slixmpp python3-cryptography
    clang-14 libclang-rt-14-dev pkg-config
    libexpat1-dev libfontconfig-dev libxcb1-dev libxcb-shape0-dev
)

missing=()
for p in "${PACKAGES[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
        missing+=("$p")
    fi
done

if [ ${#missing[@]} -eq 0 ]; then
    echo "install-deps: all packages present"
    exit 0
fi

echo "install-deps: missing: ${missing[*]}"
if [ "$(id -u)" -ne 0 ]; then
    if command -v sudo >/dev/null 2>&1; then
        SUDO=sudo
    else
        echo "install-deps: run this script as root (for example: su -c '$0'), or install the packages above with apt-get." >&2
        exit 1
    fi
else
    SUDO=
fi

export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
