#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Starts and stops a throw-away Prosody on 127.0.0.1 for the XMPP tests.
#
#   xmpp-server.sh start DIR [tls|notls|legacy] [PORT]
#       prints "port=N" once the server answers, then what to type into Kivotec's login dialog
#   xmpp-server.sh stop DIR                        stops the server started in DIR
#   xmpp-server.sh register DIR USER...            adds accounts USER/USER-secret to the server
#                                                  in DIR, running or not, for the tests and
#                                                  benchmarks that need more than three
#
# Without PORT a free port is chosen. The server is also stopped when the process that ran
# "start" ends (for a person: the shell it was typed in).
# DIR is a folder the caller owns: configuration, self-signed certificate, accounts, log and the
# PID live there. Started again in the same DIR, the server keeps its certificate (and its
# accounts' rosters); remove DIR/localhost.crt for a new certificate. KIVOTEC_STANZA_LIMIT=BYTES
# sets the largest stanza a client may send (the tests' default lets 2 MiB through; Prosody's own
# is 256 KiB). Accounts: alice/alice-secret, bob/bob-secret, carol/carol-secret on host
# "localhost". "tls" offers STARTTLS and SASL; "notls" offers no encryption at all; "legacy"
# offers STARTTLS and only jabber:iq:auth after it. scripts/ejabberd-server.sh starts an ejabberd the
# same way.
set -euo pipefail

PY=/usr/bin/python3
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=test-server-common.sh
. "$here/test-server-common.sh"

usage()
{
    echo "usage: $0 start DIR [tls|notls|legacy] [PORT] | stop DIR | register DIR USER..." >&2
    exit 2
}

[ $# -ge 2 ] || usage
cmd=$1
dir=$(cd "$2" && pwd)

stop_server()
{
    stop_server_in "$dir" 100
}

if [ "$cmd" = stop ]; then
    stop_server
    exit 0
fi
if [ "$cmd" = register ]; then
    [ -f "$dir/prosody.cfg.lua" ] || { echo "xmpp-server: no server was started in $dir" >&2; exit 1; }
    shift 2
    for user in "$@"; do
        # A name prosodyctl would take apart (or a path) is no account of ours.
        [[ "$user" =~ ^[a-z0-9_-]+$ ]] || { echo "xmpp-server: bad user name: $user" >&2; exit 2; }
        prosodyctl --config "$dir/prosody.cfg.lua" register "$user" localhost "$user-secret" \
            >/dev/null 2>&1 || { echo "xmpp-server: could not register $user" >&2; exit 1; }
    done
    exit 0
fi
[ "$cmd" = start ] || usage
flavour=${3:-tls}
case "$flavour" in tls | notls | legacy) ;; *) usage ;; esac

port=${4:-}
if [ -z "$port" ]; then
    port=$(free_port)
elif ! [[ "$port" =~ ^[0-9]+$ ]] || [ "$port" -lt 1 ] || [ "$port" -gt 65535 ]; then
    echo "xmpp-server: PORT must be a number from 1 to 65535" >&2
    exit 2
fi
mkdir -p "$dir/data"

"$PY" "$here/make-test-cert.py" "$dir"

case "$flavour" in
tls)
    modules='"roster"; "saslauth"; "tls"; "disco"; "ping"; "version"; "time"; "uptime"; "lastactivity";'
    encryption='c2s_require_encryption = true'
    ;;
notls)
    modules='"roster"; "saslauth"; "disco"; "ping";'
    encryption='c2s_require_encryption = false'
    ;;
legacy)
    modules='"roster"; "legacyauth"; "tls"; "disco"; "ping";'
    encryption='c2s_require_encryption = true'
    ;;
esac

cat >"$dir/prosody.cfg.lua" <<EOF
run_as_root = true
daemonize = false
data_path = "$dir/data"
log = { debug = "$dir/prosody.log" }
interfaces = { "127.0.0.1" }
c2s_ports = { $port }
c2s_direct_tls_ports = {}
s2s_ports = {}
http_ports = {}
https_ports = {}
modules_enabled = { $modules }
modules_disabled = { "s2s"; "offline" }
$encryption
authentication = "internal_hashed"
-- Peers in the tests send stanzas beyond our client's own limits; the server lets them through.
c2s_stanza_size_limit = ${KIVOTEC_STANZA_LIMIT:-2 * 1024 * 1024}
storage = "internal"
certificates = "$dir"
ssl = { certificate = "$dir/localhost.crt"; key = "$dir/localhost.key" }
VirtualHost "localhost"
EOF

for user in alice bob carol; do
    prosodyctl --config "$dir/prosody.cfg.lua" register "$user" localhost "$user-secret" >/dev/null 2>&1
done

prosody --config "$dir/prosody.cfg.lua" -F </dev/null >"$dir/prosody.out" 2>&1 &
server=$!
echo $server >"$dir/server.pid"

watch_owner "$server" "$PPID"

if ! "$PY" "$here/wait-xmpp-ready.py" "$port" "$server"; then
    echo "xmpp-server: Prosody did not come up; see $dir/prosody.log" >&2
    stop_server
    exit 1
fi
echo "port=$port"
# The first line is for scripts; the rest is what a person types into the login dialog.
cat <<EOF
Prosody is running on 127.0.0.1, port $port ($flavour). In Kivotec, Ustawienia > XMPP:
  Serwer XMPP:        localhost:$port
  Nazwa użytkownika:  alice     Hasło: alice-secret    (the PC with the board)
  Nazwa użytkownika:  bob       Hasło: bob-secret      (the client PC)
  (also carol / carol-secret)
The certificate is self-signed; Kivotec asks once whether to trust it. Its SHA-256 fingerprint:
  $(cat "$dir/fingerprint")
Stop it with: $0 stop $dir
EOF
