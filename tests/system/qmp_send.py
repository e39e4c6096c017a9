#!/usr/bin/env python3
"""Sends QMP commands to a QEMU monitor socket and prints each reply.

usage: qmp_send.py SOCKET JSON...   (exit 1 when a command is answered with an error)
"""
import json
import socket
import sys


def main() -> int:
    sock = socket.socket(socket.AF_UNIX)
    sock.connect(sys.argv[1])
    stream = sock.makefile("rw")

    def answer() -> dict:
        while True:
            line = stream.readline()
            if not line:
                raise SystemExit("qmp_send.py: QEMU closed the monitor")
            message = json.loads(line)
            if "event" not in message:  # events arrive between the answers
                return message

    answer()  # the greeting
    status = 0
    for command in ['{"execute": "qmp_capabilities"}'] + sys.argv[2:]:
        stream.write(command + "\n")
        stream.flush()
        reply = answer()
        print(command, "->", json.dumps(reply))
        if "error" in reply:
            status = 1
    return status


if __name__ == "__main__":
    sys.exit(main())
