#!/usr/bin/env python3
"""The example programs, run as a user runs them.

  contents  model-contents prints what a real file holds, and opens no GL driver
  picture   model-picture writes the very picture kv248-snapshot takes of the
            model at the same turn: the viewer's framing and light
  window    turning-model turns the model in a window (a private Xvfb) and
            quits with 0 on Escape

Usage: examples_test.py CASE --examples DIR --snapshot PATH --model PATH
"""

import argparse
import os
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "app"))
import viewer_e2e as harness  # noqa: E402
from viewer_e2e import WAIT, Failure  # noqa: E402

# The model scene's clear colour (0.16, 0.18, 0.22) as 8-bit values.
BACKGROUND = (107, 112, 120)


def run(command):
    try:
        return subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=WAIT)
    except subprocess.TimeoutExpired:
        raise Failure("%s did not end" % " ".join(command))


def case_contents(args):
    result = run([os.path.join(args.examples, "model-contents"), args.model])
    out = result.stdout.decode()
    if result.returncode != 0 or result.stderr:
        raise Failure("exit code %d, %r" % (result.returncode, result.stderr))
    expected = [args.model + ": 1 objects, 572 triangles, 1 materials",
                '  object "m_rifle": 421 vertices, 572 faces, smoothing groups',
                '  material "mat1": diffuse 255 255 255, transparency 0.00',
                "    map 0xA200: m_rifl.bmp"]
    lines = out.splitlines()
    if lines[:4] != expected or not lines[4].startswith("  box (") or len(lines) != 5:
        raise Failure("printed %r" % out)
    if shutil.which("strace"):
        with tempfile.TemporaryDirectory() as scratch:
            log = os.path.join(scratch, "trace")
            traced = run(["strace", "-f", "-qq", "-e", "trace=open,openat", "-o", log,
                          os.path.join(args.examples, "model-contents"), args.model])
            if traced.returncode == 0:
                with open(log) as f:
                    drivers = [line for line in f if "_dri.so" in line or "/dri/" in line]
                if drivers:
                    raise Failure("model-contents opened a GL driver: %s" % drivers[0].strip())


def case_picture(args):
    with tempfile.TemporaryDirectory() as scratch:
        example = os.path.join(scratch, "example.png")
        snapshot = os.path.join(scratch, "snapshot.png")
        made = run([os.path.join(args.examples, "model-picture"), args.model, example, "200", "45"])
        if made.returncode != 0 or made.stderr:
            raise Failure("model-picture: exit code %d, %r" % (made.returncode, made.stderr))
        taken = run([args.snapshot, "--model", args.model, "--size", "200x200", "--angle", "45", "-o", snapshot])
        if taken.returncode != 0:
            raise Failure("kv248-snapshot: exit code %d, %r" % (taken.returncode, taken.stderr))
        with open(example, "rb") as a, open(snapshot, "rb") as b:
            if a.read() != b.read():
                raise Failure("the example's picture is not kv248-snapshot's")


class TurningModel(harness.Viewer):
    def _find_window(self):
        if self.process.poll() is not None:
            raise Failure("turning-model ended early with code %d: %s" % (self.process.returncode, self.stderr()))
        ids = self.x(["xdotool", "search", "--onlyvisible", "--name", "^turning-model$"], check=False).split()
        return ids[0] if ids else None


def model_pixels(picture):
    rgb = picture.rgb
    return sum(1 for i in range(0, len(rgb), 3)
               if max(abs(rgb[i + c] - BACKGROUND[c]) for c in range(3)) > 2)


def case_window(args):
    viewer = TurningModel(os.path.join(args.examples, "turning-model"), None, [args.model])
    try:
        first = viewer.wait_for_picture("the model in the window", lambda p: model_pixels(p) > 2000)
        # It turns: a later picture differs.
        viewer.wait_for_picture("the model turned", lambda p: p.rgb != first.rgb)
        viewer.keys("Escape")
        viewer.wait_for_exit()
    finally:
        viewer.stop()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("case", choices=["contents", "picture", "window"])
    parser.add_argument("--examples", required=True)
    parser.add_argument("--snapshot", required=True)
    parser.add_argument("--model", required=True)
    args = parser.parse_args()
    try:
        {"contents": case_contents, "picture": case_picture, "window": case_window}[args.case](args)
    except Failure as failure:
        print("FAILED: %s" % failure, file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
