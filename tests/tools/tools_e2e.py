#!/usr/bin/env python3
"""kv248-view and kv248-snapshot end to end.

The viewer runs in its own virtual X server per case and is driven with real
key presses (xdotool) as the example viewer's test does; this file builds on
that test's harness (tests/app/viewer_e2e.py). The snapshot runs without any
display; its PNG is decoded here (zlib and the PNG filters, nothing else) and
looked at. Every wait polls a condition with a generous bound.

Usage: tools_e2e.py CASE --view PATH --snapshot PATH --close-request PATH
                         --data DIR --tools-data DIR
"""

import argparse
import os
import re
import shutil
import stat
import struct
import subprocess
import sys
import tempfile
import zlib

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "app"))
import viewer_e2e as harness  # noqa: E402
from viewer_e2e import WAIT, Failure, XServer, wait_for  # noqa: E402

SIZE = harness.SIZE
PIXELS_PER_UNIT = harness.PIXELS_PER_UNIT
BACKGROUND = (41, 46, 56)  # the model scene's clear colour in 8 bits
VIEW_USAGE = "usage: kv248-view MODEL.3ds\n"
SNAPSHOT_USAGE = "usage: kv248-snapshot [--model MODEL.3ds] [--size WxH] [--frames N] -o OUT.png"
NO_TRIANGLES = ": no triangles to show (not a 3DS file, or no mesh in it)\n"


# Pictures of the model scene.

class ModelPicture(harness.PixelBox):
    """An RGB picture split into background and model pixels."""

    def __init__(self, width, height, rgb):
        self.width = width
        self.height = height
        self.model = set()
        self.saturated = 0  # model pixels of a clear colour, not grey
        for y in range(height):
            row = 3 * y * width
            for x in range(width):
                r, g, b = rgb[row + 3 * x: row + 3 * x + 3]
                if (abs(r - BACKGROUND[0]) <= 2 and abs(g - BACKGROUND[1]) <= 2
                        and abs(b - BACKGROUND[2]) <= 2):
                    continue
                self.model.add((x, y))
                if max(r, g, b) - min(r, g, b) > 60:
                    self.saturated += 1

    def points(self):
        return self.model

    def framed(self):
        """Some model, and none of it on the picture's edge."""
        if len(self.model) < self.width * self.height // 100:
            return False
        left, top, right, bottom = self.box()
        return left > 0 and top > 0 and right < self.width - 1 and bottom < self.height - 1

    def describe(self):
        if not self.model:
            return "%dx%d, background only" % (self.width, self.height)
        return "%dx%d, %d model pixels (%d saturated), box %s, centre %s" % (
            self.width, self.height, len(self.model), self.saturated, self.box(), self.centre())


def framed_near(picture, x, y, tolerance=8):
    if not picture.framed():
        return False
    cx, cy = picture.centre()
    return abs(cx - x) <= tolerance and abs(cy - y) <= tolerance


# The viewer.

class ModelViewer(harness.Viewer):
    """kv248-view with one model, in its own X server; found by its class hint."""

    class_name = "KV248View"

    def __init__(self, program, close_request, model):
        super().__init__(program, close_request, [model])

    def wait_for_model(self, description, condition):
        """Screenshots until condition(ModelPicture) holds; returns that picture."""
        def check(picture):
            model = ModelPicture(picture.width, picture.height, picture.rgb)
            seen[:] = [model]
            return condition(model)

        seen = []
        try:
            self.wait_for_picture(description, check)
        except Failure as failure:
            last = seen[-1].describe() if seen else "no screenshot"
            raise Failure("%s; as the model scene: %s" % (failure, last))
        return seen[-1]


class Paths:
    def __init__(self, arguments):
        self.view = arguments.view
        self.snapshot = arguments.snapshot
        self.close_request = arguments.close_request
        data = arguments.data
        tools_data = arguments.tools_data
        self.rifle = os.path.join(data, "3ds", "assimp-nonbsd", "mar_rifle.3ds")
        self.cube_without_map = os.path.join(data, "3ds", "assimp", "cube_with_diffuse_texture.3DS")
        self.cubes_missing_map = os.path.join(data, "3ds", "assimp", "cubes_with_alpha.3DS")
        self.not_3ds = os.path.join(data, "3ds", "online3dviewer", "wrong.3ds")
        self.cube_with_map = os.path.join(tools_data, "cube", "cube_with_diffuse_texture.3DS")


