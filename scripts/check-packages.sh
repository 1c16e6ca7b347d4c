#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds the two Debian packages and checks them as a user's machine would take them, without
# installing anything: lintian, the desktop entry, the AppStream metadata, the systemd units,
# the manual pages; each package unpacked with dpkg-deb -x into a temporary folder, where the
# window prints its version and opens offscreen with the unpacked demo layout and
# kivotec-serve --check runs; the packages hold what cmake --install puts in place.
# Usage: scripts/check-packages.sh [build-dir]   (default build-package/)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build-package}

mkdir -p "$build"
"$root/scripts/package.sh" "$build" >"$build/package.log" 2>&1 || { cat "$build/package.log"; exit 1; }
window=$(ls "$build"/kivotec_*.deb)
serve=$(ls "$build"/kivotec-serve_*.deb)
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
failures=0
fail() {
    echo "check-packages: FAIL: $*" >&2
    failures=$((failures + 1))
}
pass() { echo "check-packages: ok: $*"; }

# lintian: no error, and no warning or note beyond those listed with their reason.
allowed=$(sed -e 's/#.*//' -e '/^[[:space:]]*$/d' "$root/packaging/lintian-left.txt" | awk '{print $1}')
lintian --display-info --pedantic "$window" "$serve" >"$tmp/lintian.txt" 2>&1 || true
cat "$tmp/lintian.txt"
while read -r level rest; do
    case "$level" in
    E:) fail "lintian error: $rest" ;;
    W: | I: | P:)
        tag=$(awk '{print $2}' <<<"$rest")
        grep -qxF "$tag" <<<"$allowed" || fail "lintian tag not in packaging/lintian-left.txt: $level $rest" ;;
    esac
done <"$tmp/lintian.txt"
pass "lintian"

dpkg-deb -x "$window" "$tmp/root"
dpkg-deb -x "$serve" "$tmp/root-serve"

# What each package must hold.
multiarch=$(dpkg-architecture -qDEB_HOST_MULTIARCH)
window_files="usr/bin/kivotec usr/lib/$multiarch/kivotec/kivotec-keyring.so
usr/share/kivotec/demo/Cards.ini usr/share/kivotec/demo/Panels.ini
usr/share/kivotec/demo/configport.ini usr/share/kivotec/demo/charts/chart.php
usr/share/applications/kivotec.desktop usr/share/icons/hicolor/scalable/apps/kivotec.svg
usr/share/icons/hicolor/16x16/apps/kivotec.png usr/share/icons/hicolor/32x32/apps/kivotec.png
usr/share/icons/hicolor/48x48/apps/kivotec.png usr/share/icons/hicolor/64x64/apps/kivotec.png
usr/share/icons/hicolor/128x128/apps/kivotec.png usr/share/icons/hicolor/256x256/apps/kivotec.png
usr/share/metainfo/org.kivotec.kivotec.metainfo.xml usr/share/man/man1/kivotec.1.gz
usr/share/doc/kivotec/copyright usr/share/doc/kivotec/changelog.gz"
serve_files="usr/bin/kivotec-serve usr/lib/systemd/user/kivotec-serve.service
usr/lib/systemd/system/kivotec-serve.service usr/share/man/man1/kivotec-serve.1.gz
usr/share/doc/kivotec-serve/copyright usr/share/doc/kivotec-serve/changelog.gz"
for f in $window_files; do [ -f "$tmp/root/$f" ] || fail "kivotec lacks $f"; done
for f in $serve_files; do [ -f "$tmp/root-serve/$f" ] || fail "kivotec-serve lacks $f"; done
for size in 16 32 48 64 128 256; do
    got=$(identify -format '%wx%h' "$tmp/root/usr/share/icons/hicolor/${size}x${size}/apps/kivotec.png" 2>/dev/null || echo none)
    [ "$got" = "${size}x${size}" ] || fail "the ${size}x${size} icon is $got"
done
pass "contents"

# No desktop library for the server: it runs on a machine without a display.
depends=$(dpkg-deb -f "$serve" Depends)
for lib in libqt6gui6 libqt6widgets6 libqt6dbus6 libqt6keychain1 libfontconfig1 libxcb1 libx11-6; do
    grep -qw "$lib" <<<"$depends" && fail "kivotec-serve depends on $lib: $depends"
done
pass "kivotec-serve depends on $depends"

# cmake --install gives the same tree as the two packages together.
DESTDIR=$tmp/installed cmake --install "$build" >/dev/null
(cd "$tmp/installed" && find . -type f | sort) >"$tmp/installed.txt"
(cd "$tmp/root" && find . -type f; cd "$tmp/root-serve" && find . -type f) | sort >"$tmp/packaged.txt"
diff -u "$tmp/installed.txt" "$tmp/packaged.txt" || fail "cmake --install and the packages differ"
pass "cmake --install gives the packages' tree"

