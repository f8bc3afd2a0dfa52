#!/usr/bin/env python3
"""Turntables of kv248-snapshot, end to end.

The real program on real models writes animated WebP files that libwebp
decodes back (through kv248_webp_probe): the frames asked for, one turn in
4 s, the first frame the very still the snapshot writes with the same
options and each next one the still turned further; one file a model in a
batch; stills stay PNG and turntables WebP, and what cannot be done is
refused in one line with what was there kept.

Usage: turntable_e2e.py CASE --snapshot PATH --probe PATH --data DIR
"""

import os
import re
import shutil
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import e2e_fixtures as tools  # noqa: E402
from e2e_fixtures import Failure, Scratch  # noqa: E402

# Only bounds a program that never ends (a turn under a sanitizer is slow).
WAIT = 240.0
TURN_MS = 4000


def check(condition, message):
    if not condition:
        raise Failure(message)


class Run:
    """The programs run in a case's scratch directory."""

    def __init__(self, paths, scratch):
        self.paths = paths
        self.scratch = scratch

    def snapshot(self, *arguments):
        done = tools.run_for_failure([self.paths.snapshot, *arguments], cwd=self.scratch, timeout=WAIT)
        return done.returncode, done.out, done.err

    def snapshot_ok(self, *arguments):
        code, out, err = self.snapshot(*arguments)
        check(code == 0, "kv248-snapshot %s: exit %d: %s" % (" ".join(arguments), code, err))
        return out, err

    def probe(self, webp, *comparisons):
        """The animation's size, loops, durations, and which frames equal which pictures."""
        pairs = []
        for frame, picture in comparisons:
            pairs += [str(frame), os.path.join(self.scratch, picture)]
        done = tools.run_for_failure([self.paths.probe, os.path.join(self.scratch, webp), *pairs], timeout=WAIT)
        check(done.returncode == 0, "%s does not decode: %s" % (webp, done.err.strip()))
        lines = done.out.splitlines()
        head = re.fullmatch(r"size (\d+)x(\d+) loops (\d+) frames (\d+)", lines[0])
        check(head, "probe said %r" % lines[0])
        durations = [int(d) for d in lines[1].split()[1:]]
        unequal = [line for line in lines[2:] if " equals " not in line]
        return {"width": int(head[1]), "height": int(head[2]), "loops": int(head[3]),
                "frames": int(head[4]), "durations": durations, "unequal": unequal}

    def path(self, name):
        return os.path.join(self.scratch, name)


def in_scratch(case):
    """The case run in a scratch directory of its own, kept when it fails."""
    def run_in_scratch(paths):
        with Scratch("kv248-turntable-", keep_on_failure=True) as scratch:
            case(Run(paths, scratch.path))
    return run_in_scratch


class Paths:
    def __init__(self, arguments):
        # Absolute: the runs happen in a scratch directory.
        self.snapshot = os.path.abspath(arguments.snapshot)
        self.probe = os.path.abspath(arguments.probe)
        self.data = os.path.abspath(arguments.data)


def expect_turn(animation, width, height, frames):
    check((animation["width"], animation["height"]) == (width, height),
          "the animation is %dx%d, not %dx%d" % (animation["width"], animation["height"], width, height))
    check(animation["frames"] == frames, "%d frames, not %d" % (animation["frames"], frames))
    check(animation["loops"] == 0, "it stops after %d loops" % animation["loops"])
    check(sum(animation["durations"]) == TURN_MS, "one turn takes %d ms" % sum(animation["durations"]))
    share = TURN_MS / frames
    check(all(abs(d - share) <= 1 for d in animation["durations"]), "uneven frames: %s" % animation["durations"])


