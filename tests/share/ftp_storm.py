#!/usr/bin/python3
"""Opens COUNT connections to an FTP server at once, sends each a line of random bytes, and prints how many
were greeted with 220 and how many with 421 (and how many got neither)."""
import os
import random
import resource
import selectors
import socket
import sys
import time


def main():
    host, port, count = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
    soft, hard = resource.getrlimit(resource.RLIMIT_NOFILE)
    resource.setrlimit(resource.RLIMIT_NOFILE, (min(hard, max(soft, count + 64)), hard))
    rng = random.Random(12)
    socks = []
    for _ in range(count):
        s = socket.socket()
        s.setblocking(False)
        s.connect_ex((host, port))
        socks.append(s)
    sel = selectors.DefaultSelector()
    for s in socks:
        sel.register(s, selectors.EVENT_READ | selectors.EVENT_WRITE)
    sent = set()
    greeting = {s: b"" for s in socks}
    done = set()
    deadline = time.time() + 60
    while len(done) < count and time.time() < deadline:
        for key, events in sel.select(timeout=1):
            s = key.fileobj
            if events & selectors.EVENT_WRITE and s not in sent:
                sent.add(s)
                line = bytes(rng.randrange(256) for _ in range(rng.randrange(1, 200))).replace(b"\n", b" ")
                try:
                    s.send(line + b"\r\n")
                except OSError:
                    pass
                sel.modify(s, selectors.EVENT_READ)
            if events & selectors.EVENT_READ:
                try:
                    data = s.recv(4096)
                except OSError:
                    data = b""
                greeting[s] += data
                if b"\n" in greeting[s] or not data:
                    done.add(s)
                    sel.unregister(s)
    counts = {"220": 0, "421": 0, "other": 0}
    for s in socks:
        first = greeting[s][:3].decode("latin-1")
        counts[first if first in counts else "other"] += 1
    for s in socks:
        s.close()
    print("220=%d 421=%d other=%d" % (counts["220"], counts["421"], counts["other"]), flush=True)


main()
