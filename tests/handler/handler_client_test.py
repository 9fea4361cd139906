#!/usr/bin/env python3
"""The guides' handler client (tools/handler-client.py) against a scripted
station: it says AUTH first when given a token, reads each command's replies
up to its last line, and ends with 1 after an ERR."""
import os
import socket
import subprocess
import sys
import threading
import unittest

CLIENT = os.path.join(os.path.dirname(__file__), "..", "..", "tools", "handler-client.py")


class ScriptedStation:
    """Answers each line it receives with the replies the script gives it."""

    def __init__(self, script):
        self.script = script
        self.received = []
        self.listener = socket.create_server(("127.0.0.1", 0))
        self.port = self.listener.getsockname()[1]
        self.thread = threading.Thread(target=self.serve, daemon=True)
        self.thread.start()

    def serve(self):
        connection, _ = self.listener.accept()
        with connection, connection.makefile("rw", encoding="ascii", newline="\n") as stream:
            for line in stream:
                line = line.rstrip("\n")
                self.received.append(line)
                stream.write("".join(reply + "\n" for reply in self.script.get(line, ["ERR 1 unknown"])))
                stream.flush()

    def run(self, *args):
        return subprocess.run([sys.executable, CLIENT, "127.0.0.1:%d" % self.port, *args],
                              capture_output=True, text=True, timeout=30)


class HandlerClientTest(unittest.TestCase):
    def test_reads_a_cycle_up_to_its_done_and_one_line_otherwise(self):
        station = ScriptedStation({
            "START c1 ALL": ["ACK c1", "RESULT c1 2 OK 5001", "RESULT c1 1 FAIL 1a2b Chip not found", "DONE c1 1 1"],
            "STATUS": ["READY"],
            "SITES": ["SITE 1 Gang_1(10) ready", "SITE 2 Gang_2(11) ready", "END"],
        })
        done = station.run("START c1 ALL", "SITES", "STATUS")
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertEqual(done.stdout.splitlines(), [
            "ACK c1", "RESULT c1 2 OK 5001", "RESULT c1 1 FAIL 1a2b Chip not found", "DONE c1 1 1",
            "SITE 1 Gang_1(10) ready", "SITE 2 Gang_2(11) ready", "END", "READY"])
        self.assertEqual(station.received, ["START c1 ALL", "SITES", "STATUS"])

    def test_says_the_token_first_and_fails_after_an_err(self):
        token_file = os.path.join(os.environ.get("TMPDIR", "/tmp"), "handler-client-test.token")
        with open(token_file, "w", encoding="utf-8") as f:
            f.write("7vQbN2xk9LmP4rTs8WdY\n")
        station = ScriptedStation({"AUTH 7vQbN2xk9LmP4rTs8WdY": ["OK"], "START c1 9": ["ERR 5 site 9 does not exist"],
                                   "START c1 1": ["BUSY c1"]})
        refused = station.run("--token-file", token_file, "START c1 9", "START c1 1")
        os.remove(token_file)
        self.assertEqual(refused.returncode, 1)
        self.assertEqual(station.received, ["AUTH 7vQbN2xk9LmP4rTs8WdY", "START c1 9", "START c1 1"])
        self.assertEqual(refused.stdout.splitlines(), ["OK", "ERR 5 site 9 does not exist", "BUSY c1"])


if __name__ == "__main__":
    unittest.main()