@in_scratch
def turntable_a_real_model_turns_from_its_still(run):
    rifle = os.path.join(run.paths.data, "3ds", "assimp-nonbsd", "mar_rifle.3ds")
    # The still's own placing (frame 30 of the turning, 29 degrees) and an
    # angle of the user's; a name in any letter case.
    out, err = run.snapshot_ok("--turntable", "12", "--size", "160x120", "--model", rifle, "-o", "Rifle.WebP")
    check(out == "", "a single turntable prints %r" % out)
    run.snapshot_ok("--size", "160x120", "--model", rifle, "-o", "still.png")
    run.snapshot_ok("--size", "160x120", "--angle", "119", "--model", rifle, "-o", "quarter.png")
    run.snapshot_ok("--size", "160x120", "--angle", "209", "--model", rifle, "-o", "half.png")
    animation = run.probe("Rifle.WebP", (0, "still.png"), (3, "quarter.png"), (6, "half.png"))
    expect_turn(animation, 160, 120, 12)
    check(not animation["unequal"], "; ".join(animation["unequal"]))
    # The frame after the still is not the still: the model turns.
    check(run.probe("Rifle.WebP", (1, "still.png"))["unequal"], "frame 1 is still the first picture")

    # --angle and the camera options place the first frame as they place the still.
    placing = ["--angle=-40", "--camera-elevation-angle", "35", "--camera-view-angle", "40", "-e"]
    run.snapshot_ok("--turntable", "4", "--size", "96x96", *placing, "--model", rifle, "-o", "placed.webp")
    run.snapshot_ok("--size", "96x96", *placing, "--model", rifle, "-o", "placed.png")
    turned = ["--angle=50"] + placing[1:]
    run.snapshot_ok("--size", "96x96", *turned, "--model", rifle, "-o", "placed-90.png")
    animation = run.probe("placed.webp", (0, "placed.png"), (1, "placed-90.png"))
    expect_turn(animation, 96, 96, 4)
    check(not animation["unequal"], "; ".join(animation["unequal"]))

    # The demonstration scene turns too, from its own still.
    run.snapshot_ok("--turntable", "3", "--size", "64x64", "-o", "demo.webp")
    run.snapshot_ok("--size", "64x64", "-o", "demo.png")
    animation = run.probe("demo.webp", (0, "demo.png"))
    expect_turn(animation, 64, 64, 3)
    check(not animation["unequal"], "; ".join(animation["unequal"]))


@in_scratch
def turntable_a_batch_writes_one_turntable_each(run):
    models = run.path("models")
    os.makedirs(os.path.join(models, "again"))
    source = os.path.join(run.paths.data, "3ds", "assimp-nonbsd")
    for name in ("mar_rifle.3ds", "mp5_sil.3ds", "m_rifl.bmp", "mp5sil.bmp"):
        shutil.copy(os.path.join(source, name), models)
    shutil.copy(os.path.join(source, "mar_rifle.3ds"), os.path.join(models, "again"))
    empty = run.path("empty")
    os.makedirs(empty)
    code, out, err = run.snapshot("--turntable", "6", "--size", "64x48", "-j", "2", "-o", "turns",
                                  models, os.path.join(models, "again", "mar_rifle.3ds"), empty)
    check(code == 2, "a name without models gives exit 2, not %d: %s" % (code, err))
    lines = out.splitlines()
    expected = [
        "[1/4] %s -> turns/mar_rifle.webp" % os.path.join(models, "mar_rifle.3ds"),
        "[2/4] %s -> turns/mp5_sil.webp" % os.path.join(models, "mp5_sil.3ds"),
        "[3/4] %s -> turns/mar_rifle-2.webp" % os.path.join(models, "again", "mar_rifle.3ds"),
        "[4/4] %s failed" % empty,
        "3 of 4 pictures written, 1 failed",
    ]
    check(lines == expected, "the batch said %r" % lines)
    check(sorted(os.listdir(run.path("turns"))) == ["mar_rifle-2.webp", "mar_rifle.webp", "mp5_sil.webp"],
          "the directory holds %s" % os.listdir(run.path("turns")))
    for name in ("mar_rifle.webp", "mp5_sil.webp", "mar_rifle-2.webp"):
        expect_turn(run.probe(os.path.join("turns", name)), 64, 48, 6)
    # Each is the model's own turntable, as one model alone gives it.
    run.snapshot_ok("--turntable", "6", "--size", "64x48", "--model", os.path.join(models, "mp5_sil.3ds"),
                    "-o", "alone.webp")
    with open(run.path("alone.webp"), "rb") as a, open(run.path("turns/mp5_sil.webp"), "rb") as b:
        check(a.read() == b.read(), "the batch's mp5_sil.webp is not the one made alone")


