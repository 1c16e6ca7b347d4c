#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds the board firmware for an Arduino Uno or Nano (ATmega328P, 16 MHz) with its own CMake
# project and the AVR cross compiler, and prints the image's flash and RAM.
# Usage: scripts/build-firmware.sh [BUILD_DIR] [CMAKE_OPTION]...
#   for example: scripts/build-firmware.sh build-firmware -DKIVOTEC_UNUSED_GAUGES=0x30
# The image to flash is BUILD_DIR/kivotec-firmware.hex (default BUILD_DIR: build-firmware).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

"$root/scripts/install-deps.sh" build firmware

build=${1:-$root/build-firmware}
[ $# -gt 0 ] && shift
cmake -S "$root/firmware" -B "$build" -DCMAKE_TOOLCHAIN_FILE="$root/firmware/cmake/avr-gcc.cmake" \
    -DCMAKE_BUILD_TYPE=MinSizeRel "$@" >/dev/null
cmake --build "$build"
echo "build-firmware: $build/kivotec-firmware.hex"
