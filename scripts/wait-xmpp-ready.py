#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
# Waits until a test XMPP server on 127.0.0.1:PORT sends a client connection its whole list of
# stream features; exit 0 then, 1 after 60 s (or at once when the process PID has ended).
#
#   wait-xmpp-ready.py PORT [PID]
import os
import socket
import sys
import time

port = int(sys.argv[1])
pid = int(sys.argv[2]) if len(sys.argv) > 2 else 0
deadline = time.time() + 60
while time.time() < deadline:
    if pid:
        try:
            os.kill(pid, 0)
        except ProcessLookupError:
            sys.exit(1)
    try:
        s = socket.create_connection(("127.0.0.1", port), timeout=2)
        s.sendall(b"<?xml version='1.0'?><stream:stream xmlns='jabber:client' to='localhost' "
                  b"xmlns:stream='http://etherx.jabber.org/streams' version='1.0'>")
        data = b""
        while b"</stream:features>" not in data:
            chunk = s.recv(4096)
            if not chunk:
                break
            data += chunk
        s.close()
        if b"</stream:features>" in data:
            sys.exit(0)
    except OSError:
        pass
    time.sleep(0.1)
sys.exit(1)