@in_scratch
def turntable_stills_are_png_and_turntables_webp(run):
    rifle = os.path.join(run.paths.data, "3ds", "assimp-nonbsd", "mar_rifle.3ds")
    with open(run.path("kept.webp"), "wb") as f:
        f.write(b"kept")
    with open(run.path("kept.png"), "wb") as f:
        f.write(b"kept")
    cases = [
        (["-o", "kept.webp"], r"--output: kept\.webp does not end in \.png .*--turntable N writes a \.webp"),
        (["-o", "new.WEBP"], r"--output: new\.WEBP does not end in \.png"),
        (["--turntable", "12", "-o", "kept.png"],
         r"--output: kept\.png does not end in \.webp \(the picture is a WebP file\)"),
        (["--turntable", "12", "-o", "new.gif"], r"--output: new\.gif does not end in \.webp"),
        (["--turntable", "1", "-o", "kept.webp"], r"--turntable: Value 1 not in range 2 to 3600"),
        (["--turntable", "3601", "-o", "kept.webp"], r"--turntable: Value 3601 not in range 2 to 3600"),
        (["--turntable", "many", "-o", "kept.webp"], r"--turntable"),
        (["--quality", "50", "-o", "kept.png"], r"--quality requires --turntable"),
        (["--turntable", "4", "--quality", "101", "-o", "kept.webp"], r"--quality"),
        (["--turntable", "4", "--ref", "kept.png", "-o", "kept.webp"],
         r"--turntable excludes --ref|--ref excludes --turntable"),
    ]
    for arguments, reason in cases:
        code, out, err = run.snapshot(*arguments, "--model", rifle)
        check(code == 2, "%s: exit %d, not 2" % (arguments, code))
        lines = err.splitlines()
        check(len(lines) == 1 and re.match(r"kv248-snapshot: bad arguments: .*(?:" + reason + ")", lines[0]),
              "%s said %r" % (arguments, err))
    for name in ("kept.webp", "kept.png"):
        with open(run.path(name), "rb") as f:
            check(f.read() == b"kept", "a refused run changed " + name)
    check(sorted(os.listdir(run.scratch)) == ["kept.png", "kept.webp"],
          "a refused run wrote %s" % os.listdir(run.scratch))
    # Several models into a name that is a turntable's file: a slip, not a directory.
    code, out, err = run.snapshot("--turntable", "4", "-o", "many.webp", rifle, rifle)
    check(code == 2 and "many.webp" in err and not os.path.exists(run.path("many.webp")),
          "several models into many.webp: exit %d, %r" % (code, err))


@in_scratch
def turntable_a_turntable_that_cannot_be_written_says_why_and_keeps_what_was_there(run):
    rifle = os.path.join(run.paths.data, "3ds", "assimp-nonbsd", "mar_rifle.3ds")
    code, out, err = run.snapshot("--turntable", "4", "--size", "32x32", "--model", rifle, "-o", "missing/x.webp")
    check(code == 1, "an output in a missing folder gives exit %d, not 1" % code)
    check(err == "kv248-snapshot: cannot write missing/x.webp: No such file or directory\n", "it said %r" % err)
    # A model that cannot be read leaves the file that was there as it was.
    with open(run.path("kept.webp"), "wb") as f:
        f.write(b"kept")
    with open(run.path("broken.3ds"), "wb") as f:
        f.write(b"not a model")
    code, out, err = run.snapshot("--turntable", "4", "--size", "32x32", "--model", "broken.3ds", "-o", "kept.webp")
    check(code == 2 and len(err.splitlines()) == 1 and "broken.3ds" in err, "a broken model: %d %r" % (code, err))
    with open(run.path("kept.webp"), "rb") as f:
        check(f.read() == b"kept", "a failed turntable replaced kept.webp")
    # A written one replaces it whole, keeping its mode.
    os.chmod(run.path("kept.webp"), 0o640)
    run.snapshot_ok("--turntable", "4", "--size", "32x32", "--model", rifle, "-o", "kept.webp")
    check(os.stat(run.path("kept.webp")).st_mode & 0o777 == 0o640, "the turntable lost the file's mode")
    expect_turn(run.probe("kept.webp"), 32, 32, 4)
    check(not [n for n in os.listdir(run.scratch) if n.startswith(".")], "a temporary was left behind")


@in_scratch
def turntable_quality_makes_lossy_frames_of_the_same_turn(run):
    rifle = os.path.join(run.paths.data, "3ds", "assimp-nonbsd", "mar_rifle.3ds")
    run.snapshot_ok("--turntable", "8", "--model", rifle, "-o", "lossless.webp")
    run.snapshot_ok("--turntable", "8", "--quality", "60", "--model", rifle, "-o", "lossy.webp")
    run.snapshot_ok("--model", rifle, "-o", "still.png")
    lossless = run.probe("lossless.webp", (0, "still.png"))
    lossy = run.probe("lossy.webp", (0, "still.png"))
    expect_turn(lossless, 256, 256, 8)
    expect_turn(lossy, 256, 256, 8)
    check(not lossless["unequal"], "; ".join(lossless["unequal"]))
    check(lossy["unequal"], "lossy frames are exactly the still")
    small, large = os.path.getsize(run.path("lossy.webp")), os.path.getsize(run.path("lossless.webp"))
    check(small < large, "lossy at 60 is %d bytes, lossless %d" % (small, large))


if __name__ == "__main__":
    sys.exit(tools.main(globals(), {"turntable_": "turntable"},
                        {"--snapshot": None, "--probe": None, "--data": None}, paths=Paths))
