# SPDX-License-Identifier: GPL-3.0-or-later
# The slixmpp side of bench_serve: an echo bot, or a contact that asks and times the answers.
#   bench_serve_contact.py echo PORT      carol/echo sends every chat body back to its sender
#   bench_serve_contact.py ask PORT       bob/bench; prints {"event": "ready"} once online
# The asking contact reads lines "subscribe JID", "wait-online PREFIX" (until a resource of
# that prefix is available; prints {"event": "online", "from": ...}), "run JID COUNT RATE" (COUNT
# bodies "at+state?", one at a time, each after the answer to the one before, at most RATE a
# second, 0 for no limit; prints {"event": "done", "rtt_ms": [...], "lost": N}) and "quit".
import asyncio, json, ssl, sys, time, logging
import slixmpp

mode, port = sys.argv[1], int(sys.argv[2])
logging.basicConfig(level=logging.ERROR)
# An answer not back within this is counted lost, and the run goes on.
ANSWER_WAIT_S = 10


def tell(**fields):
    print(json.dumps(fields), flush=True)


class Client(slixmpp.ClientXMPP):
    def __init__(self, jid, password):
        super().__init__(jid, password)
        self.ssl_context.check_hostname = False
        self.ssl_context.verify_mode = ssl.CERT_NONE
        self.online = {}
        self.answer = None
        self.add_event_handler("session_start", self.start)
        self.add_event_handler("message", self.on_message)
        self.add_event_handler("presence_available", self.on_available)

    async def start(self, _):
        self.send_presence()
        await self.get_roster()
        tell(event="ready")

    def on_available(self, p):
        self.online[str(p["from"])] = True

    def on_message(self, m):
        if m["type"] not in ("chat", "normal"):
            return
        if mode == "echo":
            self.send_message(mto=m["from"], mbody=m["body"], mtype="chat")
        elif self.answer is not None and not self.answer.done():
            self.answer.set_result(m["body"])


async def run(client, to, count, rate):
    loop = asyncio.get_event_loop()
    rtts, lost = [], 0
    interval = 1.0 / rate if rate > 0 else 0.0
    next_send = time.monotonic()
    for _ in range(count):
        if interval:
            await asyncio.sleep(max(0.0, next_send - time.monotonic()))
            next_send += interval
        client.answer = loop.create_future()
        sent = time.monotonic()
        client.send_message(mto=to, mbody="at+state?", mtype="chat")
        try:
            await asyncio.wait_for(client.answer, ANSWER_WAIT_S)
            rtts.append(round((time.monotonic() - sent) * 1000.0, 3))
        except asyncio.TimeoutError:
            lost += 1
    tell(event="done", rtt_ms=rtts, lost=lost)


async def commands(client):
    loop = asyncio.get_event_loop()
    reader = asyncio.StreamReader()
    await loop.connect_read_pipe(lambda: asyncio.StreamReaderProtocol(reader), sys.stdin)
    while True:
        line = (await reader.readline()).decode()
        if not line:
            break
        words = line.split()
        if not words:
            continue
        if words[0] == "subscribe":
            client.send_presence(pto=words[1], ptype="subscribe")
        elif words[0] == "wait-online":
            while not any(j.startswith(words[1]) for j in client.online):
                await asyncio.sleep(0.05)
            tell(event="online", **{"from": next(j for j in client.online
                                                if j.startswith(words[1]))})
        elif words[0] == "run":
            await run(client, words[1], int(words[2]), float(words[3]))
        elif words[0] == "quit":
            break
    client.disconnect()
    await asyncio.sleep(0.2)


async def main():
    if mode == "echo":
        client = Client("carol@localhost/echo", "carol-secret")
        client.connect(("127.0.0.1", port))
        await asyncio.Event().wait()
    client = Client("bob@localhost/bench", "bob-secret")
    client.connect(("127.0.0.1", port))
    await commands(client)


asyncio.run(main())
