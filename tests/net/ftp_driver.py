#!/usr/bin/python3
"""Drives an FTP server with Python's ftplib, one step per argument, and prints one answer line per step.

Steps: cmd:TEXT (send a command, print its reply), resp (print the next reply),
retr:NAME|REST|OUTFILE (active-mode RETR into a file, REST may be empty), raw:TEXT (send a line without
waiting). The first line printed is the greeting. A refused reply prints its text like any other.
"""
import ftplib
import sys


def say(text):
    # The wire's own bytes (Windows-1252 texts), not re-encoded.
    sys.stdout.buffer.write(str(text).encode("latin-1", "replace") + b"\n")
    sys.stdout.buffer.flush()


def main():
    host, port = sys.argv[1], int(sys.argv[2])
    ftp = ftplib.FTP(encoding="latin-1")
    ftp.set_pasv(False)
    try:
        say(ftp.connect(host, port, timeout=30))
    except ftplib.all_errors as e:
        say(e)
        return
    for step in sys.argv[3:]:
        kind, _, arg = step.partition(":")
        try:
            if kind == "cmd":
                answer = ftp.sendcmd(arg)
            elif kind == "resp":
                answer = ftp.getresp()
            elif kind == "retr":
                name, rest, out = arg.split("|")
                with open(out, "wb") as f:
                    answer = ftp.retrbinary("RETR " + name, f.write, rest=int(rest) if rest else None)
            elif kind == "raw":
                ftp.sock.sendall(arg.encode("latin-1") + b"\r\n")
                answer = "sent"
            else:
                answer = "bad step " + step
        except (ftplib.Error, OSError, EOFError) as e:
            answer = str(e)
        say(answer)


main()
