"""A member's file server that breaks off transfers, for the download retry tests.

Serves one file under the name NAME;SIZE in "Monton". The first CUTS transfers send only half of what was
asked and close the data connection, answering 426 (mode cut) or 226 anyway (mode short); later ones send
everything. Mode early answers the 426 while most of that half is still to come. Mode slow sends at about
50 MB/s, so a download can be interrupted half-way. Mode refuse takes the REST and then answers every RETR
"500 Cannot RETR." without a data connection. Mode double sends the file twice over. Mode own-address opens
its data connection from the address the PORT names, as a connection from this machine to one of its own
non-loopback addresses leaves. PASV is served too, as an FTP proxy in front of a member's server would;
USER lines are logged as "USER name", PORT lines as "PORT host". Prints its port; writes one line per RETR to
LOG: "RETR offset".
usage: flaky_ftp.py FILE NAME CUTS MODE LOG
"""
import socket
import socketserver
import sys
import threading
import time

path, name, cuts, mode, log = sys.argv[1], sys.argv[2].encode(), int(sys.argv[3]), sys.argv[4], sys.argv[5]
data = open(path, "rb").read()
remote = name + b";" + str(len(data)).encode()
lock = threading.Lock()
state = {"cuts": cuts}


class Handler(socketserver.StreamRequestHandler):
    def reply(self, line):
        self.wfile.write(line.encode() + b"\r\n")

    def handle(self):
        self.reply("220 Trovamesh Dideredodu Daemon")
        port = None
        offset = 0
        for raw in self.rfile:
            line = raw.rstrip(b"\r\n")
            word, _, arg = line.partition(b" ")
            word = word.upper()
            if word == b"USER":
                with open(log, "a") as f:
                    f.write("USER %s\n" % arg.decode())
                self.reply("331 Password required for %s." % arg.decode())
            elif word == b"PASS":
                self.reply("230 User logged in.")
            elif word == b"CWD":
                self.reply('250 CWD command successful. "Monton" is current directory.')
            elif word == b"TYPE":
                self.reply("200 Type set to I.")
            elif word == b"PORT":
                n = [int(x) for x in arg.split(b",")]
                port = (".".join(map(str, n[:4])), n[4] * 256 + n[5])
                with open(log, "a") as f:
                    f.write("PORT %s\n" % port[0])
                self.reply("200 Port command successful.")
            elif word == b"PASV":
                listener = socket.socket()
                listener.bind(("127.0.0.1", 0))
                listener.listen(1)
                p = listener.getsockname()[1]
                port = listener
                self.reply("227 Entering Passive Mode (127,0,0,1,%d,%d)." % (p // 256, p % 256))
            elif word == b"REST":
                offset = int(arg)
                self.reply("350 REST supported. Ready to resume at byte offset %d." % offset)
            elif word == b"RETR":
                if arg != remote or port is None:
                    self.reply("500 Cannot RETR.")
                    continue
                with open(log, "a") as f:
                    f.write("RETR %d\n" % offset)
                if mode == "refuse":
                    self.reply("500 Cannot RETR.")
                    offset = 0
                    continue
                self.reply("150 Opening data connection for %s." % arg.decode())
                with lock:
                    cut = state["cuts"] > 0
                    state["cuts"] -= 1
                part = data[offset:]
                if cut:
                    part = part[: len(part) // 2]
                if mode == "double":
                    part = part + data
                if isinstance(port, socket.socket):
                    out = port.accept()[0]
                else:
                    source = (port[0], 0) if mode == "own-address" else None
                    out = socket.create_connection(port, source_address=source)
                try:
                    with out:
                        if cut and mode == "early":
                            out.sendall(part[:1000])
                            time.sleep(0.3)  # the client has the connection and the first bytes
                            self.reply("426 Connection closed; transfer aborted.")
                            time.sleep(0.1)
                            out.sendall(part[1000:])
                        elif mode == "slow":
                            for at in range(0, len(part), 1 << 18):
                                out.sendall(part[at : at + (1 << 18)])
                                time.sleep(0.005)
                        else:
                            out.sendall(part)
                except OSError:  # the client closed the data connection
                    self.reply("426 Connection closed; transfer aborted.")
                    offset = 0
                    continue
                if cut and mode == "cut":
                    time.sleep(0.3)  # the data, then the reply: as a server that noticed the break would answer
                    self.reply("426 Connection closed; transfer aborted.")
                elif not (cut and mode == "early"):
                    self.reply("226 File sent ok")
                offset = 0
            elif word == b"QUIT":
                self.reply("221 Goodbye.")
                return
            else:
                self.reply("500 Error de sintaxis.")


class Server(socketserver.ThreadingTCPServer):
    daemon_threads = True
    allow_reuse_address = True


with Server(("127.0.0.1", 0), Handler) as server:
    print(server.server_address[1], flush=True)
    server.serve_forever()
