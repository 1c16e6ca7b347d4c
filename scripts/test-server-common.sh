# SPDX-License-Identifier: GPL-3.0-or-later
# Sourced by xmpp-server.sh and ejabberd-server.sh: the parts of starting and stopping a
# throw-away XMPP server of the tests' own that do not depend on which server it is.

# A port on 127.0.0.1 that nothing listens on right now.
free_port()
{
    /usr/bin/python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'
}

# Stops the server whose PID DIR/server.pid holds: SIGTERM, up to TRIES x 50 ms for it to go,
# then SIGKILL.
stop_server_in()
{
    local pidfile="$1/server.pid" tries=$2
    [ -f "$pidfile" ] || return 0
    local pid
    pid=$(cat "$pidfile")
    if kill -0 "$pid" 2>/dev/null; then
        kill "$pid" 2>/dev/null || true
        for _ in $(seq 1 "$tries"); do
            kill -0 "$pid" 2>/dev/null || break
            sleep 0.05
        done
        kill -9 "$pid" 2>/dev/null || true
    fi
    rm -f "$pidfile"
}

# A test that crashes never calls stop: the server goes when the process OWNER goes.
watch_owner()
{
    local server=$1 owner=$2
    (
        while kill -0 "$owner" 2>/dev/null && kill -0 "$server" 2>/dev/null; do
            sleep 1
        done
        kill "$server" 2>/dev/null || true
    ) </dev/null >/dev/null 2>&1 &
}
