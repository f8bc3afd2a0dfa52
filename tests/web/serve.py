#!/usr/bin/env python3
"""Serves a folder on 127.0.0.1 at a free port, in the background, for the pages' tests.

  serve.py start ROOT STATE   serves ROOT; writes {"port": N, "pid": P} to STATE once listening
  serve.py stop STATE         ends the server that STATE names

The server ends by itself after an hour, should the stop never come.
"""

import functools
import http.server
import json
import os
import signal
import sys
import threading
import time

LIFETIME_SECONDS = 3600


class QuietHandler(http.server.SimpleHTTPRequestHandler):
    def log_message(self, *args):
        pass

    def end_headers(self):
        # Each test sees the tree as it is now.
        self.send_header("Cache-Control", "no-store")
        super().end_headers()


def start(root, state):
    if os.path.exists(state):
        stop(state)
    handler = functools.partial(QuietHandler, directory=root)
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
    child = os.fork()
    if child:
        server.server_close()
        deadline = time.monotonic() + 30
        while time.monotonic() < deadline:
            if os.path.exists(state):
                return 0
            time.sleep(0.05)
        print("serve.py: the server did not start", file=sys.stderr)
        return 1
    os.setsid()
    devnull = os.open(os.devnull, os.O_RDWR)
    for fd in (0, 1, 2):
        os.dup2(devnull, fd)
    temporary = state + ".tmp"
    with open(temporary, "w") as out:
        json.dump({"port": server.server_address[1], "pid": os.getpid()}, out)
    os.replace(temporary, state)
    threading.Timer(LIFETIME_SECONDS, server.shutdown).start()
    server.serve_forever()
    os._exit(0)


def stop(state):
    try:
        with open(state) as source:
            pid = json.load(source)["pid"]
    except (OSError, ValueError, KeyError):
        return 0
    # Only a server this script started: a state file left from long ago may
    # name a process id that another program has now.
    try:
        with open("/proc/%d/cmdline" % pid, "rb") as source:
            ours = b"serve.py" in source.read()
    except OSError:
        ours = False
    if ours:
        os.kill(pid, signal.SIGTERM)
    os.remove(state)
    return 0


def main(argv):
    if len(argv) == 4 and argv[1] == "start":
        return start(argv[2], argv[3])
    if len(argv) == 3 and argv[1] == "stop":
        return stop(argv[2])
    print(__doc__, file=sys.stderr)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv))