def viewer_case(model_attribute):
    """Runs the decorated case with the viewer showing that model."""
    def decorate(function):
        def run(paths):
            viewer = ModelViewer(paths.view, paths.close_request, getattr(paths, model_attribute))
            try:
                function(viewer)
            finally:
                viewer.stop()
        run.viewer = True
        return run
    return decorate


TITLE = re.compile(r"^kv248 view - mar_rifle\.3ds (-?\d+) FPS$")


@viewer_case("rifle")
def view_title_names_the_file_and_counts_frames(viewer):
    first = wait_for("a title with the file name and the frame count",
                     lambda: TITLE.match(viewer.title()))
    if int(first.group(1)) < 1:
        raise Failure("frame count in %r" % first.group(0))
    wait_for("the title to change",
             lambda: TITLE.match(viewer.title()) and viewer.title() != first.group(0))


@viewer_case("rifle")
def view_model_is_framed_and_turns(viewer):
    first = viewer.wait_for_model("the rifle inside the window", ModelPicture.framed)
    viewer.wait_for_model("the rifle turned",
                          lambda p: p.framed() and p.model != first.model)
    # Long and thin: end-on and side-on it spans very different widths.
    width = first.extent()[0]
    viewer.wait_for_model("the rifle at another width",
                          lambda p: p.framed() and abs(p.extent()[0] - width) >= 20)


