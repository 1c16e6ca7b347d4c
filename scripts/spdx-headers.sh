#!/usr/bin/env bash
# Gives every C++, C, CMake, shell, Python and PHP source of the repository the one-line licence
# header "SPDX-License-Identifier: GPL-3.0-or-later" in its own comment form: the first line, or
# the line after a "#!" or "<?php" line. A file that already has an SPDX line near its top is
# left as it is, so the script can run again over files added later.
# Usage: scripts/spdx-headers.sh [--check]   (--check: list the files without it, change nothing,
# exit 1 when there are any)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
check=0
[ "${1:-}" = --check ] && check=1

licence='SPDX-License-Identifier: GPL-3.0-or-later'
missing=0
while IFS= read -r -d '' file; do
    case "$file" in
    *.cpp | *.h | *.c) comment='//' ;;
    *.php) comment='//' ;;
    CMakeLists.txt | */CMakeLists.txt | *.cmake | *.sh | *.py | .ci/run) comment='#' ;;
    *) continue ;;
    esac
    [ -f "$file" ] || continue
    head -n 5 "$file" | grep -q 'SPDX-License-Identifier:' && continue
    missing=$((missing + 1))
    if [ "$check" = 1 ]; then
        echo "$file"
        continue
    fi
    # After a first line that has to stay first; the file's mode is kept.
    awk -v line="$comment $licence" '
        NR == 1 && (/^#!/ || /^<\?php/) { print; print line; next }
        NR == 1 { print line }
        { print }
        END { if (NR == 0) print line }' "$file" >"$file.spdx"
    cat "$file.spdx" >"$file"
    rm "$file.spdx"
done < <(git ls-files -z)

if [ "$check" = 1 ]; then
    [ "$missing" -eq 0 ] || { echo "spdx-headers: $missing files without the licence line" >&2; exit 1; }
    exit 0
fi
echo "spdx-headers: $missing files given the licence line"