desktop-file-validate "$tmp/root/usr/share/applications/kivotec.desktop" || fail "desktop-file-validate"
appstreamcli validate --no-net --pedantic "$tmp/root/usr/share/metainfo/org.kivotec.kivotec.metainfo.xml" \
    >"$tmp/appstream.txt" 2>&1 || fail "appstreamcli validate: $(cat "$tmp/appstream.txt")"
grep -E '^[EWIP]: ' "$tmp/appstream.txt" && fail "appstreamcli validate is not clean"
pass "desktop entry and AppStream metadata"

# The units as systemd reads them, pointed at the unpacked program.
mkdir -m 700 "$tmp/run"
for kind in system user; do
    sed "s|/usr/bin/kivotec-serve|$tmp/root-serve/usr/bin/kivotec-serve|" \
        "$tmp/root-serve/usr/lib/systemd/$kind/kivotec-serve.service" >"$tmp/kivotec-serve-$kind.service"
    flag=--system
    [ "$kind" = user ] && flag=--user
    XDG_RUNTIME_DIR=$tmp/run systemd-analyze $flag verify --man=no "$tmp/kivotec-serve-$kind.service" \
        || fail "systemd-analyze verify of the $kind unit"
done
pass "systemd units"

for page in "$tmp/root/usr/share/man/man1/kivotec.1.gz" "$tmp/root-serve/usr/share/man/man1/kivotec-serve.1.gz"; do
    warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null)
    [ -z "$warnings" ] || fail "man $(basename "$page"): $warnings"
done
pass "manual pages"

# The unpacked programs print the packages' version.
for pair in "kivotec:$window:root" "kivotec-serve:$serve:root-serve"; do
    IFS=: read -r program deb tree <<<"$pair"
    expected="$program $(dpkg-deb -f "$deb" Version)"
    got=$(env -u DISPLAY "$tmp/$tree/usr/bin/$program" --version | head -1)
    [ "$got" = "$expected" ] || fail "$program --version says '$got', not '$expected'"
done
pass "versions"

# The unpacked window, offscreen, in a working folder holding the unpacked demo layout: it shows,
# finds the keyring module in its own tree, and writes nothing just by starting.
home=$tmp/home
mkdir -p "$home"
cp -r "$tmp/root/usr/share/kivotec/demo/." "$home/"
printf '[XMPP]\r\nusername=demo\r\nserver=example.org\r\nsave_password=1\r\n' >"$home/Konfiguracja.ini"
(cd "$home" && find . -type f -exec md5sum {} + | sort) >"$tmp/home-before.txt"
env -u DISPLAY -u KIVOTEC_KEYRING_MODULE -u KIVOTEC_NO_KEYRING QT_QPA_PLATFORM=offscreen \
    KIVOTEC_REPORT_STARTUP=2 DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent/kivotec-bus \
    timeout 60 "$tmp/root/usr/bin/kivotec" --home "$home" >"$tmp/window.txt" 2>&1 || fail "the window: $(cat "$tmp/window.txt")"
grep -q 'kivotec: shown' "$tmp/window.txt" || fail "the window did not show: $(cat "$tmp/window.txt")"
grep -q 'keyring module could not be loaded' "$tmp/window.txt" && fail "the window: $(cat "$tmp/window.txt")"
(cd "$home" && find . -type f -exec md5sum {} + | sort) >"$tmp/home-after.txt"
diff -u "$tmp/home-before.txt" "$tmp/home-after.txt" || fail "the window wrote in its folder just by starting"
pass "the unpacked window comes up offscreen with the demo layout"

# kivotec-serve --check in the same folder: the demo has no account, so it says so (status 2).
set +e
env -u DISPLAY "$tmp/root-serve/usr/bin/kivotec-serve" --check --home "$home" >"$tmp/check.txt" 2>&1
status=$?
set -e
cat "$tmp/check.txt"
[ "$status" = 2 ] || fail "kivotec-serve --check ended with $status, not 2"
grep -qx 'Konfiguracja.ini \[XMPP\] password: .*' "$tmp/check.txt" || fail "kivotec-serve --check did not name the missing password"
pass "kivotec-serve --check"

for deb in "$window" "$serve"; do
    echo "check-packages: $(basename "$deb"): $(stat -c %s "$deb") bytes, installed size $(dpkg-deb -f "$deb" Installed-Size) KiB"
done
if [ "$failures" -ne 0 ]; then
    echo "check-packages: $failures failed" >&2
    exit 1
fi
echo "check-packages: all checks passed"