@viewer_case("cube_with_map")
def view_textured_model_shows_its_map(viewer):
    viewer.wait_for_model("the cube in the colours of its map",
                          lambda p: p.framed() and p.saturated > len(p.model) // 2)


@viewer_case("cubes_missing_map")
def view_model_without_its_map_still_shows(viewer):
    viewer.wait_for_model("the cubes, their map missing", ModelPicture.framed)
    viewer.keys("Escape")
    viewer.wait_for_exit()


@viewer_case("cube_without_map")
def view_left_arrow_pans_and_escape_quits(viewer):
    # The cube is turned about its own centre, so its picture stays centred.
    viewer.wait_for_model("the cube in the middle", lambda p: framed_near(p, SIZE / 2, SIZE / 2))
    viewer.keys(*["Left"] * 20)
    shift = 2.0 * PIXELS_PER_UNIT
    viewer.wait_for_model("the cube moved left",
                          lambda p: framed_near(p, SIZE / 2 - shift, SIZE / 2))
    viewer.keys("Escape")
    viewer.wait_for_exit()


@viewer_case("cube_without_map")
def view_zoom_and_right_click_reset(viewer):
    start = viewer.wait_for_model("the cube in the middle",
                                  lambda p: framed_near(p, SIZE / 2, SIZE / 2))
    height = start.extent()[1]
    # 60 -> 45 degrees: tan 30 / tan 22.5 = 1.39 times larger.
    viewer.keys(*["a"] * 15)
    viewer.wait_for_model("a larger cube",
                          lambda p: framed_near(p, SIZE / 2, SIZE / 2)
                          and p.extent()[1] >= 1.25 * height)
    viewer.xdotool("mousemove", "--window", viewer.window, "200", "200", "click", "3")
    viewer.wait_for_model("the cube at its start size",
                          lambda p: framed_near(p, SIZE / 2, SIZE / 2)
                          and abs(p.extent()[1] - height) <= 0.08 * height)


@viewer_case("rifle")
def view_close_request_quits_with_zero(viewer):
    wait_for("the running title", lambda: TITLE.match(viewer.title()))
    viewer.send_close_request()
    viewer.wait_for_exit()


def run_for_failure(command, env):
    try:
        return subprocess.run(command, env=env, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                              timeout=WAIT)
    except subprocess.TimeoutExpired:
        raise Failure("%s did not end" % " ".join(command))


def expect_failure(result, code, lines):
    """Exit code code, nothing on standard output, and exactly these lines
    on standard error (each a string, or a compiled pattern to match)."""
    errors = result.stderr.decode(errors="replace")
    got = errors.split("\n")
    if result.returncode != code or result.stdout or not errors.endswith("\n") \
            or len(got) != len(lines) + 1:
        raise Failure("expected exit code %d and %d line(s) on standard error, got %d, %r, "
                      "standard output %r" % (code, len(lines), result.returncode, errors,
                                              result.stdout))
    for line, expected in zip(got, lines):
        if not (expected.fullmatch(line) if hasattr(expected, "fullmatch") else line == expected):
            raise Failure("line %r is not %r" % (line, expected))


def without_display():
    return {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}


def view_wrong_usage_and_missing_files_fail_before_any_window(paths):
    # No display at all: these must be told apart before one is needed.
    env = without_display()
    for arguments in ([], [paths.rifle, paths.rifle], [""], ["--model"]):
        expect_failure(run_for_failure([paths.view] + arguments, env), 2, [VIEW_USAGE[:-1]])
    helped = run_for_failure([paths.view, "--help"], env)
    if helped.returncode != 0 or helped.stdout.decode() != VIEW_USAGE or helped.stderr:
        raise Failure("--help: exit code %d, %r, %r" % (helped.returncode, helped.stdout, helped.stderr))
    missing = os.path.join(os.path.dirname(paths.rifle), "no-such-model.3ds")
    expect_failure(run_for_failure([paths.view, missing], env), 2,
                   ["kv248-view: cannot open %s: No such file or directory" % missing])


def view_file_without_a_model_fails_with_one_line(paths):
    server = XServer()
    try:
        expect_failure(run_for_failure([paths.view, paths.not_3ds], server.env), 2,
                       ["kv248-view: " + paths.not_3ds + NO_TRIANGLES[:-1]])
        # Told apart before a window opens: a directory is no file at all.
        directory = os.path.dirname(paths.not_3ds)
        expect_failure(run_for_failure([paths.view, directory], server.env), 2,
                       ["kv248-view: cannot open %s: is a directory" % directory])
    finally:
        server.stop()


# The snapshot.

def read_png(path):
    """(width, height, rgb rows top first) of an 8-bit RGB, non-interlaced PNG."""
    with open(path, "rb") as f:
        data = f.read()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise Failure("%s is not a PNG" % path)
    pos = 8
    header = None
    compressed = b""
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        crc, = struct.unpack(">I", data[pos + 8 + length:pos + 12 + length])
        if zlib.crc32(kind + body) & 0xffffffff != crc:
            raise Failure("bad CRC in chunk %r" % kind)
        if kind == b"IHDR":
            header = struct.unpack(">IIBBBBB", body)
        elif kind == b"IDAT":
            compressed += body
        elif kind == b"IEND":
            break
        pos += 12 + length
    width, height, depth, colour, _, _, interlace = header
    if depth != 8 or colour != 2 or interlace != 0:
        raise Failure("expected 8-bit RGB without interlace, got %s" % (header,))
    raw = zlib.decompress(compressed)
    stride = 3 * width
    rows = []
    previous = bytearray(stride)
    for y in range(height):
        kind = raw[y * (stride + 1)]
        line = bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            left = line[i - 3] if i >= 3 else 0
            up = previous[i]
            corner = previous[i - 3] if i >= 3 else 0
            if kind == 1:
                line[i] = (line[i] + left) & 0xff
            elif kind == 2:
                line[i] = (line[i] + up) & 0xff
            elif kind == 3:
                line[i] = (line[i] + (left + up) // 2) & 0xff
            elif kind == 4:
                p = left + up - corner
                pa, pb, pc = abs(p - left), abs(p - up), abs(p - corner)
                predictor = left if pa <= pb and pa <= pc else up if pb <= pc else corner
                line[i] = (line[i] + predictor) & 0xff
            elif kind != 0:
                raise Failure("unknown PNG filter %d" % kind)
        rows.append(bytes(line))
        previous = line
    return width, height, b"".join(rows)


class Scratch:
    """A private directory for the pictures of one case."""

    def __enter__(self):
        self.path = tempfile.mkdtemp(prefix="kv248-tools-e2e-")
        return self

    def __exit__(self, *exc):
        shutil.rmtree(self.path, ignore_errors=True)

    def file(self, name):
        return os.path.join(self.path, name)


def snapshot(paths, out, *arguments):
    """Runs kv248-snapshot; a failure unless it ends with 0 and says nothing."""
    result = run_for_failure([paths.snapshot] + list(arguments) + ["-o", out], without_display())
    if result.returncode != 0 or result.stdout or result.stderr:
        raise Failure("kv248-snapshot %s: exit code %d, %r" % (
            " ".join(arguments), result.returncode, result.stderr.decode(errors="replace")))
    return read_png(out)


def snapshot_demo_scene_shows_three_green_sphere_outlines(paths):
    with Scratch() as scratch:
        picture = harness.Picture(*snapshot(paths, scratch.file("first.png"), "--frames", "1"))
        if not harness.three_spheres_in_a_row(picture):
            raise Failure("not three wire spheres in a row: " + picture.describe())
        # By default the row has turned 29 degrees: still the scene, turned.
        turned = harness.Picture(*snapshot(paths, scratch.file("default.png")))
        if not harness.is_scene(turned) or turned.green == picture.green \
                or (turned.width, turned.height) != (SIZE, SIZE):
            raise Failure("the default picture: " + turned.describe())


def snapshot_model_is_framed_on_its_background(paths):
    with Scratch() as scratch:
        for name, model in (("rifle", paths.rifle), ("cube", paths.cube_without_map)):
            picture = ModelPicture(*snapshot(paths, scratch.file(name + ".png"), "--model", model))
            if (picture.width, picture.height) != (SIZE, SIZE) or not picture.framed() \
                    or len(picture.model) < SIZE * SIZE // 20:
                raise Failure("%s: %s" % (name, picture.describe()))
        cube = ModelPicture(*snapshot(paths, scratch.file("textured.png"), "--model",
                                      paths.cube_with_map))
        if not cube.framed() or cube.saturated < len(cube.model) // 2:
            raise Failure("the cube with its map: " + cube.describe())


def snapshot_size_and_frames_shape_the_picture(paths):
    with Scratch() as scratch:
        wide = ModelPicture(*snapshot(paths, scratch.file("wide.png"), "--model",
                                      paths.cube_without_map, "--size", "320x200", "--frames", "1"))
        # The projection keeps aspect 1 (as the window does): stretched, and
        # centred (at 0 degrees the cube faces the camera squarely).
        if (wide.width, wide.height) != (320, 200) or not framed_near(wide, 160, 100) \
                or not 1.45 <= wide.extent()[0] / wide.extent()[1] <= 1.75:
            raise Failure("320x200: " + wide.describe())
        first = ModelPicture(*snapshot(paths, scratch.file("a.png"), "--model", paths.rifle,
                                       "--frames", "1"))
        side = ModelPicture(*snapshot(paths, scratch.file("b.png"), "--model", paths.rifle,
                                      "--frames", "91"))
        # End-on at 0 degrees, side-on at 90: far wider.
        if not first.framed() or not side.framed() or side.extent()[0] < 2 * first.extent()[0]:
            raise Failure("frames 1: %s; frames 91: %s" % (first.describe(), side.describe()))


def snapshot_bad_arguments_get_the_usage_line(paths):
    with Scratch() as scratch:
        out = scratch.file("never.png")
        cases = [
            [],
            ["-o"],
            ["--model", paths.rifle],
            ["--size", "0x5", "-o", out],
            ["--size", "64", "-o", out],
            ["--size", "64x64x", "-o", out],
            ["--size", "4097x64", "-o", out],
            ["--size", "-64x64", "-o", out],
            ["--frames", "0", "-o", out],
            ["--frames", "-3", "-o", out],
            ["--frames", "1e3", "-o", out],
            ["--frames", "1000001", "-o", out],
            ["--bogus", "-o", out],
            ["extra", "-o", out],
            ["-o", out, "-o", out],
            ["--model", "", "-o", out],
            ["-o", ""],
        ]
        reason = re.compile(r"kv248-snapshot: \S.*")
        for arguments in cases:
            try:
                expect_failure(run_for_failure([paths.snapshot] + arguments, without_display()),
                               2, [reason, SNAPSHOT_USAGE])
            except Failure as failure:
                raise Failure("%s: %s" % (arguments, failure))
            if os.path.exists(out):
                raise Failure("%s wrote a picture" % arguments)


def snapshot_bad_files_fail_with_one_line(paths):
    with Scratch() as scratch:
        out = scratch.file("never.png")
        missing = scratch.file("missing.3ds")
        cases = [
            (["--model", missing, "-o", out], 2,
             "kv248-snapshot: cannot open %s: No such file or directory" % missing),
            (["--model", paths.not_3ds, "-o", out], 2, "kv248-snapshot: " + paths.not_3ds
             + NO_TRIANGLES[:-1]),
            (["-o", scratch.file("no-such-directory/out.png")], 1,
             "kv248-snapshot: cannot write %s: No such file or directory"
             % scratch.file("no-such-directory/out.png")),
            (["-o", scratch.path], 1, "kv248-snapshot: cannot write %s: Is a directory"
             % scratch.path),
        ]
        for arguments, code, line in cases:
            try:
                expect_failure(run_for_failure([paths.snapshot] + arguments, without_display()),
                               code, [line])
            except Failure as failure:
                raise Failure("%s: %s" % (arguments, failure))
            if os.path.exists(out):
                raise Failure("%s wrote a picture" % arguments)


def snapshot_pipes_and_special_files_never_block(paths):
    with Scratch() as scratch:
        out = scratch.file("out.png")
        # A model from a pipe is read once, whole.
        with open(paths.rifle, "rb") as f:
            rifle = f.read()
        try:
            piped = subprocess.run([paths.snapshot, "--model", "/dev/stdin", "-o", out],
                                   input=rifle, env=without_display(), stdout=subprocess.PIPE,
                                   stderr=subprocess.PIPE, timeout=WAIT)
        except subprocess.TimeoutExpired:
            raise Failure("a model from a pipe did not end")
        if piped.returncode != 0 or piped.stderr or not ModelPicture(*read_png(out)).framed():
            raise Failure("a model from a pipe: exit code %d, %r" % (piped.returncode, piped.stderr))
        # A FIFO without a writer reads as empty at once.
        fifo = scratch.file("fifo.3ds")
        os.mkfifo(fifo)
        expect_failure(run_for_failure([paths.snapshot, "--model", fifo, "-o", out],
                                       without_display()), 2, ["kv248-snapshot: " + fifo + NO_TRIANGLES[:-1]])
        expect_failure(run_for_failure([paths.snapshot, "--model", "/dev/zero", "-o", out],
                                       without_display()), 2,
                       ["kv248-snapshot: cannot open /dev/zero: is a device"])
        # A model whose map is a FIFO: the map is passed over, the model shown in its colour.
        model = scratch.file("cube.3DS")
        shutil.copy(paths.cube_with_map, model)
        os.mkfifo(scratch.file("test.png"))
        cube = ModelPicture(*snapshot(paths, out, "--model", model))
        if not cube.framed():
            raise Failure("the cube whose map is a FIFO: " + cube.describe())


def snapshot_failed_write_keeps_what_was_there(paths):
    with Scratch() as scratch:
        # A device is written in place and never replaced or removed.
        link = scratch.file("full.png")
        os.symlink("/dev/full", link)
        for target in ("/dev/full", link):
            expect_failure(run_for_failure([paths.snapshot, "-o", target], without_display()), 1,
                           ["kv248-snapshot: cannot write %s: No space left on device" % target])
        if not os.path.islink(link) or os.readlink(link) != "/dev/full" \
                or not stat.S_ISCHR(os.stat("/dev/full").st_mode):
            raise Failure("the link or the device was changed")
        if sorted(os.listdir(scratch.path)) != ["full.png"]:
            raise Failure("left behind: %s" % os.listdir(scratch.path))
        # A picture through a link replaces the file it names and keeps the link.
        target = scratch.file("target.png")
        with open(target, "wb") as f:
            f.write(b"old")
        os.symlink("target.png", scratch.file("link.png"))
        snapshot(paths, scratch.file("link.png"), "--frames", "1")
        if not os.path.islink(scratch.file("link.png")) or read_png(target)[:2] != (SIZE, SIZE):
            raise Failure("writing through a link")
        if sorted(os.listdir(scratch.path)) != ["full.png", "link.png", "target.png"]:
            raise Failure("left behind: %s" % os.listdir(scratch.path))


def snapshot_no_headless_context_says_why(paths):
    env = without_display()
    # No EGL vendor library: no display, and the reason is given.
    env["__EGL_VENDOR_LIBRARY_FILENAMES"] = "/nonexistent/kv248.json"
    with Scratch() as scratch:
        out = scratch.file("never.png")
        expect_failure(run_for_failure([paths.snapshot, "-o", out], env), 1,
                       [re.compile(r"kv248-snapshot: no headless GL context: \S.*")])
        if os.path.exists(out):
            raise Failure("a picture was written")


def camel_case(name):
    first, *rest = name.split("_")
    return first + "".join(part[:1].upper() + part[1:] for part in rest)


# view_left_arrow_pans_and_escape_quits is view.leftArrowPansAndEscapeQuits.
CASES = {}
for _name, _function in list(globals().items()):
    for _prefix in ("view_", "snapshot_"):
        if _name.startswith(_prefix) and callable(_function):
            CASES[_prefix[:-1] + "." + camel_case(_name[len(_prefix):])] = _function


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("case", choices=sorted(CASES))
    parser.add_argument("--view", required=True)
    parser.add_argument("--snapshot", required=True)
    parser.add_argument("--close-request", required=True)
    parser.add_argument("--data", required=True)
    parser.add_argument("--tools-data", required=True)
    arguments = parser.parse_args()
    try:
        CASES[arguments.case](Paths(arguments))
    except Failure as failure:
        print("FAILED: %s" % failure, file=sys.stderr)
        return 1
    print("passed: " + arguments.case)
    return 0


if __name__ == "__main__":
    sys.exit(main())
