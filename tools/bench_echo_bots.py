# SPDX-License-Identifier: GPL-3.0-or-later
# The baseline of bench_many_boards: many slixmpp echo bots in one process, each sending every
# chat body back to its sender.
#   bench_echo_bots.py PORT PREFIX COUNT
# Logs in PREFIX001 ... as PREFIXnnn@localhost/echo (password PREFIXnnn-secret), at most 20
# logins at a time, and prints {"event": "ready"} once all are online; ends with its standard
# input.
import asyncio, json, ssl, sys, logging
import slixmpp

port, prefix, count = int(sys.argv[1]), sys.argv[2], int(sys.argv[3])
logging.basicConfig(level=logging.ERROR)


class Echo(slixmpp.ClientXMPP):
    def __init__(self, user):
        super().__init__(user + "@localhost/echo", user + "-secret")
        self.ssl_context.check_hostname = False
        self.ssl_context.verify_mode = ssl.CERT_NONE
        self.online = asyncio.get_event_loop().create_future()
        self.add_event_handler("session_start", self.start)
        self.add_event_handler("message", self.on_message)

    async def start(self, _):
        self.send_presence()
        await self.get_roster()
        self.online.set_result(True)

    def on_message(self, m):
        if m["type"] == "chat":
            self.send_message(mto=m["from"], mbody=m["body"], mtype="chat")


async def main():
    loop = asyncio.get_event_loop()
    bots = []
    gate = asyncio.Semaphore(20)

    async def log_in(user):
        async with gate:
            bot = Echo(user)
            bots.append(bot)
            bot.connect(("127.0.0.1", port))
            await bot.online

    await asyncio.gather(*(log_in("%s%03d" % (prefix, i)) for i in range(1, count + 1)))
    print(json.dumps({"event": "ready"}), flush=True)
    reader = asyncio.StreamReader()
    await loop.connect_read_pipe(lambda: asyncio.StreamReaderProtocol(reader), sys.stdin)
    while await reader.readline():
        pass
    for bot in bots:
        bot.disconnect()
    await asyncio.sleep(0.5)


asyncio.run(main())
