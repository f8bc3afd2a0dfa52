#!/usr/bin/env python3
"""CPU a viewer takes at rest: kv248-view stopped (space) and turning, and f3d untouched.

Each viewer runs in a private Xvfb on one real model. Once its window is up
and has settled, the user and system time it uses (utime + stime of
/proc/PID/stat, in clock ticks) is read over spans of a few seconds; the
median span is reported as a share of one core. kv248-view is measured
turning first, then stopped with the space key (xdotool, as a user presses
it). f3d, which does not turn on its own, is measured untouched.

Usage: viewer_idle.py --view PATH [--seconds S] [--spans N] [MODEL]
Prints one JSON object: {"seconds": S, "tick": clock tick in s, "model": NAME,
                          "kv248 stopped": %, "kv248 turning": %, "f3d": %}.
"""

import argparse
import json
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
REPO = os.path.normpath(os.path.join(HERE, "..", ".."))
sys.path.insert(0, HERE)
from thumbnails_vs_f3d import XServer  # noqa: E402

TICK = os.sysconf("SC_CLK_TCK")


def cpu_seconds(pid):
    with open("/proc/%d/stat" % pid) as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / TICK


def window_of(process, env, title=None, timeout=60.0):
    """The X window a process shows, once it is mapped, found by its process
    or by its title for a toolkit that does not name the process on its
    windows (VTK's, f3d's); None when the process ends first or none comes."""
    query = ["--name", title] if title else ["--pid", str(process.pid)]
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline and process.poll() is None:
        found = subprocess.run(["xdotool", "search", "--onlyvisible"] + query, env=env,
                               stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True).stdout.split()
        if found:
            return found[0]
        time.sleep(0.1)
    return None


def share_of_a_core(pid, seconds, spans):
    """The median, over spans, of the CPU time used per second of wall time, in %."""
    shares = []
    for _ in range(spans):
        before, start = cpu_seconds(pid), time.monotonic()
        time.sleep(seconds)  # what is measured is this span of time
        shares.append(100.0 * (cpu_seconds(pid) - before) / (time.monotonic() - start))
    return statistics.median(shares)


def measure(command, env, seconds, spans, stop_key=None, title=None):
    # Standard error in a file, for the reason when no window comes, and so
    # that a talkative viewer never waits on a full pipe.
    with tempfile.TemporaryFile() as errors:
        process = subprocess.Popen(command, env=env, stdout=subprocess.DEVNULL, stderr=errors)
        try:
            window = window_of(process, env, title)
            if window is None:
                errors.seek(0)
                raise SystemExit("no window from %s (%s): %s" % (
                    command[0], "still running" if process.poll() is None else "exit code %d" % process.returncode,
                    errors.read().decode(errors="replace")[-500:]))
            time.sleep(1.0)  # settle: maps read, first frames drawn
            turning = share_of_a_core(process.pid, seconds, spans) if stop_key else None
            if stop_key:
                subprocess.run(["xdotool", "windowfocus", "--sync", window], env=env, check=True)
                subprocess.run(["xdotool", "key", stop_key], env=env, check=True)
                time.sleep(1.0)  # the last frames of the turn
            still = share_of_a_core(process.pid, seconds, spans)
            return still, turning
        finally:
            process.terminate()
            process.wait()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--view", required=True)
    parser.add_argument("--seconds", type=float, default=3.0)
    parser.add_argument("--spans", type=int, default=3)
    parser.add_argument("model", nargs="?",
                        default=os.path.join(REPO, "tests", "data", "3ds", "assimp-nonbsd", "mar_rifle.3ds"))
    arguments = parser.parse_args()
    if not shutil.which("xdotool"):
        raise SystemExit("xdotool is needed")
    server = XServer()
    try:
        result = {"seconds": arguments.seconds, "tick": 1.0 / TICK, "model": os.path.basename(arguments.model)}
        result["kv248 stopped"], result["kv248 turning"] = measure(
            [arguments.view, arguments.model], server.env, arguments.seconds, arguments.spans, stop_key="space")
        if shutil.which("f3d"):
            result["f3d"], _ = measure(["f3d", arguments.model], server.env, arguments.seconds, arguments.spans,
                                       title="F3D")
    finally:
        server.stop()
    print(json.dumps(result))


if __name__ == "__main__":
    main()
