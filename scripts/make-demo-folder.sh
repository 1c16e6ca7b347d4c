#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Puts the demo dashboard for the simulated board, and the chart generator, into a working folder.
# Usage: scripts/make-demo-folder.sh FOLDER PORT [demo|firmware]
# PORT is the terminal the board answers on; the dashboard's set is PORT + "/C000". "firmware"
# takes the dashboard of the reference firmware (firmware/Cards.ini, Panels.ini) instead of the
# simulated board's. Files that are already there are left alone, so a user's own layout is never
# overwritten.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
folder=$1
port=$2
layout=${3:-demo}
case "$layout" in
demo) from='@SET@' ;;
# The firmware's files are ready for an Uno on ttyACM0; that set is renamed.
firmware) from='ttyACM0/C000' ;;
*) echo "make-demo-folder: the layout is demo or firmware, not $layout" >&2; exit 2 ;;
esac
mkdir -p "$folder"

# The set name goes into section names; a port path with "]" in it could not be one.
case "$port" in
*']'* | *$'\n'* | *$'\r'*) echo "make-demo-folder: unusable port name: $port" >&2; exit 1 ;;
esac

for name in Cards.ini Panels.ini; do
    [ -e "$folder/$name" ] && continue
    # The set name goes in as it is: no pattern or escape characters of awk's apply to it.
    if [ "$layout" = demo ]; then source=$root/scripts/demo/$name.in; else source=$root/firmware/$name; fi
    SET="$port/C000" FROM="$from" awk '{
        out = ""; line = $0; n = length(ENVIRON["FROM"])
        while ((at = index(line, ENVIRON["FROM"])) > 0) {
            out = out substr(line, 1, at - 1) ENVIRON["SET"]; line = substr(line, at + n)
        }
        print out line
    }' "$source" > "$folder/$name.utf8"
    # Windows-1250, like the files the application writes; a path with characters it lacks
    # makes the file UTF-8 with a byte-order mark, as the application would write it then.
    if iconv -f UTF-8 -t CP1250 "$folder/$name.utf8" > "$folder/$name.tmp" 2>/dev/null; then
        rm "$folder/$name.utf8"
    else
        { printf '\xEF\xBB\xBF'; cat "$folder/$name.utf8"; } > "$folder/$name.tmp"
        rm "$folder/$name.utf8"
    fi
    mv "$folder/$name.tmp" "$folder/$name"
done
if [ ! -e "$folder/configport.ini" ]; then
    printf '[Serial]\r\nPort=%s\r\nBaudRate=9600\r\nStopBits=1\r\nDataBits=8\r\nParity=None\r\nFlowControl=None\r\n' \
        "$port" > "$folder/configport.ini"
fi
# The chart generator the chart buttons run; a user's own script is kept.
mkdir -p "$folder/charts"
[ -e "$folder/charts/chart.php" ] || cp "$root/charts/chart.php" "$folder/charts/chart.php"
