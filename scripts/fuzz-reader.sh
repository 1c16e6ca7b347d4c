#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds the XMPP reader's libFuzzer target with clang 14 (ASan, UBSan) and runs it for a fixed
# time; exits non-zero on a crash, a leak or a sanitizer report.
#
#   scripts/fuzz-reader.sh [seconds=60] [build folder=build-fuzz]
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-60}
out=${2:-$root/build-fuzz}
mkdir -p "$out/corpus"

CXX=${CXX:-clang++-14}
qt=$(pkg-config --cflags --libs Qt6Core Qt6Network)
sources=("$root"/xmpp/xmpp.cpp "$root"/xmpp/xmpp_login.cpp "$root"/xmpp/xmpp_reader.cpp
    "$root"/xmpp/xmpp_queries.cpp "$root"/xmpp/stanza_reader.cpp "$root"/xmpp/xml_chars.cpp
    "$root"/xmpp/xml_element.cpp "$root"/xmpp/scram.cpp
    "$root"/xmpp/caps.cpp "$root"/xmpp/xmpp_messages.cpp "$root"/xmpp/xmpp_roster.cpp
    "$root"/platform/xmpp_socket.cpp "$root"/tests/fuzz/fuzz_reader.cpp)

# shellcheck disable=SC2086
"$CXX" -std=c++20 -O1 -g -fPIC -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined \
    -I"$root" "${sources[@]}" $qt -o "$out/fuzz_reader"

# A few real streams to start from, so the fuzzer begins past the stream header.
header="<?xml version='1.0'?><stream:stream xmlns='jabber:client' xmlns:stream='http://etherx.jabber.org/streams' from='example.org' id='s' version='1.0'>"
seed()
{
    printf '%s' "$2" >"$out/corpus/$1"
}
seed features $'\x08\x00'"$header<stream:features><mechanisms xmlns='urn:ietf:params:xml:ns:xmpp-sasl'><mechanism>SCRAM-SHA-1</mechanism><mechanism>PLAIN</mechanism></mechanisms></stream:features><challenge xmlns='urn:ietf:params:xml:ns:xmpp-sasl'>cj1meWtvK2QybGJiRmdPTlJ2OXFreGRhd0wzcmZjTkhZSlkxWlZ2V1ZzN2oscz1RU1hDUitRNnNlazhiZjkyLGk9NDA5Ng==</challenge>"
seed legacy $'\x10\x01'"$header<stream:features/><iq type='result' id='auth_1'/><iq type='result' id='r' ><query xmlns='jabber:iq:roster'><item jid='a@b' subscription='both'><group>Bots</group></item></query></iq>"
seed stanzas $'\x03\x00'"$header<stream:features/><presence from='a@b/c'><show>away</show><status xml:lang='pl'>&amp;ł</status></presence><message from=\"a@b/c\" type='chat'><body>at+state?</body></message><iq type='get' id='1' from='a@b/c'><query xmlns='jabber:iq:version'/></iq><iq type='get' id='2'><ping xmlns='urn:xmpp:ping'/></iq>"
seed bind $'\x20\x01'"$header<stream:features><bind xmlns='urn:ietf:params:xml:ns:xmpp-bind'/><session xmlns='urn:ietf:params:xml:ns:xmpp-session'/></stream:features><iq type='result' id='bind_1'><bind xmlns='urn:ietf:params:xml:ns:xmpp-bind'><jid>jan@example.org/x</jid></bind></iq><stream:error><conflict xmlns='urn:ietf:params:xml:ns:xmpp-streams'/></stream:error></stream:stream>"

deep=$(printf '<x>%.0s' $(seq 1 40))$(printf '</x>%.0s' $(seq 1 40))
seed skipped $'\x05\x00'"$header<stream:features/><message from='a@b/c' type='chat'>$deep<![CDATA[<y>]]></message><message from='a@b/c' type='chat'><body>next</body></message>"

log="$out/fuzz.log"
set +e
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    "$out/fuzz_reader" -max_total_time="$seconds" -max_len=65536 -rss_limit_mb=2048 \
    -print_final_stats=1 "$out/corpus" >"$log" 2>&1
rc=$?
set -e
grep -E "^(#[0-9]+ +DONE|stat::number_of_executed_units|stat::average_exec_per_sec)" "$log" || true
if [ $rc -ne 0 ] || grep -qE "ERROR: (AddressSanitizer|LeakSanitizer|libFuzzer)|runtime error:" "$log"; then
    echo "fuzz-reader: failure, see $log" >&2
    tail -40 "$log" >&2
    exit 1
fi
echo "fuzz-reader: no crash in ${seconds} s"
