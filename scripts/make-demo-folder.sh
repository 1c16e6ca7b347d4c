#!/usr/bin/env bash
# Puts the demo dashboard for the simulated board into a working folder.
# Usage: scripts/make-demo-folder.sh FOLDER PORT
# PORT is the terminal the board answers on; the dashboard's set is PORT + "/C000". Files that
# are already there are left alone, so a user's own layout is never overwritten.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
folder=$1
port=$2
mkdir -p "$folder"

# The set name goes into section names; a port path with "]" in it could not be one.
case "$port" in
*']'* | *$'\n'* | *$'\r'*) echo "make-demo-folder: unusable port name: $port" >&2; exit 1 ;;
esac

for name in Cards.ini Panels.ini; do
    [ -e "$folder/$name" ] && continue
    # The files are Windows-1250, like those the application writes.
    awk -v set="$port/C000" '{ gsub(/@SET@/, set); print }' "$root/scripts/demo/$name.in" \
        | iconv -f UTF-8 -t CP1250 > "$folder/$name.tmp"
    mv "$folder/$name.tmp" "$folder/$name"
done
if [ ! -e "$folder/configport.ini" ]; then
    printf '[Serial]\r\nPort=%s\r\nBaudRate=9600\r\nStopBits=1\r\nDataBits=8\r\nParity=None\r\nFlowControl=None\r\n' \
        "$port" > "$folder/configport.ini"
fi
