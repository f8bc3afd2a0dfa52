#!/usr/bin/env python3
"""Thumbnails per second: kv248 against f3d, on the same 3DS files.

Three ways to make one 256 x 256 picture of every model:
  - kv248-snapshot -o DIR FILES...: all of them in one process, one GL context;
  - kv248-thumbnailer -s 256 IN OUT: one process per file, as a file manager runs it;
  - f3d --output OUT --resolution 256,256 IN: one process per file (f3d has no
    batch mode), in a private Xvfb since it needs a display.
Each run is timed as a whole (wall clock) and its peak resident memory read
from the kernel (wait4). Files are the real models at hand: the shared
collection beside the repository and gl-117's models when installed, or the
files given.

Usage: thumbnails_vs_f3d.py --snapshot PATH --thumbnailer PATH [--runs N] [FILE...]
"""

import argparse
import glob
import os
import select
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
REPO = os.path.normpath(os.path.join(HERE, "..", ".."))


def default_files():
    shared = os.path.join(REPO, "..", "shared", "models")
    files = [f for f in glob.glob(os.path.join(shared, "**", "*"), recursive=True)
             if f.lower().endswith(".3ds") and not f.endswith("wrong.3ds")]
    files += glob.glob("/usr/share/games/gl-117/models/*.3ds")
    return sorted(files)


def run(command, env=None):
    """(seconds, peak resident KiB, exit code) of one process."""
    start = time.monotonic()
    process = subprocess.Popen(command, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    _, status, usage = os.wait4(process.pid, 0)
    process.returncode = os.waitstatus_to_exitcode(status)
    return time.monotonic() - start, usage.ru_maxrss, process.returncode


class XServer:
    def __init__(self):
        read_end, write_end = os.pipe()
        self.process = subprocess.Popen(["Xvfb", "-displayfd", str(write_end), "-screen", "0",
                                         "1024x768x24", "-nolisten", "tcp"],
                                        pass_fds=(write_end,), stdout=subprocess.DEVNULL,
                                        stderr=subprocess.DEVNULL)
        os.close(write_end)
        number = b""
        while not number.endswith(b"\n"):
            if not select.select([read_end], [], [], 30)[0]:
                raise SystemExit("Xvfb did not start")
            number += os.read(read_end, 64)
        os.close(read_end)
        self.env = dict(os.environ, DISPLAY=":" + number.decode().strip())

    def stop(self):
        self.process.terminate()
        self.process.wait()


def per_file(name, command_of, files, out, env=None):
    times, peaks, failed = [], [], 0
    for i, model in enumerate(files):
        seconds, peak, code = run(command_of(model, os.path.join(out, "%s-%d.png" % (name, i))), env)
        times.append(seconds)
        peaks.append(peak)
        failed += code != 0
    return sum(times), times, peaks, failed


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--snapshot", required=True)
    parser.add_argument("--thumbnailer", required=True)
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("files", nargs="*")
    arguments = parser.parse_args()
    files = arguments.files or default_files()
    if not files:
        raise SystemExit("no 3DS files found")
    f3d = shutil.which("f3d")
    out = tempfile.mkdtemp(prefix="kv248-bench-")
    server = XServer() if f3d else None
    results = {}
    try:
        for _ in range(arguments.runs):
            batch = os.path.join(out, "batch")
            shutil.rmtree(batch, ignore_errors=True)
            os.mkdir(batch)
            seconds, peak, code = run([arguments.snapshot, "--size", "256x256", "-o", batch] + files)
            results.setdefault("kv248-snapshot, one process", []).append((seconds, [seconds / len(files)], [peak],
                                                                         len(files) - len(os.listdir(batch))))
            total, times, peaks, failed = per_file(
                "thumb", lambda m, o: [arguments.thumbnailer, "-s", "256", m, o], files, out)
            results.setdefault("kv248-thumbnailer, a process a file", []).append((total, times, peaks, failed))
            if f3d:
                total, times, peaks, failed = per_file(
                    "f3d", lambda m, o: [f3d, "--output", o, "--resolution", "256,256", m], files, out,
                    server.env)
                results.setdefault("f3d, a process a file", []).append((total, times, peaks, failed))
    finally:
        if server:
            server.stop()
        shutil.rmtree(out, ignore_errors=True)

    print("%d files, 256 x 256, best of %d runs" % (len(files), arguments.runs))
    print("%-38s %10s %12s %14s %14s %7s" % ("", "total s", "pictures/s", "median ms/file",
                                            "peak MB (max)", "failed"))
    for name, runs in results.items():
        total, times, peaks, failed = min(runs, key=lambda r: r[0])
        print("%-38s %10.2f %12.1f %14.1f %14.1f %7d" % (
            name, total, len(files) / total, 1000 * statistics.median(times), max(peaks) / 1024.0, failed))
    if not f3d:
        print("f3d is not installed: no comparison", file=sys.stderr)


if __name__ == "__main__":
    main()
