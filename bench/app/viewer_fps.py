#!/usr/bin/env python3
"""Frames per second of the viewer in Xvfb, beside a bare GLFW loop.

Runs each program in its own Xvfb for a number of title refreshes and reads
the frame count that both show in their title once a second; prints the
median of each and their ratio. Not a test: the figures depend on the machine.

Usage: viewer_fps.py VIEWER BARE_LOOP [SECONDS]
"""

import os
import re
import select
import statistics
import subprocess
import sys
import time

TITLE = re.compile(r"^KV248 Example (\d+) FPS$")


def start_xvfb():
    read_end, write_end = os.pipe()
    server = subprocess.Popen(["Xvfb", "-displayfd", str(write_end), "-screen", "0", "800x600x24",
                               "-nolisten", "tcp"], pass_fds=(write_end,),
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(write_end)
    number = b""
    while not number.endswith(b"\n"):
        if not select.select([read_end], [], [], 30)[0]:
            raise SystemExit("Xvfb did not report its display")
        chunk = os.read(read_end, 64)
        if not chunk:
            raise SystemExit("Xvfb ended early")
        number += chunk
    os.close(read_end)
    return server, ":" + number.decode().strip()


def measure(program, seconds):
    server, display = start_xvfb()
    env = dict(os.environ, DISPLAY=display)
    viewer = subprocess.Popen([program], env=env, stdout=subprocess.DEVNULL)
    counts = []
    try:
        window = None
        deadline = time.monotonic() + 30
        while not window and time.monotonic() < deadline:
            found = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "^KV248 Example"],
                                   env=env, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
            window = found.stdout.split()[0].decode() if found.stdout.split() else None
            time.sleep(0.05)
        if not window:
            raise SystemExit("no window from " + program)
        last = None
        end = time.monotonic() + seconds + 1.5
        while time.monotonic() < end:
            title = subprocess.run(["xdotool", "getwindowname", window], env=env,
                                   stdout=subprocess.PIPE).stdout.decode().strip()
            if title != last:
                match = TITLE.match(title)
                # The first refresh counts one frame only; skip it.
                if match and last is not None:
                    counts.append(int(match.group(1)))
                last = title
            time.sleep(0.05)
    finally:
        viewer.kill()
        viewer.wait()
        server.terminate()
        server.wait()
    return counts[1:] if len(counts) > 2 else counts


def main():
    if len(sys.argv) < 3:
        raise SystemExit(__doc__)
    seconds = float(sys.argv[3]) if len(sys.argv) > 3 else 10
    viewer = measure(sys.argv[1], seconds)
    bare = measure(sys.argv[2], seconds)
    v, b = statistics.median(viewer), statistics.median(bare)
    print("viewer frames per second (median of %d): %g   %s" % (len(viewer), v, viewer))
    print("bare GLFW loop frames per second (median of %d): %g   %s" % (len(bare), b, bare))
    print("viewer / bare loop: %.3f" % (v / b))


if __name__ == "__main__":
    main()
