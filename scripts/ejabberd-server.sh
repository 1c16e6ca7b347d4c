#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Starts and stops a throw-away ejabberd on 127.0.0.1 for the XMPP tests, as xmpp-server.sh does
# for Prosody: what must work against "a server" is tried against both.
#
#   ejabberd-server.sh start DIR [tls|notls|sha256]   prints "port=N" once the server answers
#   ejabberd-server.sh stop DIR                 stops the server started in DIR
#
# The server is also stopped when the process that ran "start" ends.
# DIR is a fresh folder the caller owns: configuration (ejabberd.yml), self-signed certificate
# (DIR/fingerprint holds its SHA-256 for trusted_cert), the Mnesia spool (DIR/spool), the log
# (DIR/ejabberd.log) and the PID live there. Accounts: alice/alice-secret, bob/bob-secret,
# carol/carol-secret on host "localhost", stored in plain form so that every SCRAM variant is
# offered (SCRAM-SHA-1, -256, -512 and their -PLUS forms) besides PLAIN. "tls" requires STARTTLS;
# "notls" offers no encryption at all. "sha256" is "tls" with the accounts kept as SCRAM-SHA-256
# keys only, so that no SCRAM-SHA-1 is offered.
#
# This is never the system's ejabberd service: the Erlang VM runs as the caller, without a node
# name (no epmd, no cookie, nothing shared with another instance), with the Debian package's
# modules only. Needs the Debian package ejabberd (scripts/install-deps.sh); its own service may
# stay stopped.
set -euo pipefail

PY=/usr/bin/python3
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=test-server-common.sh
. "$here/test-server-common.sh"

usage()
{
    echo "usage: $0 start DIR [tls|notls|sha256] | stop DIR" >&2
    exit 2
}

[ $# -ge 2 ] || usage
cmd=$1
dir=$(cd "$2" && pwd)

stop_server()
{
    # The VM takes SIGTERM as a clean stop; it needs a moment to close Mnesia.
    stop_server_in "$dir" 200
}

if [ "$cmd" = stop ]; then
    stop_server
    exit 0
fi
[ "$cmd" = start ] || usage
flavour=${3:-tls}
case "$flavour" in tls | notls | sha256) ;; *) usage ;; esac

libs=$(dirname "$(ls -d /usr/lib/*/ejabberd-[0-9]* 2>/dev/null | head -n 1)")
if [ "$libs" = . ] || ! command -v erl >/dev/null; then
    echo "ejabberd-server: ejabberd is not installed (Debian package ejabberd)" >&2
    exit 1
fi

port=$(free_port)
mkdir -p "$dir/spool"
"$PY" "$here/make-test-cert.py" "$dir"

passwords='auth_password_format: plain'
case "$flavour" in
tls) tls='    starttls_required: true' ;;
notls) tls='    starttls: false' ;;
sha256)
    # Only SCRAM-SHA-256 keys are kept: SCRAM-SHA-1 cannot be checked against them.
    tls='    starttls_required: true'
    passwords=$'auth_password_format: scram\nauth_scram_hash: sha256'
    ;;
esac

cat >"$dir/ejabberd.yml" <<EOF
hosts: [localhost]
loglevel: info
certfiles: ["$dir/localhost.pem"]
listen:
  - port: $port
    ip: "127.0.0.1"
    module: ejabberd_c2s
    max_stanza_size: 65536
$tls
auth_method: internal
$passwords
disable_sasl_mechanisms: [digest-md5, x-oauth2]
acl:
  local:
    user_regexp: ""
access_rules:
  local:
    allow: local
  c2s:
    allow: all
modules:
  mod_roster: {}
  mod_disco: {}
  mod_ping: {}
  mod_version: {}
  mod_time: {}
  mod_last: {}
EOF

# The accounts are made inside the VM once the application runs: ejabberdctl would need a named
# node and would run as the package's system user.
register='{ok, _} = application:ensure_all_started(ejabberd),
[ok = ejabberd_auth:try_register(U, <<"localhost">>, <<U/binary, "-secret">>)
 || U <- [<<"alice">>, <<"bob">>, <<"carol">>]]'

(
    cd "$dir"
    export EJABBERD_CONFIG_PATH="$dir/ejabberd.yml"
    export EJABBERD_LOG_PATH="$dir/ejabberd.log"
    export ERL_LIBS="$libs"
    export ERL_CRASH_DUMP="$dir/erl_crash.dump"
    export ERL_CRASH_DUMP_BYTES=0
    exec erl -noinput -noshell -mnesia dir "\"$dir/spool\"" -eval "$register"
) </dev/null >"$dir/ejabberd.out" 2>&1 &
server=$!
echo $server >"$dir/server.pid"

watch_owner "$server" "$PPID"

if ! "$PY" "$here/wait-xmpp-ready.py" "$port" "$server"; then
    echo "ejabberd-server: ejabberd did not come up; see $dir/ejabberd.log and $dir/ejabberd.out" >&2
    stop_server
    exit 1
fi
echo "port=$port"
