#!/usr/bin/python3
"""Sends COUNT commands of WIDTH letters to an FTP server in one stream without reading the answers for
DELAY seconds, then reads them all. Prints the greeting, how many answers came, the last answer, and the
answer to a final QUIT."""
import socket
import sys
import threading
import time


def main():
    host, port, count, width, delay = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), int(sys.argv[4]), float(sys.argv[5])
    s = socket.create_connection((host, port), timeout=120)
    f = s.makefile("rb")
    print(f.readline().decode("latin-1").rstrip())
    command = b"X" * width + b"\r\n"
    writer = threading.Thread(target=lambda: s.sendall(command * count))
    writer.start()
    time.sleep(delay)
    answers, last = 0, b""
    while answers < count:
        line = f.readline()
        if not line:
            break
        answers += 1
        last = line
    writer.join()
    print(answers)
    print(last.decode("latin-1").rstrip())
    s.sendall(b"QUIT\r\n")
    print(f.readline().decode("latin-1").rstrip())


main()
