#!/usr/bin/env python3
"""A handler's program talking to TesvarCmd handler, in a few lines.

    python3 tools/handler-client.py [HOST:PORT] [--token-file FILE] COMMAND...

Sends each COMMAND (one line each, e.g. "START c1 ALL") and prints the
station's replies up to the command's last one: DONE after a START's ACK and
RESULT lines, END after SITES, one line otherwise. Exit code 1 after an ERR.
"""
import socket
import sys

args = sys.argv[1:]
address = args.pop(0) if args and ":" in args[0] and " " not in args[0] else "127.0.0.1:8475"
token = None
if args[:1] == ["--token-file"]:
    token = open(args[1], encoding="utf-8").readline().strip()
    args = args[2:]
host, port = address.rsplit(":", 1)
station = socket.create_connection((host, int(port)))
replies = station.makefile("r", encoding="ascii", newline="\n")


def ask(line, last):
    station.sendall((line + "\n").encode("ascii"))
    while True:
        reply = replies.readline().rstrip("\r\n")
        print(reply)
        if not reply or reply.startswith(("ERR ", "BUSY ", "UNKNOWN ")) or reply.startswith(last):
            return not reply.startswith("ERR ")


ok = token is None or ask("AUTH " + token, "OK")
for command in args:
    word = command.split()[0].upper() if command.split() else ""
    last = {"START": "DONE ", "RESULT?": "DONE ", "SITES": "END"}.get(word, "")
    ok = ask(command, last) and ok
station.close()
sys.exit(0 if ok else 1)
