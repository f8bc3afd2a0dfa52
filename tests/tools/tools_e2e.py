#!/usr/bin/env python3
"""kv248-view, kv248-snapshot and kv248-thumbnailer end to end.

The viewer runs in its own virtual X server per case and is driven with real
input (xdotool for keys, mouse buttons, drags and the wheel; a small X client
of ours for drops, which xdotool cannot send) as the example viewer's test
does; this file builds on that test's harness (tests/app/viewer_e2e.py). The
snapshot and the thumbnailer run without any display; their PNGs are decoded
here (zlib and the PNG filters, nothing else) and looked at. The thumbnailer
is also run as a file manager runs it, from the Exec line of its installed
entry, and its MIME type is asked of xdg-mime on an installed prefix. Every
wait polls a condition with a generous bound.

Usage: tools_e2e.py CASE --view PATH --snapshot PATH --thumbnailer PATH
                         --close-request PATH --send-drop PATH --build DIR
                         --data DIR --tools-data DIR
"""

import argparse
import os
import re
import shlex
import shutil
import stat
import struct
import subprocess
import sys
import tempfile
import threading
import time
import zlib

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "app"))
import viewer_e2e as harness  # noqa: E402
from viewer_e2e import WAIT, Failure, XServer, wait_for  # noqa: E402


class Skip(Exception):
    """What a case needs is not installed; CTest counts it as skipped."""


SKIPPED = 77  # the exit code CTest is told to count as a skip

SIZE = harness.SIZE
PIXELS_PER_UNIT = harness.PIXELS_PER_UNIT
BACKGROUND = (107, 112, 120)  # the model scene's clear colour in 8 bits
EXIT_CODES = "Exit codes: 0 done; 1 could not render or write; 2 bad arguments or input."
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

# A warning of the model's preparation: a map it names that is missing or unreadable.
VIEW_MISSING_MAP = re.compile(r"kv248-view: .*: .*\bmap\b.*")


class ModelViewer(harness.Viewer):
    """kv248-view with its arguments, in its own X server; found by its class hint."""

    class_name = "KV248View"

    # The cases' pictures are read at the size the viewer had before its
    # window grew: 256 x 256, unless a case asks for another.
    def __init__(self, program, close_request, arguments, cwd=None, resolution="256,256"):
        size = ["--resolution", resolution] if resolution else []
        super().__init__(program, close_request, size + list(arguments), cwd=cwd)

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

    def wait_for_title(self, expected):
        """Waits for a title: a string to equal, or a pattern to match."""
        def check():
            title = self.title()
            return expected.fullmatch(title) if hasattr(expected, "fullmatch") else title == expected
        try:
            wait_for("the title %r" % getattr(expected, "pattern", expected), check)
        except Failure as failure:
            raise Failure("%s; the title is %r" % (failure, self.title()))

    def still(self, unlike=None):
        """The picture once three screenshots in a row, a while apart, are the
        same (the turning stopped, the last input taken); with unlike (a
        ModelPicture), only a picture whose model differs from it."""
        previous = []

        def same(picture):
            model = ModelPicture(picture.width, picture.height, picture.rgb)
            if previous and previous[-1] != picture.rgb:
                del previous[:]
            previous.append(picture.rgb)
            settled = len(previous) >= 3 and bool(model.model) \
                and (unlike is None or model.model != unlike.model)
            if not settled:
                harness.time.sleep(0.1)
            return settled
        picture = self.wait_for_picture("a picture that stays the same"
                                        + (" and differs from %s" % unlike.describe() if unlike else ""),
                                        same)
        return ModelPicture(picture.width, picture.height, picture.rgb)

    def wait_for_exit(self):
        """The exit code; a failure unless it is 0 with nothing on standard
        error but warnings of missing maps."""
        try:
            code = self.process.wait(timeout=WAIT)
        except subprocess.TimeoutExpired:
            raise Failure("the viewer did not end")
        lines = self.stderr().splitlines()
        if code != 0 or not all(VIEW_MISSING_MAP.fullmatch(line) for line in lines):
            raise Failure("exit code %d, standard error: %r" % (code, self.stderr()))
        return code

    def stop_turning(self):
        self.wait_for_model("the model", ModelPicture.framed)
        self.keys("space")
        return self.still()

    def drag(self, button, start, end, modifier=None):
        """Presses the button at start, moves to end and lets go (with a key held, if given)."""
        self.focus()
        steps = []
        if modifier:
            steps += ["keydown", modifier]
        steps += ["mousemove", "--window", self.window, str(start[0]), str(start[1]),
                  "mousedown", str(button)]
        # In a few steps, as a hand moves.
        for i in range(1, 5):
            x = start[0] + (end[0] - start[0]) * i // 4
            y = start[1] + (end[1] - start[1]) * i // 4
            steps += ["mousemove", "--window", self.window, str(x), str(y)]
        steps += ["mouseup", str(button)]
        if modifier:
            steps += ["keyup", modifier]
        self.xdotool(*steps)

    def wheel(self, button, times):
        self.focus()
        self.xdotool("mousemove", "--window", self.window, "128", "128",
                     "click", "--repeat", str(times), "--delay", "10", str(button))

    def wait_for_stdout(self, description, condition):
        return wait_for(description, lambda: condition(self.stdout()))


class Paths:
    def __init__(self, arguments):
        self.view = arguments.view
        self.snapshot = arguments.snapshot
        self.thumbnailer = arguments.thumbnailer
        self.convert = arguments.convert
        self.close_request = arguments.close_request
        self.send_drop = arguments.send_drop
        self.build = arguments.build
        data = arguments.data
        tools_data = arguments.tools_data
        self.rifles = os.path.join(data, "3ds", "assimp-nonbsd")
        self.rifle = os.path.join(self.rifles, "mar_rifle.3ds")
        self.cube_without_map = os.path.join(data, "3ds", "assimp", "cube_with_diffuse_texture.3DS")
        self.cubes_missing_map = os.path.join(data, "3ds", "assimp", "cubes_with_alpha.3DS")
        self.flat = os.path.join(data, "3ds", "assimp", "UVTransformTest",
                                 "UVTransform_OffsetU0.56V0.5_ScaleU10V2_Rotate45.3DS")
        self.not_3ds = os.path.join(data, "3ds", "online3dviewer", "wrong.3ds")
        self.cube_with_map = os.path.join(tools_data, "cube", "cube_with_diffuse_texture.3DS")
        self.cube_map = os.path.join(tools_data, "cube", "test.png")


def viewer_case(*models, cwd=None):
    """Runs the decorated case with the viewer showing those models (Paths
    attributes); with cwd, in a scratch directory handed to the case as well."""
    def decorate(function):
        def run(paths):
            with Scratch() as scratch:
                viewer = ModelViewer(paths.view, paths.close_request,
                                     [getattr(paths, m) for m in models],
                                     cwd=scratch.path if cwd else None)
                try:
                    if cwd:
                        function(viewer, paths, scratch)
                    else:
                        function(viewer)
                finally:
                    viewer.stop()
        return run
    return decorate


def title_of(name, place, count):
    return "%s \u2014 %d/%d" % (name, place, count)


RIFLE_TITLE = title_of("mar_rifle.3ds", 1, 1)


@viewer_case("rifle")
def view_title_names_the_file_and_its_place(viewer):
    viewer.wait_for_title(RIFLE_TITLE)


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
def view_missing_map_is_said_once_and_the_model_still_shows(viewer):
    first = viewer.wait_for_model("the cubes, their map missing", ModelPicture.framed)
    # Many frames later (the cubes have turned on), still one line.
    viewer.wait_for_model("the cubes turned", lambda p: p.framed() and p.model != first.model)
    viewer.keys("Escape")
    code = viewer.process.wait(timeout=WAIT)
    # One line naming the map and its material.
    lines = viewer.stderr().splitlines()
    prefix = "kv248-view: %s: " % viewer_arguments(viewer)[0]
    if code != 0 or len(lines) != 1 or not lines[0].startswith(prefix) \
            or "beretta_.jpg" not in lines[0].lower() or '"01 - Default"' not in lines[0]:
        raise Failure("exit code %d, standard error %r" % (code, viewer.stderr()))


def viewer_arguments(viewer):
    """The models the viewer was given, its window's size left out."""
    arguments = viewer.process.args[1:]
    return arguments[2:] if arguments[:1] == ["--resolution"] else arguments


@viewer_case("cube_without_map")
def view_left_arrow_pans_and_escape_quits(viewer):
    # Stopped, so that only the pan moves it: ten presses of 0.1 units.
    start = viewer.stop_turning()
    x, y = start.centre()
    viewer.keys(*["Left"] * 10)
    moved = viewer.still(unlike=start)
    # A unit at the depth of the centre; the nearer corners that make the
    # outline move more.
    dx = moved.centre()[0] - x
    if not -2.2 * PIXELS_PER_UNIT <= dx <= -0.85 * PIXELS_PER_UNIT or abs(moved.centre()[1] - y) > 3:
        raise Failure("not moved left by a unit: %s, then %s" % (start.describe(), moved.describe()))
    viewer.keys("Escape")
    viewer.wait_for_exit()


@viewer_case("cube_without_map")
def view_zoom_keys_and_right_click_reset(viewer):
    start = viewer.stop_turning()
    height = start.extent()[1]
    # 60 -> 70 degrees: tan 30 / tan 35 = 0.82 times the size; then 70 -> 55
    # degrees: tan 35 / tan 27.5 = 1.35 times larger, about the middle, and
    # still whole in the window (the cube fills most of it at the start).
    viewer.keys(*["s"] * 10)
    wider = viewer.still(unlike=start)
    if not wider.extent()[1] < 0.9 * height:
        raise Failure("'s' did not widen the view: %s, then %s" % (start.describe(), wider.describe()))
    viewer.keys(*["a"] * 15)
    larger = viewer.still(unlike=wider)
    # About the middle of the window: the cube's centre moves out from it
    # as the picture grows.
    grown = larger.extent()[1] / wider.extent()[1]
    centre = [SIZE / 2 + grown * (c - SIZE / 2) for c in wider.centre()]
    if grown < 1.25 or not framed_near(larger, *centre, tolerance=4):
        raise Failure("'a' did not narrow the view: %s, then %s" % (wider.describe(), larger.describe()))
    # The right button puts the field of view (and the pan) back; the cube
    # stays as it was turned.
    viewer.keys("Left")
    viewer.xdotool("mousemove", "--window", viewer.window, "200", "200", "click", "3")
    reset = viewer.still(unlike=larger)
    if len(reset.model ^ start.model) > len(start.model) // 100:
        raise Failure("not the start picture: %s, then %s" % (start.describe(), reset.describe()))


@viewer_case("rifle")
def view_space_stops_and_restarts_the_turning(viewer):
    stopped = viewer.stop_turning()
    # Turning, the rifle moves 6 degrees between two screenshots; stopped, a
    # row of them stays the same.
    for _ in range(5):
        again = viewer.shot()
        if again is None or ModelPicture(again.width, again.height, again.rgb).model != stopped.model:
            raise Failure("the picture changed while stopped")
    viewer.keys("space")
    viewer.wait_for_model("the rifle turning again", lambda p: p.framed() and p.model != stopped.model)


def cpu_seconds(pid):
    """User and system time the process has used so far."""
    with open("/proc/%d/stat" % pid) as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


@viewer_case("rifle")
def view_a_still_viewer_sleeps(viewer):
    """Stopped and untouched, it waits for events: under 2 % of a core over 3 s."""
    viewer.stop_turning()
    before = cpu_seconds(viewer.process.pid)
    start = time.monotonic()
    # Measured over a span of time: this is what is measured, not a wait for something.
    time.sleep(3.0)
    used = cpu_seconds(viewer.process.pid) - before
    spent = time.monotonic() - start
    if used > 0.02 * spent:
        raise Failure("still, it used %.2f s of CPU in %.1f s" % (used, spent))
    # Input still draws at once.
    picture = viewer.still()
    viewer.keys("Left")
    viewer.wait_for_model("the rifle panned", lambda p: p.model != picture.model)


def view_the_window_takes_its_resolution_and_goes_full_screen(paths):
    viewer = ModelViewer(paths.view, paths.close_request, [paths.rifle], resolution=None)
    try:
        def size():
            return viewer.client_size() if hasattr(viewer, "client_size") else None

        def geometry():
            text = viewer.x(["xdotool", "getwindowgeometry", "--shell", viewer.window])
            fields = dict(line.split("=", 1) for line in text.split() if "=" in line)
            return int(fields["WIDTH"]), int(fields["HEIGHT"])
        wait_for("the default size", lambda: geometry() == (1000, 700))
        viewer.keys("f")
        wait_for("full screen", lambda: geometry() == (800, 600))
        viewer.keys("F11")
        wait_for("the size it had", lambda: geometry() == (1000, 700))
        viewer.keys("Escape")
        viewer.wait_for_exit()
    finally:
        viewer.stop()
    expect_failure(run_for_failure([paths.view, "--resolution", "0,5", paths.rifle], without_display()), 2,
                   [bad_arguments("kv248-view")])


@viewer_case("rifle")
def view_left_drag_orbits_about_the_centre(viewer):
    start = viewer.stop_turning()
    # 180 px at half a degree a pixel: a quarter turn about the vertical
    # axis, whatever turn the rifle stopped at; four of them are a whole turn
    # and bring back the start picture. Each turned picture stays about the
    # middle (a pan of 180 px would take the rifle out of the window).
    turned = start
    for quarter in range(1, 5):
        viewer.drag(1, (40, 128), (220, 128))
        turned = viewer.still(unlike=turned)
        if not framed_near(turned, SIZE / 2, SIZE / 2, 40):
            raise Failure("turn %d/4 not about the centre: %s, then %s"
                          % (quarter, start.describe(), turned.describe()))
    if len(turned.model ^ start.model) > len(start.model) // 100:
        raise Failure("four quarter turns are not a whole one: %s, then %s"
                      % (start.describe(), turned.describe()))
    # Tilting stops short of the poles: past the pole, dragging on changes nothing.
    viewer.drag(1, (128, 10), (128, 250))
    top = viewer.still(unlike=turned)
    viewer.drag(1, (128, 10), (128, 250))
    if viewer.still().model != top.model:
        raise Failure("the tilt went on past its bound")
    # Waits for the picture to change: a failure if dragging up does not tilt back.
    viewer.drag(1, (128, 250), (128, 10))
    viewer.still(unlike=top)


@viewer_case("cube_without_map")
def view_middle_drag_and_shift_drag_pan(viewer):
    start = viewer.stop_turning()
    x0, y0 = start.centre()
    # The scene follows the pointer: its centre by the distance dragged, its
    # nearer side (and so the middle of the picture) a little more.
    viewer.drag(2, (100, 100), (120, 100))
    moved = viewer.still(unlike=start)
    dx = moved.centre()[0] - x0
    if not 19 <= dx <= 44 or abs(moved.centre()[1] - y0) > 3:
        raise Failure("middle drag: from %s to %s" % ((x0, y0), moved.centre()))
    viewer.drag(1, (100, 100), (100, 80), modifier="shift")
    raised = viewer.still(unlike=moved)
    dy = raised.centre()[1] - moved.centre()[1]
    if not -44 <= dy <= -19 or abs(raised.centre()[0] - moved.centre()[0]) > 3:
        raise Failure("shift drag: from %s to %s" % (moved.centre(), raised.centre()))
    # Off the axis the perspective widens the cube a little, by how much
    # depends on the turn it stopped at; a turn of the 10 degrees dragged
    # would change it more, and would not move its centre.
    if abs(raised.extent()[0] - start.extent()[0]) > 0.08 * start.extent()[0]:
        raise Failure("the pan turned the cube: %s, then %s" % (start.describe(), raised.describe()))


@viewer_case("cube_without_map")
def view_wheel_zooms_within_bounds(viewer):
    start = viewer.stop_turning()
    height = start.extent()[1]
    # Down moves away; up comes back nearer. From a little away, so that the
    # nearer cube is still whole in the window.
    viewer.wheel(5, 3)
    away = viewer.still(unlike=start)
    if not away.extent()[1] < 0.85 * height:
        raise Failure("wheel down: %s, then %s" % (start.describe(), away.describe()))
    viewer.wheel(4, 2)
    nearer = viewer.still(unlike=away)
    # Towards the centre: larger, and about where it was (the perspective
    # of a nearer camera shifts a turned cube's outline a little).
    if not nearer.framed() or not nearer.extent()[1] > 1.15 * away.extent()[1] \
            or abs(nearer.centre()[0] - away.centre()[0]) > 8:
        raise Failure("wheel up: %s, then %s" % (away.describe(), nearer.describe()))
    # Far out the distance stops: more steps change nothing.
    viewer.wheel(5, 40)
    far = viewer.still(unlike=nearer)
    viewer.wheel(5, 10)
    if viewer.still().model != far.model or far.extent()[1] > 0.3 * height:
        raise Failure("zoomed out without bound, or not far: %s" % far.describe())
    viewer.wheel(4, 60)
    near = viewer.still(unlike=far)
    viewer.wheel(4, 10)
    if viewer.still().model != near.model:
        raise Failure("zoomed in without bound")


@viewer_case("rifle")
def view_r_resets_the_view(viewer):
    start = viewer.wait_for_model("the rifle", ModelPicture.framed)
    viewer.keys("space")
    viewer.drag(1, (40, 40), (200, 200))
    viewer.drag(2, (100, 100), (150, 150))
    viewer.wheel(4, 4)
    viewer.keys("a", "a", "a", "Left")
    moved = viewer.still()
    if framed_near(moved, SIZE / 2, SIZE / 2, 10):
        raise Failure("the view did not move: %s" % moved.describe())
    viewer.keys("r")
    # Back to the start: centred, at its start size, turning again.
    viewer.wait_for_model("the start view", lambda p: framed_near(p, *start.centre(), tolerance=12)
                          and abs(p.extent()[1] - start.extent()[1]) <= 0.35 * start.extent()[1])
    reset = viewer.wait_for_model("the rifle", ModelPicture.framed)
    viewer.wait_for_model("the rifle turning", lambda p: p.framed() and p.model != reset.model)


@viewer_case("cube_without_map", "rifle", "rifles")
def view_page_keys_step_through_files_and_directories(viewer):
    viewer.wait_for_title(title_of("cube_with_diffuse_texture.3DS", 1, 4))
    viewer.keys("Next")
    viewer.wait_for_title(title_of("mar_rifle.3ds", 2, 4))
    viewer.keys("Next")
    viewer.wait_for_title(title_of("mar_rifle.3ds", 3, 4))
    viewer.keys("Next")
    viewer.wait_for_title(title_of("mp5_sil.3ds", 4, 4))
    viewer.wait_for_model("the small rifle", ModelPicture.framed)
    viewer.keys("Next")
    viewer.wait_for_title(title_of("cube_with_diffuse_texture.3DS", 1, 4))
    viewer.keys("Prior")
    viewer.wait_for_title(title_of("mp5_sil.3ds", 4, 4))


@viewer_case("not_3ds", "rifle")
def view_file_that_cannot_be_shown_says_why_and_the_viewer_goes_on(viewer):
    reason = viewer_arguments(viewer)[0] + NO_TRIANGLES[:-1]
    viewer.wait_for_title(title_of("wrong.3ds", 1, 2) + " \u2014 " + reason)
    picture = viewer.shot()
    if picture is None or ModelPicture(picture.width, picture.height, picture.rgb).model:
        raise Failure("something is shown for a file that cannot be")
    viewer.keys("Next")
    viewer.wait_for_title(title_of("mar_rifle.3ds", 2, 2))
    viewer.wait_for_model("the rifle", ModelPicture.framed)
    viewer.keys("Escape")
    viewer.process.wait(timeout=WAIT)
    if viewer.process.returncode != 0 or viewer.stderr() != "kv248-view: " + reason + "\n":
        raise Failure("exit code %d, standard error %r" % (viewer.process.returncode, viewer.stderr()))


def view_dropped_files_and_folders_open_as_the_command_line(paths):
    viewer = ModelViewer(paths.view, paths.close_request, [paths.cube_without_map])
    try:
        viewer.wait_for_title(title_of("cube_with_diffuse_texture.3DS", 1, 1))
        viewer.x([paths.send_drop, viewer.window, paths.rifles])
        viewer.wait_for_title(title_of("mar_rifle.3ds", 1, 2))
        viewer.wait_for_model("the rifle", ModelPicture.framed)
        viewer.x([paths.send_drop, viewer.window, paths.cube_with_map, paths.not_3ds, paths.rifle])
        viewer.wait_for_title(title_of("cube_with_diffuse_texture.3DS", 1, 3))
        viewer.wait_for_model("the cube in the colours of its map",
                              lambda p: p.framed() and p.saturated > len(p.model) // 2)
        viewer.keys("Next")
        viewer.wait_for_title(re.compile(re.escape(title_of("wrong.3ds", 2, 3)) + " \u2014 .*"))
    finally:
        viewer.stop()


@viewer_case("rifle", cwd=True)
def view_f12_saves_the_view_under_a_new_name(viewer, paths, scratch):
    viewer.wait_for_model("the rifle", ModelPicture.framed)
    saved = re.compile(r"kv248-view: saved the view to (.*)\n")
    viewer.keys("F12")
    first = viewer.wait_for_stdout("a line naming the picture", lambda text: saved.findall(text))[0]
    if os.path.dirname(first) != os.path.realpath(scratch.path):
        raise Failure("saved to %s, not in the current directory" % first)
    width, height, rgb = read_png(first)
    if (width, height) != (SIZE, SIZE):
        raise Failure("%dx%d, not the window's size" % (width, height))
    # The view itself: the frame drawn, not an empty or cleared buffer.
    saved_view = ModelPicture(width, height, rgb)
    if not saved_view.framed():
        raise Failure("the picture shows no framed rifle: " + saved_view.describe())
    with open(first, "rb") as f:
        kept = f.read()
    viewer.xdotool("windowsize", viewer.window, "300", "200")
    # The viewer has taken the resize when it has drawn the model framed in
    # the new size; only then is the second F12 judged.
    viewer.wait_for_picture("the resized window drawn", lambda p: (p.width, p.height) == (300, 200) and ModelPicture(p.width, p.height, p.rgb).framed())
    viewer.keys("F12")
    names = viewer.wait_for_stdout("a second line", lambda text: len(saved.findall(text)) == 2 and saved.findall(text))
    second = names[1]
    if second == first or read_png(second)[:2] != (300, 200):
        raise Failure("the second picture: %s, %s" % (second, read_png(second)[:2]))
    with open(first, "rb") as f:
        if f.read() != kept:
            raise Failure("the first picture was overwritten")
    if sorted(os.listdir(scratch.path)) != sorted(os.path.basename(n) for n in names):
        raise Failure("left in the directory: %s" % os.listdir(scratch.path))


@viewer_case("rifle", cwd=True)
def view_f12_passes_over_links_and_folders(viewer, paths, scratch):
    # The first free name is neither a link (to a file on another file
    # system, or to nothing) nor a folder; the picture is made where it goes,
    # not beside where a link leads.
    elsewhere = tempfile.mkdtemp(prefix="kv248-tools-e2e-", dir="/dev/shm" if os.path.isdir("/dev/shm") else None)
    try:
        target = os.path.join(elsewhere, "target.png")
        with open(target, "wb") as f:
            f.write(b"kept")
        os.symlink(target, scratch.file("kv248-view-mar_rifle.png"))
        os.symlink("nowhere.png", scratch.file("kv248-view-mar_rifle-2.png"))
        os.mkdir(scratch.file("kv248-view-mar_rifle-3.png"))
        viewer.wait_for_model("the rifle", ModelPicture.framed)
        viewer.keys("F12")
        saved = re.compile(r"kv248-view: saved the view to (.*)\n")
        try:
            name = viewer.wait_for_stdout("a line naming the picture", lambda text: saved.findall(text))[0]
        except Failure as failure:
            raise Failure("%s; standard error %r" % (failure, viewer.stderr()))
        if name != os.path.join(os.path.realpath(scratch.path), "kv248-view-mar_rifle-4.png"):
            raise Failure("saved to %s; standard error %r" % (name, viewer.stderr()))
        if not ModelPicture(*read_png(name)).framed():
            raise Failure("the picture shows no framed rifle")
        with open(target, "rb") as f:
            if f.read() != b"kept" or os.listdir(elsewhere) != ["target.png"]:
                raise Failure("written through the link, or beside its target: %s" % os.listdir(elsewhere))
        if sorted(os.listdir(scratch.path)) != ["kv248-view-mar_rifle-%s.png" % n for n in (2, 3, 4)] \
                + ["kv248-view-mar_rifle.png"] or not os.path.islink(scratch.file("kv248-view-mar_rifle-2.png")):
            raise Failure("left in the directory: %s" % os.listdir(scratch.path))
    finally:
        shutil.rmtree(elsewhere, ignore_errors=True)


@viewer_case("rifle")
def view_h_prints_the_bindings(viewer):
    viewer.wait_for_model("the rifle", ModelPicture.framed)
    viewer.keys("h")
    text = viewer.wait_for_stdout("the bindings", lambda t: "Escape" in t and t)
    for binding in ("left drag", "middle or Shift+left drag", "arrow keys", "wheel", "a / s", "space",
                    "  r  ", "right click", "Page Down", "F12", "  h  "):
        if binding not in text:
            raise Failure("%r is not in %r" % (binding, text))


@viewer_case("cube_without_map")
def view_picture_keeps_its_aspect_ratio_when_resized(viewer):
    square = viewer.stop_turning()
    ratio = square.extent()[0] / square.extent()[1]
    x, y = square.centre()
    for width, height in ((512, 256), (200, 400)):
        viewer.xdotool("windowsize", viewer.window, str(width), str(height))
        viewer.wait_for_picture("the %dx%d window" % (width, height),
                                lambda p: (p.width, p.height) == (width, height))
        shaped = viewer.still()
        got = shaped.extent()[0] / shaped.extent()[1]
        # The shorter side spans the field of view: the picture scales with it.
        scale = min(width, height) / SIZE
        if abs(got - ratio) > 0.08 * ratio or abs(shaped.extent()[1] - scale * square.extent()[1]) > 6 \
                or not framed_near(shaped, width / 2 + scale * (x - SIZE / 2),
                                   height / 2 + scale * (y - SIZE / 2), 6):
            raise Failure("%dx%d: %s (square: %s)" % (width, height, shaped.describe(), square.describe()))


def view_model_reloads_when_its_file_changes(paths):
    with Scratch() as scratch:
        model = scratch.file("model.3ds")
        shutil.copy(paths.rifle, model)  # its map is not beside it: grey
        viewer = ModelViewer(paths.view, paths.close_request, [model])
        try:
            viewer.wait_for_model("the grey rifle", lambda p: p.framed() and p.saturated == 0)
            shutil.copy(paths.cube_map, scratch.file("test.png"))
            shutil.copy(paths.cube_with_map, scratch.file("new.3ds"))
            os.replace(scratch.file("new.3ds"), model)
            viewer.wait_for_model("the cube in the colours of its map",
                                  lambda p: p.framed() and p.saturated > len(p.model) // 2)
            viewer.wait_for_title(title_of("model.3ds", 1, 1))
        finally:
            viewer.stop()


@viewer_case("rifle")
def view_close_request_quits_with_zero(viewer):
    viewer.wait_for_title(RIFLE_TITLE)
    viewer.send_close_request()
    viewer.wait_for_exit()


def run_for_failure(command, env, cwd=None):
    try:
        return subprocess.run(command, env=env, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                              timeout=WAIT, cwd=cwd)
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


def bad_arguments(program):
    return re.compile(re.escape(program) + r": bad arguments: \S.*")


def view_wrong_usage_and_missing_files_fail_before_any_window(paths):
    # No display at all: these must be told apart before one is needed.
    env = without_display()
    for arguments in ([], [""], ["--model", paths.rifle], ["--bogus", paths.rifle], ["-q", paths.rifle]):
        try:
            expect_failure(run_for_failure([paths.view] + arguments, env), 2, [bad_arguments("kv248-view")])
        except Failure as failure:
            raise Failure("%s: %s" % (arguments, failure))
    missing = os.path.join(os.path.dirname(paths.rifle), "no-such-model.3ds")
    expect_failure(run_for_failure([paths.view, missing], env), 2,
                   ["kv248-view: cannot open %s: No such file or directory" % missing])
    empty = tempfile.mkdtemp(prefix="kv248-tools-e2e-")
    try:
        expect_failure(run_for_failure([paths.view, empty], env), 2,
                       ["kv248-view: %s: no model files in it" % empty])
    finally:
        os.rmdir(empty)


def view_info_tells_what_a_model_holds_without_a_window(paths):
    result = run_for_failure([paths.view, "--info", paths.cubes_missing_map, paths.rifle], without_display())
    text = result.stdout.decode()
    expected = [
        paths.cubes_missing_map + ": 5 objects, 130 vertices, 60 faces, 5 materials",
        '  object "Quader01": 26 vertices, 12 faces',
        # Map names as the file writes them, as the warnings give them.
        '  material "01 - Default": diffuse 109 0 5, map BERETTA_.JPG (missing)',
        "  missing maps: BERETTA_.JPG",
        paths.rifle + ": ",
        "  missing maps: none",
    ]
    if result.returncode != 0 or any(line not in text for line in expected):
        raise Failure("exit code %d, %r" % (result.returncode, text))
    if "map m_rifl.bmp" not in text.split(paths.rifle + ":")[1]:
        raise Failure("the rifle's map is not named: %r" % text)
    expect_failure(run_for_failure([paths.view, "--info", paths.not_3ds], without_display()), 2,
                   ["kv248-view: " + paths.not_3ds + NO_TRIANGLES[:-1]])


def view_file_without_a_model_fails_with_one_line(paths):
    server = XServer()
    try:
        expect_failure(run_for_failure([paths.view, paths.not_3ds], server.env), 2,
                       ["kv248-view: " + paths.not_3ds + NO_TRIANGLES[:-1]])
        # Told apart before a window opens: a device is no model file.
        expect_failure(run_for_failure([paths.view, "/dev/zero"], server.env), 2,
                       ["kv248-view: cannot open /dev/zero: is a device"])
    finally:
        server.stop()


def tools_help_and_version_everywhere(paths):
    for program, name in ((paths.view, "kv248-view"), (paths.snapshot, "kv248-snapshot"),
                          (paths.thumbnailer, "kv248-thumbnailer")):
        for flag in ("--help", "-h"):
            helped = run_for_failure([program, flag], without_display())
            text = helped.stdout.decode()
            if helped.returncode != 0 or helped.stderr or EXIT_CODES not in text \
                    or "Usage: " + name not in text:
                raise Failure("%s %s: exit code %d, %r, %r" % (name, flag, helped.returncode, text,
                                                              helped.stderr))
        version = run_for_failure([program, "--version"], without_display())
        if version.returncode != 0 or not re.fullmatch(re.escape(name) + r" \d+\.\d+\.\d+\n",
                                                       version.stdout.decode()):
            raise Failure("%s --version: %d, %r" % (name, version.returncode, version.stdout))
    text = run_for_failure([paths.view, "--help"], without_display()).stdout.decode()
    if "F12" not in text or "Page Down" not in text:
        raise Failure("kv248-view --help does not list the bindings: %r" % text)


def tools_mistakes_are_named_first(paths):
    """An unknown option or an extra argument is named before anything else
    that is wrong (a required option missing); a number that is not finite
    is refused in every numeric option."""
    not_expected = "bad arguments: The following argument was not expected: "
    rows = [
        (paths.view, ["--bogus"], not_expected + "--bogus"),
        (paths.view, ["-q"], not_expected + "-q"),
        (paths.snapshot, ["--bogus"], not_expected + "--bogus"),
        (paths.thumbnailer, ["--bogus"], not_expected + "--bogus"),
        (paths.thumbnailer, ["-s", "64", paths.rifle, "out.png", "extra"], not_expected + "extra"),
        (paths.convert, ["--bogus"], not_expected + "--bogus"),
    ]
    for value in ("nan", "NaN", "inf", "-inf", "1e999"):
        finite = "bad arguments: %%s: not a finite number: %s" % value
        rows += [
            (paths.snapshot, ["--angle=" + value, "-o", "never.png"], finite % "--angle"),
            (paths.snapshot, ["--frames=" + value, "-o", "never.png"], finite % "--frames"),
            (paths.thumbnailer, ["-s", value, paths.rifle, "never.png"], finite % "--size"),
        ]
    with Scratch() as scratch:
        for program, arguments, line in rows:
            if program == "none":
                continue
            name = os.path.basename(program)
            try:
                expect_failure(run_for_failure([program] + arguments, without_display(), cwd=scratch.path), 2,
                               [name + ": " + line])
            except Failure as failure:
                raise Failure("%s %s: %s" % (name, arguments, failure))
            if os.listdir(scratch.path):
                raise Failure("%s %s wrote %s" % (name, arguments, os.listdir(scratch.path)))


def traced_env():
    """The environment of a program run under strace: LeakSanitizer (in a
    sanitizer build) cannot work under ptrace and would end the program."""
    env = without_display()
    env["ASAN_OPTIONS"] = ":".join(filter(None, [env.get("ASAN_OPTIONS"), "detect_leaks=0"]))
    return env


def opened_paths(command):
    """The paths a command opens (strace), or None when it cannot be traced here."""
    if not shutil.which("strace"):
        return None
    with tempfile.TemporaryDirectory() as scratch:
        log = os.path.join(scratch, "trace")
        result = run_for_failure(["strace", "-f", "-qq", "-e", "trace=open,openat", "-o", log] + command,
                                 traced_env())
        if result.returncode != 0 or not os.path.exists(log):
            raise Failure("%s under strace: exit code %d, %r" % (command[0], result.returncode, result.stderr))
        with open(log, errors="replace") as f:
            return re.findall(r'open(?:at)?\((?:[^,]*, )?"([^"]*)"', f.read())


def tools_reading_opens_no_gl_driver(paths):
    """Reading a model needs no GL: the converter and --info open nothing of Mesa's drivers."""
    if subprocess.run(["strace", "-qq", "-o", os.devnull, "true"], stdout=subprocess.DEVNULL,
                      stderr=subprocess.DEVNULL).returncode != 0 if shutil.which("strace") else True:
        raise Skip("strace cannot trace here")
    # Where the drivers are: the directory of what a snapshot, which draws, opens.
    with Scratch() as scratch:
        drawn = opened_paths([paths.snapshot, "--model", paths.rifle, "-o", scratch.file("a.png")])
        drivers = sorted({os.path.dirname(p) for p in drawn if p.endswith("_dri.so")})
        if not drivers:
            raise Failure("the snapshot opened no *_dri.so: the check would prove nothing")
        commands = [[paths.view, "--info", paths.rifle]]
        if paths.convert != "none":
            commands.append([paths.convert, paths.rifle, scratch.file("a.glb")])
        for command in commands:
            opened = [p for p in opened_paths(command) if any(p.startswith(d + "/") for d in drivers)]
            if opened:
                raise Failure("%s opened %s" % (" ".join(command), opened[0]))


# The snapshot.

def read_png(path, channels=3):
    """(width, height, pixel rows top first) of an 8-bit RGB (channels 3) or
    RGBA (channels 4) non-interlaced PNG."""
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
    if depth != 8 or colour != {3: 2, 4: 6}[channels] or interlace != 0:
        raise Failure("expected 8-bit %s without interlace, got %s"
                      % ({3: "RGB", 4: "RGBA"}[channels], header))
    raw = zlib.decompress(compressed)
    n = channels
    stride = n * width
    rows = []
    previous = bytearray(stride)
    for y in range(height):
        kind = raw[y * (stride + 1)]
        line = bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            left = line[i - n] if i >= n else 0
            up = previous[i]
            corner = previous[i - n] if i >= n else 0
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


MISSING_MAP = re.compile(r"kv248-snapshot: .*: .*\bmap\b.*")


def snapshot(paths, out, *arguments):
    """Runs kv248-snapshot; a failure unless it ends with 0 and says
    nothing but the warnings of maps that are missing."""
    result = run_for_failure([paths.snapshot] + list(arguments) + ["-o", out], without_display())
    warnings = result.stderr.decode(errors="replace").splitlines()
    if result.returncode != 0 or result.stdout or not all(MISSING_MAP.fullmatch(w) for w in warnings):
        raise Failure("kv248-snapshot %s: exit code %d, %r" % (
            " ".join(arguments), result.returncode, result.stderr.decode(errors="replace")))
    return read_png(out)


GL117 = "/usr/share/games/gl-117"


def snapshot_texture_paths_find_maps_where_users_keep_them(paths):
    """gl-117 keeps its maps in ../textures: --texture-path finds them, letter case ignored."""
    model = os.path.join(GL117, "models", "gl-14.3ds")
    if not os.path.exists(model):
        raise Skip("gl-117-data is not installed")
    textures = os.path.join(GL117, "textures")
    with Scratch() as scratch:
        out = scratch.file("plain.png")
        plain = run_for_failure([paths.snapshot, "--model", model, "-o", out], without_display())
        said = plain.stderr.decode(errors="replace").splitlines()
        folder = os.path.join(GL117, "models") + "/"
        if plain.returncode != 0 or not said or not all(line.endswith(" not found in " + folder) for line in said):
            raise Failure("without a texture path: exit code %d, %r" % (plain.returncode, said))
        untextured = ModelPicture(*read_png(out))
        mapped = run_for_failure([paths.snapshot, "--model", model, "--texture-path", "/nowhere",
                                  "--texture-path", textures, "-o", out], without_display())
        if mapped.returncode != 0 or mapped.stderr:
            raise Failure("with the texture path: exit code %d, %r" % (mapped.returncode, mapped.stderr))
        textured = ModelPicture(*read_png(out))
        if textured.saturated <= untextured.saturated:
            raise Failure("the maps do not show: %s, then %s" % (untextured.describe(), textured.describe()))
        # Not found anywhere: the warning names every folder searched.
        missing = run_for_failure([paths.snapshot, "--model", model, "--texture-path", "/nowhere", "-o", out],
                                  without_display())
        lines = missing.stderr.decode(errors="replace").splitlines()
        if not lines or not all(line.endswith(" not found in %s, /nowhere" % folder) for line in lines):
            raise Failure("the folders searched are not named: %r" % lines)
    info = run_for_failure([paths.view, "--info", "--texture-path", textures, model], without_display())
    if info.returncode != 0 or "missing maps: none" not in info.stdout.decode():
        raise Failure("kv248-view --info with the texture path: %r" % info.stdout)


def snapshot_camera_options_are_the_viewers(paths):
    with Scratch() as scratch:
        def shot(name, *arguments):
            snapshot(paths, scratch.file(name), "--model", paths.rifle, *arguments)
            with open(scratch.file(name), "rb") as f:
                return f.read()

        if shot("a.png", "--angle", "30") != shot("b.png", "--camera-azimuth-angle", "30"):
            raise Failure("--camera-azimuth-angle is not --angle")
        default = ModelPicture(*snapshot(paths, scratch.file("c.png"), "--model", paths.rifle))
        above = ModelPicture(*snapshot(paths, scratch.file("d.png"), "--model", paths.rifle,
                                       "--camera-elevation-angle", "80"))
        narrow = ModelPicture(*snapshot(paths, scratch.file("e.png"), "--model", paths.rifle,
                                        "--camera-view-angle", "30"))
        if above.model == default.model:
            raise Failure("--camera-elevation-angle changes nothing")
        if len(narrow.model) <= 2 * len(default.model):
            raise Failure("a narrower view does not show the model larger: %s, then %s"
                          % (default.describe(), narrow.describe()))
        for arguments in (["--camera-elevation-angle", "95"], ["--camera-view-angle", "nan"],
                          ["--camera-view-angle", "0"], ["--angle", "5", "--camera-azimuth-angle", "5"]):
            expect_failure(run_for_failure([paths.snapshot, "--model", paths.rifle, "-o", scratch.file("f.png")]
                                           + arguments, without_display()), 2, [bad_arguments("kv248-snapshot")])


def snapshot_ref_compares_with_a_reference_and_keeps_the_difference(paths):
    with Scratch() as scratch:
        reference = scratch.file("reference.png")
        snapshot(paths, reference, "--model", paths.rifle)
        same = run_for_failure([paths.snapshot, "--model", paths.rifle, "--ref", reference,
                                "-o", scratch.file("same.png")], without_display())
        if same.returncode != 0 or same.stderr or os.path.exists(scratch.file("same.diff.png")):
            raise Failure("the same picture: exit code %d, %r" % (same.returncode, same.stderr))
        turned = run_for_failure([paths.snapshot, "--model", paths.rifle, "--angle", "40", "--ref", reference,
                                  "-o", scratch.file("turned.png")], without_display())
        difference = scratch.file("turned.diff.png")
        expect_failure(turned, 1, [re.compile(re.escape("kv248-snapshot: %s is not %s: " % (
            scratch.file("turned.png"), reference)) + r"[0-9.]+ % of the pixels differ .*; where, in "
            + re.escape(difference))])
        width, height, rgb = read_png(difference)
        if (width, height) != (256, 256) or not any(rgb[i:i + 3] == b"\xff\x00\x00" for i in range(0, len(rgb), 3)):
            raise Failure("the difference image shows no difference")
        loose = run_for_failure([paths.snapshot, "--model", paths.rifle, "--angle", "40", "--ref", reference,
                                 "--ref-threshold", "1", "-o", scratch.file("loose.png")], without_display())
        if loose.returncode != 0:
            raise Failure("a threshold of 1 still refused: %r" % loose.stderr)
        expect_failure(run_for_failure([paths.snapshot, "--model", paths.rifle, "--ref", scratch.file("none.png"),
                                        "-o", scratch.file("x.png")], without_display()), 2,
                       ["kv248-snapshot: cannot read %s: No such file or directory" % scratch.file("none.png")])
        for arguments in (["--ref-threshold", "0.1"], ["--ref", reference, "--ref-threshold", "nan"],
                          ["--ref", reference, "--ref-threshold", "2"]):
            expect_failure(run_for_failure([paths.snapshot, "--model", paths.rifle, "-o", scratch.file("y.png")]
                                           + arguments, without_display()), 2, [bad_arguments("kv248-snapshot")])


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


def snapshot_size_keeps_the_aspect_and_frames_set_the_angle(paths):
    with Scratch() as scratch:
        square = ModelPicture(*snapshot(paths, scratch.file("square.png"), "--model",
                                        paths.cube_without_map, "--frames", "1"))
        ratio = square.extent()[0] / square.extent()[1]
        x, y = square.centre()
        for width, height in ((320, 200), (128, 512)):
            shaped = ModelPicture(*snapshot(paths, scratch.file("shaped.png"), "--model",
                                            paths.cube_without_map, "--size", "%dx%d" % (width, height),
                                            "--frames", "1"))
            got = shaped.extent()[0] / shaped.extent()[1]
            # The shorter side spans the field of view: the picture scales with it.
            scale = min(width, height) / SIZE
            centre = (width / 2 + scale * (x - SIZE / 2), height / 2 + scale * (y - SIZE / 2))
            if (shaped.width, shaped.height) != (width, height) \
                    or not framed_near(shaped, *centre, tolerance=4) or abs(got - ratio) > 0.06 * ratio:
                raise Failure("%dx%d: %s (square: %s)" % (width, height, shaped.describe(),
                                                         square.describe()))
        # The demonstration's spheres stay round in a wide picture.
        wide = harness.Picture(*snapshot(paths, scratch.file("wide.png"), "--size", "512x256",
                                         "--frames", "1"))
        runs = wide.runs()
        if len(runs) != 3 or any(abs((last - first + 1) - wide.extent()[1]) > 3 for first, last in runs):
            raise Failure("512x256 spheres: " + wide.describe())
        first = ModelPicture(*snapshot(paths, scratch.file("a.png"), "--model", paths.rifle,
                                       "--frames", "1"))
        side = ModelPicture(*snapshot(paths, scratch.file("b.png"), "--model", paths.rifle,
                                      "--frames", "91"))
        # End-on at 0 degrees, side-on at 90: far wider.
        if not first.framed() or not side.framed() or side.extent()[0] < 2 * first.extent()[0]:
            raise Failure("frames 1: %s; frames 91: %s" % (first.describe(), side.describe()))
        # Frame N is drawn at once, turned N - 1 degrees: the same picture as --angle.
        angle = snapshot(paths, scratch.file("c.png"), "--model", paths.rifle, "--angle", "90")
        if angle != read_png(scratch.file("b.png")):
            raise Failure("--angle 90 is not --frames 91")
        # One frame at the angle within one turn; drawing every frame before
        # it took minutes, past the bound every run of the program has.
        late = snapshot(paths, scratch.file("d.png"), "--model", paths.rifle, "--frames", "1000000")
        wrapped = snapshot(paths, scratch.file("e.png"), "--model", paths.rifle, "--angle",
                           str((1000000 - 1) % 360))
        if late != wrapped:
            raise Failure("--frames 1000000 is not the angle within one turn")


def snapshot_flat_models_are_seen_from_above(paths):
    with Scratch() as scratch:
        # A flat plane: edge-on at the height of the camera it would be a line.
        plane = ModelPicture(*snapshot(paths, scratch.file("flat.png"), "--model", paths.flat))
        if not plane.framed() or len(plane.model) < SIZE * SIZE // 20:
            raise Failure("the flat model: " + plane.describe())


GAME_MODELS = "/usr/share/games/gl-117/models"


def snapshot_real_game_models_are_all_framed(paths):
    """All of gl-117's models in one run, each framed about the middle of its
    picture at a fair size: the flat ones (the chaff, the flare, the four
    cannons) seen from above, not edge-on as one line or nothing; pickup2,
    whose unused vertices lie out at 2e35, not shrunk to a dot; tent1, whose
    unused vertices lie below, not pushed to the bottom."""
    if not os.path.isdir(GAME_MODELS):
        raise Skip("gl-117's models are not installed (Debian package gl-117-data)")
    models = sorted(name for name in os.listdir(GAME_MODELS) if name.lower().endswith(".3ds"))
    for needed in ("chaff1.3ds", "flare1.3ds", "cannon1.3ds", "cannon1b.3ds", "cannon2.3ds",
                   "cannon2b.3ds", "pickup2.3ds", "tent1.3ds"):
        if needed not in models:
            raise Failure("%s is not among gl-117's models" % needed)
    with Scratch() as scratch:
        result = run_for_failure([paths.snapshot, "-o", scratch.path, GAME_MODELS], without_display())
        summary = "%d of %d pictures written, 0 failed" % (len(models), len(models))
        errors = [line for line in result.stderr.decode().splitlines() if not MISSING_MAP.fullmatch(line)]
        if result.returncode != 0 or result.stdout.decode().splitlines()[-1:] != [summary] or errors:
            raise Failure("exit code %d, %r, %r" % (result.returncode, result.stdout[-200:], errors))
        wrong = []
        for name in models:
            picture = ModelPicture(*read_png(scratch.file(name[:-4] + ".png")))
            if not picture.framed() or max(picture.extent()) < SIZE * 0.3 \
                    or not framed_near(picture, SIZE / 2, SIZE / 2, SIZE * 0.15):
                wrong.append("%s: %s" % (name, picture.describe()))
        if wrong:
            raise Failure("not framed about the middle: " + "; ".join(wrong))


def three_ds(vertices, faces, version=True):
    """A 3DS file of one object: the vertices (x, y, z) and faces (a, b, c),
    with a version chunk first unless told otherwise."""
    def chunk(ident, payload):
        return struct.pack("<HI", ident, 6 + len(payload)) + payload
    points = struct.pack("<H", len(vertices)) + b"".join(struct.pack("<3f", *v) for v in vertices)
    triangles = struct.pack("<H", len(faces)) + b"".join(struct.pack("<4H", *f, 0) for f in faces)
    mesh = chunk(0x4100, chunk(0x4110, points) + chunk(0x4120, triangles))
    editor = chunk(0x3D3D, chunk(0x4000, b"thing\0" + mesh))
    return chunk(0x4D4D, (chunk(0x0002, struct.pack("<I", 3)) if version else b"") + editor)


def snapshot_models_that_show_nothing_are_refused(paths):
    with Scratch() as scratch:
        # Triangles all of whose corners coincide cover no pixel.
        model = scratch.file("point.3ds")
        with open(model, "wb") as f:
            f.write(three_ds([(1, 2, 3)] * 3, [(0, 1, 2), (2, 1, 0)]))
        out = scratch.file("never.png")
        for program, arguments in ((paths.snapshot, ["--model", model, "-o", out]),
                                   (paths.thumbnailer, ["-s", "64", model, out])):
            name = os.path.basename(program)
            expect_failure(run_for_failure([program] + arguments, without_display()), 2,
                           ["%s: %s: nothing to show (no face of the model covers a pixel)" % (name, model)])
            if os.path.exists(out):
                raise Failure("%s wrote a picture" % name)


def snapshot_many_models_into_a_directory_in_one_run(paths):
    with Scratch() as scratch:
        for sub in ("a", "b"):
            os.mkdir(scratch.file(sub))
            shutil.copy(paths.cube_without_map, scratch.file(sub + "/cube.3ds"))
        out = scratch.file("pictures")
        os.mkdir(out)
        result = run_for_failure([paths.snapshot, "-o", out, scratch.file("a/cube.3ds"),
                                  scratch.file("b/cube.3ds"), paths.not_3ds, paths.rifles],
                                 without_display())
        lines = result.stdout.decode().splitlines()
        expected = [
            "[1/5] %s -> %s/cube.png" % (scratch.file("a/cube.3ds"), out),
            "[2/5] %s -> %s/cube-2.png" % (scratch.file("b/cube.3ds"), out),
            "[3/5] %s -> %s/wrong.png failed" % (paths.not_3ds, out),
            "[4/5] %s/mar_rifle.3ds -> %s/mar_rifle.png" % (paths.rifles, out),
            "[5/5] %s/mp5_sil.3ds -> %s/mp5_sil.png" % (paths.rifles, out),
            "4 of 5 pictures written, 1 failed",
        ]
        if result.returncode != 2 or lines != expected:
            raise Failure("exit code %d, %r" % (result.returncode, lines))
        errors = [line for line in result.stderr.decode().splitlines() if not MISSING_MAP.fullmatch(line)]
        if errors != ["kv248-snapshot: " + paths.not_3ds + NO_TRIANGLES[:-1]]:
            raise Failure("standard error: %r" % errors)
        if sorted(os.listdir(out)) != ["cube-2.png", "cube.png", "mar_rifle.png", "mp5_sil.png"]:
            raise Failure("pictures: %s" % os.listdir(out))
        for name in os.listdir(out):
            if not ModelPicture(*read_png(os.path.join(out, name))).framed():
                raise Failure(name + " shows no framed model")
        # Several models need a directory to go to, and a picture's name is
        # taken for a slip, not made a directory.
        one = scratch.file("one.png")
        expect_failure(run_for_failure([paths.snapshot, "-o", one, paths.rifle, paths.rifle],
                                       without_display()), 2,
                       ["kv248-snapshot: bad arguments: %s ends in .png, and several pictures need a directory "
                        "(write %s/ to make one of that name)" % (one, one)])


def snapshot_bad_arguments_say_why_in_one_line(paths):
    with Scratch() as scratch:
        out = scratch.file("never.png")
        cases = [
            [],
            ["-o"],
            ["--model", paths.rifle],
            ["--size", "0x5", "-o", out],
            ["--size", "64", "-o", out],
            ["--size=64x64x", "-o", out],
            ["--size", "4097x64", "-o", out],
            ["--size", "-64x64", "-o", out],
            ["--frames", "0", "-o", out],
            ["--frames", "-3", "-o", out],
            ["--frames=1e3", "-o", out],
            ["--frames", "1000001", "-o", out],
            ["--frames", "2", "--angle", "3", "-o", out],
            ["--bogus", "-o", out],
            ["-o", out, "-o", out],
            ["--model", "", "-o", out],
            ["-o", ""],
            ["-o", "--size"],
            ["-o", "--size", "64x64"],
        ]
        for arguments in cases:
            try:
                expect_failure(run_for_failure([paths.snapshot] + arguments, without_display()),
                               2, [bad_arguments("kv248-snapshot")])
            except Failure as failure:
                raise Failure("%s: %s" % (arguments, failure))
            if os.path.exists(out) or os.path.exists("--size"):
                raise Failure("%s wrote a picture" % arguments)
        # Both spellings of a value, and names that start with a dash after --.
        shutil.copy(paths.cube_without_map, scratch.file("-cube.3ds"))
        snapshot(paths, scratch.file("a.png"), "--size=64x48", "--frames=2")
        if read_png(scratch.file("a.png"))[:2] != (64, 48):
            raise Failure("--size=64x48")
        result = run_for_failure([paths.snapshot, "-o", "b.png", "--", "-cube.3ds"], without_display(),
                                 cwd=scratch.path)
        if result.returncode != 0 or not ModelPicture(*read_png(scratch.file("b.png"))).framed():
            raise Failure("-- -cube.3ds: %d, %r" % (result.returncode, result.stderr))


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
        warnings = piped.stderr.decode().splitlines()
        if piped.returncode != 0 or not ModelPicture(*read_png(out)).framed() or len(warnings) != 1 \
                or not MISSING_MAP.fullmatch(warnings[0]) or "m_rifl.bmp" not in warnings[0].lower():
            raise Failure("a model from a pipe: exit code %d, %r" % (piped.returncode, piped.stderr))
        # A FIFO named on the command line is a stream the user chose: it is
        # waited on until its writer comes, then read.
        fifo = scratch.file("fifo.3ds")
        os.mkfifo(fifo)
        os.remove(out)
        waiting = subprocess.Popen([paths.snapshot, "--model", fifo, "-o", out], env=without_display(),
                                   stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        try:
            # However long the writer takes, the snapshot waits for it.
            deadline = time.monotonic() + 1.0
            while time.monotonic() < deadline:
                if waiting.poll() is not None:
                    raise Failure("a FIFO without a writer was not waited on: exit code %d" % waiting.returncode)
                time.sleep(0.05)
            with open(fifo, "wb") as writer:
                writer.write(rifle)
            waiting.communicate(timeout=WAIT)
        finally:
            if waiting.poll() is None:
                waiting.kill()
                waiting.communicate()
        if waiting.returncode != 0 or not ModelPicture(*read_png(out)).framed():
            raise Failure("a model from a FIFO whose writer came later: exit code %d" % waiting.returncode)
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


def snapshot_picture_files_must_end_in_png(paths):
    """A picture file's name ends in .png, its bytes being PNG; a device takes
    them under any name."""
    with Scratch() as scratch:
        refused = [
            ["--model", paths.rifle, "-o", scratch.file("out.jpg")],
            ["--model", paths.rifle, "-o", scratch.file("out.png.JPG")],
            ["--model", paths.rifle, "-o", scratch.file("out")],
            ["-o", scratch.file("demo.jpg")],  # the demonstration scene
        ]
        for arguments in refused:
            try:
                expect_failure(run_for_failure([paths.snapshot] + arguments, without_display()), 2,
                               ["kv248-snapshot: bad arguments: --output: %s does not end in .png (the picture is "
                                "a PNG file)" % arguments[-1]])
            except Failure as failure:
                raise Failure("%s: %s" % (arguments, failure))
        # Refused even where a file of that name stands, which is left as it was.
        with open(scratch.file("there.gif"), "wb") as f:
            f.write(b"old")
        expect_failure(run_for_failure([paths.snapshot, "-o", scratch.file("there.gif")], without_display()), 2,
                       [re.compile(r"kv248-snapshot: bad arguments: --output: .*there\.gif does not end in \.png.*")])
        if sorted(os.listdir(scratch.path)) != ["there.gif"]:
            raise Failure("written: %s" % os.listdir(scratch.path))
        # Any letter case; and a device under its own name.
        if not ModelPicture(*snapshot(paths, scratch.file("UPPER.PNG"), "--model", paths.cube_without_map)).framed():
            raise Failure("UPPER.PNG")
        result = run_for_failure([paths.snapshot, "-o", "/dev/null"], without_display())
        if result.returncode != 0 or result.stderr:
            raise Failure("-o /dev/null: %d, %r" % (result.returncode, result.stderr))


def snapshot_output_folders_are_made_when_needed(paths):
    """A trailing slash means a folder; a batch makes its folder, one level,
    as mkdir does; what cannot be made is said with the system's reason."""
    with Scratch() as scratch:
        with open(scratch.file("plain"), "wb") as f:
            f.write(b"x")
        new = scratch.file("new")
        rows = [
            (["-o", new + "/", paths.rifle], 0, ["new/mar_rifle.png"], None),
            (["-o", new, paths.rifle, paths.cube_without_map], 0,
             ["new/cube_with_diffuse_texture.png", "new/mar_rifle.png"], None),
            (["-o", new, paths.rifles], 0, ["new/mar_rifle.png", "new/mp5_sil.png"], None),
            (["-o", scratch.file("no/such") + "/", paths.rifle], 1, [],
             "kv248-snapshot: cannot make the directory %s/: No such file or directory" % scratch.file("no/such")),
            (["-o", scratch.file("plain"), paths.rifle, paths.rifle], 2, [],
             "kv248-snapshot: bad arguments: %s is not a directory, and several pictures need one"
             % scratch.file("plain")),
        ]
        for arguments, code, made, line in rows:
            shutil.rmtree(new, ignore_errors=True)
            result = run_for_failure([paths.snapshot] + arguments, without_display())
            try:
                if line:
                    expect_failure(result, code, [line])
                elif result.returncode != code:
                    raise Failure("exit code %d, %r" % (result.returncode, result.stderr))
                for name in made:
                    if not ModelPicture(*read_png(scratch.file(name))).framed():
                        raise Failure(name + " shows no framed model")
                if not made and sorted(os.listdir(scratch.path)) != ["plain"]:
                    raise Failure("made: %s" % os.listdir(scratch.path))
            except Failure as failure:
                raise Failure("%s: %s" % (arguments, failure))


def snapshot_batch_counts_agree_and_name_the_real_reason(paths):
    with Scratch() as scratch:
        empty = scratch.file("empty")
        os.mkdir(empty)
        text = scratch.file("text.3ds")
        with open(text, "wb") as f:
            f.write(b"not a model\n")
        # Nothing to draw: that is the reason, not where the pictures would go.
        expect_failure(run_for_failure([paths.snapshot, "-o", scratch.file("d.png"), empty], without_display()), 2,
                       ["kv248-snapshot: %s: no model files in it" % empty])
        # Every name counts, in its place: the progress runs to the summary's total.
        out = scratch.file("out")
        result = run_for_failure([paths.snapshot, "-o", out, empty, text], without_display())
        lines = result.stdout.decode().splitlines()
        expected = [
            "[1/2] %s failed" % empty,
            "[2/2] %s -> %s/text.png failed" % (text, out),
            "0 of 2 pictures written, 2 failed",
        ]
        errors = result.stderr.decode().splitlines()
        if result.returncode != 2 or lines != expected or errors != [
                "kv248-snapshot: %s: no model files in it" % empty, "kv248-snapshot: " + text + NO_TRIANGLES[:-1]]:
            raise Failure("exit code %d, %r, %r" % (result.returncode, lines, errors))
        if sorted(os.listdir(scratch.path)) != ["empty", "out", "text.3ds"] or os.listdir(out):
            raise Failure("left: %s" % os.listdir(scratch.path))


def snapshot_replacing_a_picture_keeps_its_mode_and_syncs_first(paths):
    """A picture written over a file keeps that file's mode, and reaches the
    disk before its name does: fsync of the file, the rename, fsync of the
    directory (strace)."""
    with Scratch() as scratch:
        out = scratch.file("out.png")
        with open(out, "wb") as f:
            f.write(b"old")
        os.chmod(out, 0o600)
        snapshot(paths, out, "--model", paths.cube_without_map)
        if stat.S_IMODE(os.stat(out).st_mode) != 0o600:
            raise Failure("mode %o, not 600" % stat.S_IMODE(os.stat(out).st_mode))
        if not shutil.which("strace") or subprocess.run(["strace", "-qq", "-o", os.devnull, "true"],
                                                        stdout=subprocess.DEVNULL,
                                                        stderr=subprocess.DEVNULL).returncode != 0:
            raise Skip("strace cannot trace here (the mode was kept)")
        log = scratch.file("trace")
        result = run_for_failure(["strace", "-f", "-qq", "-e", "trace=openat,fsync,fdatasync,rename,renameat,"
                                  "renameat2", "-o", log, paths.snapshot, "--model", paths.cube_without_map,
                                  "-o", out], traced_env())
        if result.returncode != 0:
            raise Failure("under strace: %d, %r" % (result.returncode, result.stderr))
        with open(log, errors="replace") as f:
            # Without the pid, and without strace's padding before the result.
            calls = [re.sub(r"\s+=", " =", line.split(None, 1)[1] if line[:1].isdigit() else line)
                     for line in f.read().splitlines()]
        temporary = next((m for m in (re.match(r'openat\(AT_FDCWD, "(%s/\.kv248-[^"]+)".*O_CREAT.*= (\d+)$'
                                                % re.escape(scratch.path), c) for c in calls) if m), None)
        if temporary is None:
            raise Failure("no temporary opened in %s: %s" % (scratch.path, calls[-20:]))
        # Each step is looked for after the one before it.
        directory_fd = None
        steps = []
        for call in calls:
            if not steps and re.match(r"f(data)?sync\(%s\) = 0" % temporary.group(2), call):
                steps.append("file synced")
            elif len(steps) == 1 and re.match(r'rename(at2?)?\(.*"%s".*"%s"'
                                              % (re.escape(temporary.group(1)), re.escape(out)), call):
                steps.append("renamed")
            elif len(steps) == 2:
                directory = re.match(r'openat\(AT_FDCWD, "%s", .*O_DIRECTORY.*= (\d+)$' % re.escape(scratch.path),
                                     call)
                if directory:
                    directory_fd = directory.group(1)
                    steps.append("directory opened")
            elif len(steps) == 3 and re.match(r"fsync\(%s\) = 0" % directory_fd, call):
                steps.append("directory synced")
        if len(steps) != 4:
            raise Failure("the steps were %s: %s" % (steps, calls[-20:]))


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


# The thumbnailer, and what desktops find it by.

class Installed:
    """The project installed into a private prefix by cmake --install."""

    def __enter__(self):
        self.scratch = Scratch().__enter__()
        self.prefix = self.scratch.file("prefix")
        result = subprocess.run(["cmake", "--install", self.build, "--prefix", self.prefix,
                                 "--component", "thumbnailer"],
                                stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=120)
        if result.returncode != 0:
            raise Failure("cmake --install: " + result.stdout.decode(errors="replace"))
        return self

    def __init__(self, build):
        self.build = build

    def __exit__(self, *exc):
        self.scratch.__exit__(*exc)


def exec_line(entry):
    with open(entry) as f:
        for line in f:
            if line.startswith("Exec="):
                return line[len("Exec="):].strip()
    raise Failure("no Exec line in " + entry)


def thumbnail_is_right(path, size):
    width, height, rgba = read_png(path, channels=4)
    if (width, height) != (size, size):
        raise Failure("%s is %dx%d, not %dx%d" % (path, width, height, size, size))
    alpha = rgba[3::4]
    corners = [alpha[0], alpha[size - 1], alpha[(size - 1) * size], alpha[size * size - 1]]
    opaque = sum(1 for a in alpha if a == 255)
    if any(corners) or opaque < size * size // 20 or alpha[(size // 2) * size + size // 2] != 255:
        raise Failure("not a model on a transparent background: corners %s, %d opaque" % (corners, opaque))


def thumbnailer_runs_from_its_installed_entry(paths):
    with Installed(paths.build) as installed:
        entry = os.path.join(installed.prefix, "share", "thumbnailers", "kv248.thumbnailer")
        with open(entry) as f:
            text = f.read()
        if "MimeType=model/x-3ds;" not in text:
            raise Failure("the entry names no MIME type: %r" % text)
        command = exec_line(entry)
        for size in (128, 256):
            out = installed.scratch.file("thumb-%d.png" % size)
            # As a file manager does: the fields substituted, the line split as a shell would.
            words = [w.replace("%s", str(size)).replace("%i", paths.rifle).replace("%o", out)
                     for w in shlex.split(command)]
            if not words[0].startswith(installed.prefix):
                raise Failure("the entry runs %s, not the installed program" % words[0])
            result = run_for_failure(words, without_display())
            if result.returncode != 0 or result.stdout or result.stderr:
                raise Failure("%s: %d, %r" % (words, result.returncode, result.stderr))
            thumbnail_is_right(out, size)
        # What it cannot read is said in one line, and nothing is written.
        out = installed.scratch.file("never.png")
        expect_failure(run_for_failure([words[0], "-s", "64", paths.not_3ds, out], without_display()), 2,
                       ["kv248-thumbnailer: " + paths.not_3ds + NO_TRIANGLES[:-1]])
        expect_failure(run_for_failure([words[0], "-s", "0", paths.rifle, out], without_display()), 2,
                       [bad_arguments("kv248-thumbnailer")])
        if os.path.exists(out):
            raise Failure("a thumbnail was written for a bad input")


def tools_desktop_entry_and_manual_pages_are_installed(paths):
    with Scratch() as scratch:
        prefix = scratch.file("prefix")
        result = subprocess.run(["cmake", "--install", paths.build, "--prefix", prefix],
                                stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=120)
        if result.returncode != 0:
            raise Failure("cmake --install: " + result.stdout.decode(errors="replace"))
        entry = os.path.join(prefix, "share", "applications", "kv248-view.desktop")
        if not os.path.exists(entry):
            raise Failure("no desktop entry installed")
        if shutil.which("desktop-file-validate"):
            checked = run_for_failure(["desktop-file-validate", entry], without_display())
            if checked.returncode != 0 or checked.stdout or checked.stderr:
                raise Failure("desktop-file-validate: %r %r" % (checked.stdout, checked.stderr))
        words = shlex.split(exec_line(entry))
        if words[0] != os.path.join(prefix, "bin", "kv248-view") or "%F" not in words:
            raise Failure("the entry runs %r" % words)
        with open(entry) as f:
            types = [line for line in f if line.startswith("MimeType=")]
        with open(os.path.join(prefix, "share", "thumbnailers", "kv248.thumbnailer")) as f:
            thumbnailed = [line for line in f if line.startswith("MimeType=")]
        if not types or types != thumbnailed:
            raise Failure("the viewer opens %r, the thumbnailer takes %r" % (types, thumbnailed))
        for program in ("kv248-view", "kv248-snapshot", "kv248-thumbnailer", "kv248-convert"):
            page = os.path.join(prefix, "share", "man", "man1", program + ".1")
            if not os.path.exists(page):
                raise Failure("no manual page for " + program)
            if shutil.which("man"):
                shown = subprocess.run(["man", "--warnings", "-l", page], stdout=subprocess.PIPE,
                                       stderr=subprocess.PIPE, env=dict(without_display(), MANWIDTH="80"),
                                       timeout=WAIT)
                text = shown.stdout.decode(errors="replace")
                if shown.returncode != 0 or shown.stderr or program not in text or "--help" not in text:
                    raise Failure("man %s: %d, %r" % (page, shown.returncode, shown.stderr))


def thumbnailer_mime_type_tells_models_from_roms_by_content(paths):
    if shutil.which("xdg-mime") is None or shutil.which("gio") is None:
        raise Failure("xdg-mime and gio are needed (xdg-utils, libglib2.0-bin)")
    with Installed(paths.build) as installed:
        files = installed.scratch
        shutil.copy(paths.rifle, files.file("rifle.3ds"))
        with open(files.file("editor-first.3ds"), "wb") as f:
            # A model whose first child is the editor chunk, not the version.
            f.write(three_ds([(0, 0, 0), (1, 0, 0), (0, 1, 0)], [(0, 1, 2)], version=False))
        with open(files.file("game.3ds"), "wb") as f:
            # A Nintendo 3DS ROM: a signature, then the NCSD header at 256.
            f.write(b"MM" + bytes(range(254)) + b"NCSD" + bytes(252))
        with open(files.file("huge.3ds"), "wb") as f:
            # The main chunk id, but a length no model has and no known child.
            f.write(struct.pack("<HI", 0x4D4D, 0xFFFFFF00) + b"\x11\x22" + bytes(64))
        env = dict(without_display(), XDG_CURRENT_DESKTOP="GNOME",
                   XDG_DATA_DIRS=os.path.join(installed.prefix, "share") + ":/usr/share",
                   XDG_DATA_HOME=files.file("no-home"))
        for name, ours in (("rifle.3ds", True), ("editor-first.3ds", True), ("game.3ds", False),
                           ("huge.3ds", False)):
            result = run_for_failure(["xdg-mime", "query", "filetype", files.file(name)], env)
            kind = result.stdout.decode().strip()
            if (kind == "model/x-3ds") != ours:
                raise Failure("%s is %r" % (name, kind))


# glTF in the tools, and the listing of folders with -r.
#
# Real 3DS files from the shared sample models, converted by the real
# kv248-convert, are the glTF files these cases read.

SHARED_MODELS = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)),
                                              "..", "..", "..", "shared", "models"))
# Models whose pictures show maps of each kind (JPEG, BMP), transparency and
# a map's tiling, offset and rotation.
ROUND_TRIP_MODELS = [
    os.path.join("assimp-nonbsd", "jeep1.3ds"),
    os.path.join("assimp-nonbsd", "mar_rifle.3ds"),
    os.path.join("assimp", "cubes_with_alpha.3DS"),
    os.path.join("online3dviewer", "cube_with_texture_transformations.3ds"),
    os.path.join("glmark2", "asteroid-high.3ds"),  # faces bound to no material
]


def shared_model(name):
    path = os.path.join(SHARED_MODELS, name)
    if not os.path.exists(path):
        raise Skip("the shared sample models are not beside the repository: " + SHARED_MODELS)
    return path


def converted(paths, model, out):
    """out, written from model by the real kv248-convert."""
    if paths.convert == "none":
        raise Skip("kv248-convert is not built")
    result = run_for_failure([paths.convert, model, out], without_display())
    if result.returncode != 0 or not os.path.exists(out):
        raise Failure("kv248-convert %s %s: exit code %d, %r" % (model, out, result.returncode, result.stderr))
    return out


def snapshot_gltf_converted_from_3ds_gives_the_3ds_picture(paths):
    """A 3DS model and its .glb and .gltf, as kv248-convert writes them, give
    the same picture within --ref's tolerance, seen from two sides; the
    suffix is told in any letter case."""
    with Scratch() as scratch:
        for name in ROUND_TRIP_MODELS:
            model = shared_model(name)
            stem = os.path.splitext(os.path.basename(model))[0]
            forms = [converted(paths, model, scratch.file(stem + ".glb")),
                     converted(paths, model, scratch.file(stem + ".gltf"))]
            shouting = scratch.file(stem + "-upper.GLB")
            shutil.copy(forms[0], shouting)
            forms.append(shouting)
            for angle in ("30", "210"):
                reference = scratch.file("%s-%s.png" % (stem, angle))
                shown = run_for_failure([paths.snapshot, "--model", model, "--angle", angle, "-o", reference],
                                        without_display())
                if shown.returncode != 0:
                    raise Failure("%s: exit code %d, %r" % (model, shown.returncode, shown.stderr))
                if not ModelPicture(*read_png(reference)).framed():
                    raise Failure("%s is not framed: the comparison would prove nothing" % model)
                for gltf in forms:
                    out = scratch.file("%s-%s.png" % (os.path.basename(gltf), angle))
                    result = run_for_failure([paths.snapshot, "--model", gltf, "--angle", angle, "--ref", reference,
                                              "-o", out], without_display())
                    if result.returncode != 0 or result.stdout or result.stderr:
                        raise Failure("%s at %s degrees: exit code %d, %r" % (
                            gltf, angle, result.returncode, result.stderr.decode(errors="replace")))
        # What --info and the viewer's counts tell: the objects and faces of the 3DS file.
        jeep = shared_model(ROUND_TRIP_MODELS[0])
        glb = scratch.file("jeep1.glb")
        told = {}
        for path in (jeep, glb):
            info = run_for_failure([paths.view, "--info", path], without_display())
            if info.returncode != 0 or info.stderr:
                raise Failure("kv248-view --info %s: exit code %d, %r" % (path, info.returncode, info.stderr))
            told[path] = info.stdout.decode().splitlines()
        objects = [[re.sub(r"\d+ vertices, ", "", line) for line in told[p] if line.startswith("  object ")]
                   for p in (jeep, glb)]
        if len(objects[0]) != 7 or objects[0] != objects[1] or "  missing maps: none" not in told[glb]:
            raise Failure("the .glb is told as %r, the 3DS file as %r" % (told[glb], told[jeep]))


def damaged_gltf_files(paths, scratch):
    """(file, the reason after "PATH: ", or None for "cannot read PATH: ...")
    for files named as glTF that hold none to show."""
    rifle = converted(paths, paths.rifle, scratch.file("rifle.glb"))
    with open(rifle, "rb") as f:
        good = f.read()
    text = converted(paths, paths.rifle, scratch.file("lost.gltf"))
    os.remove(scratch.file("lost.bin"))
    with open(paths.rifle, "rb") as f:
        three_ds_bytes = f.read()
    contents = [
        ("truncated.glb", good[:len(good) // 2], None),
        ("header-only.GLB", good[:12], None),
        # The JSON chunk says it is longer than the file.
        ("long-chunk.glb", good[:12] + struct.pack("<I", 0x7FFFFFF0) + good[16:64], None),
        ("3ds-inside.glb", three_ds_bytes, None),
        ("empty.gltf", b"", None),
        ("not-json.gltf", b"{\"asset\": [", None),
        ("no-mesh.gltf", b'{"asset": {"version": "2.0"}}', "no triangles to show (no triangle mesh in its scene)"),
    ]
    files = []
    for name, data, reason in contents:
        with open(scratch.file(name), "wb") as f:
            f.write(data)
        files.append((scratch.file(name), reason))
    files.append((text, None))  # its buffer is missing
    return files


def refusal(program, path, reason):
    if reason:
        return program + ": " + path + ": " + reason
    return re.compile(re.escape(program + ": cannot read " + path + ": ") + r"\S.*")


def snapshot_damaged_gltf_is_refused_in_one_line(paths):
    """Exit 2 and one line for each, from every tool that reads models, and
    nothing written; a FIFO named .glb is refused without a wait."""
    with Scratch() as scratch:
        out = scratch.file("never.png")
        fifo = scratch.file("fifo.glb")
        os.mkfifo(fifo)
        files = damaged_gltf_files(paths, scratch)
        files.append((fifo, "cannot read %s: glTF is read from files, not from a pipe" % fifo))
        for path, reason in files:
            for command in ([paths.snapshot, "--model", path, "-o", out],
                            [paths.thumbnailer, "-s", "64", path, out],
                            [paths.view, "--info", path]):
                program = os.path.basename(command[0])
                line = program + ": " + reason if path == fifo else refusal(program, path, reason)
                try:
                    expect_failure(run_for_failure(command, without_display()), 2, [line])
                except Failure as failure:
                    raise Failure("%s: %s" % (" ".join(command), failure))
                if os.path.exists(out):
                    raise Failure("%s wrote a picture" % " ".join(command))


def view_only_bad_files_exit_2_without_a_window(paths):
    """Each file's reason in its order, exit 2, and no window: without a
    display, trying to open one would fail with another line."""
    with Scratch() as scratch:
        files = dict((os.path.basename(path), (path, reason)) for path, reason in damaged_gltf_files(paths, scratch))
        truncated, no_mesh = files["truncated.glb"], files["no-mesh.gltf"]
        names = [paths.not_3ds, truncated[0], no_mesh[0]]
        lines = [refusal("kv248-view", paths.not_3ds, NO_TRIANGLES[2:-1])] \
            + [refusal("kv248-view", path, reason) for path, reason in (truncated, no_mesh)]
        expect_failure(run_for_failure([paths.view] + names, without_display()), 2, lines)
        # A folder of them, walked with -r, is the same.
        bad = scratch.file("bad")
        os.makedirs(os.path.join(bad, "deeper"))
        shutil.copy(paths.not_3ds, os.path.join(bad, "a.3ds"))
        shutil.copy(truncated[0], os.path.join(bad, "deeper", "b.glb"))
        expect_failure(run_for_failure([paths.view, "-r", bad], without_display()), 2,
                       [refusal("kv248-view", os.path.join(bad, "a.3ds"), NO_TRIANGLES[2:-1]),
                        refusal("kv248-view", os.path.join(bad, "deeper", "b.glb"), None)])


def model_tree(paths, scratch):
    """models/a.3ds, models/sub/B.GLB (made by kv248-convert) and
    models/sub/deeper/c.3DS: a folder with a nested one, two levels deep."""
    top = scratch.file("models")
    os.makedirs(os.path.join(top, "sub", "deeper"))
    shutil.copy(paths.rifle, os.path.join(top, "a.3ds"))
    shutil.copy(os.path.join(os.path.dirname(paths.rifle), "m_rifl.bmp"), top)
    converted(paths, paths.rifle, os.path.join(top, "sub", "B.GLB"))
    shutil.copy(paths.cube_without_map, os.path.join(top, "sub", "deeper", "c.3DS"))
    return top


def snapshot_recursive_batches_walk_subdirectories(paths):
    """-r takes the models of subdirectories too, glTF among them, in
    kv248-snapshot and kv248-convert; kv248-convert takes 3DS alone."""
    with Scratch() as scratch:
        top = model_tree(paths, scratch)
        for recursive, pictures in ((False, ["a.png"]), (True, ["B.png", "a.png", "c.png"])):
            out = scratch.file("pictures-%s" % recursive)
            result = run_for_failure([paths.snapshot] + (["-r"] if recursive else []) + ["-o", out + "/", top],
                                     without_display())
            warnings = result.stderr.decode(errors="replace").splitlines()
            if result.returncode != 0 or not all(MISSING_MAP.fullmatch(w) for w in warnings) \
                    or sorted(os.listdir(out)) != pictures:
                raise Failure("-r %s: exit code %d, %r, wrote %s" % (recursive, result.returncode, result.stderr,
                                                                      os.listdir(out) if os.path.isdir(out) else []))
            for picture in pictures:
                shown = ModelPicture(*read_png(os.path.join(out, picture)))
                if not shown.framed():
                    raise Failure("%s: %s" % (picture, shown.describe()))
        out = scratch.file("converted")
        result = run_for_failure([paths.convert, "-r", "-o", out + "/", top], without_display())
        if result.returncode != 0 or sorted(os.listdir(out)) != ["a.glb", "c.glb"]:
            raise Failure("kv248-convert -r: exit code %d, %r, wrote %s" % (result.returncode, result.stderr,
                                                                            os.listdir(out)))
        glb = os.path.join(top, "sub", "B.GLB")
        expect_failure(run_for_failure([paths.convert, glb, scratch.file("again.glb")], without_display()), 2,
                       ["kv248-convert: %s: a glTF file; only 3DS files are read here" % glb])


def view_recursive_lists_subfolders_and_shows_gltf(paths):
    with Scratch() as scratch:
        top = model_tree(paths, scratch)
        viewer = ModelViewer(paths.view, paths.close_request, ["-r", top])
        try:
            viewer.wait_for_title(title_of("a.3ds", 1, 3))
            viewer.wait_for_model("the rifle", ModelPicture.framed)
            viewer.keys("Next")
            viewer.wait_for_title(title_of("B.GLB", 2, 3))
            viewer.wait_for_model("the rifle from its .glb", ModelPicture.framed)
            viewer.keys("Next")
            viewer.wait_for_title(title_of("c.3DS", 3, 3))
            viewer.keys("Escape")
            viewer.wait_for_exit()
        finally:
            viewer.stop()


def view_a_model_from_a_pipe_is_read_once_and_shown(paths):
    """A FIFO's model is read before the window opens, to know it shows, and
    that reading is what is shown, now and when the page keys come back to
    it: a second open would wait for a writer that is gone."""
    with Scratch() as scratch:
        fifo = scratch.file("model")
        os.mkfifo(fifo)

        def write():
            with open(fifo, "wb") as f, open(paths.rifle, "rb") as model:
                f.write(model.read())
        writer = threading.Thread(target=write, daemon=True)
        writer.start()
        viewer = ModelViewer(paths.view, paths.close_request, [fifo, paths.cube_without_map])
        try:
            viewer.wait_for_title(title_of("model", 1, 2))
            viewer.wait_for_model("the rifle", ModelPicture.framed)
            viewer.keys("Next")
            viewer.wait_for_title(title_of("cube_with_diffuse_texture.3DS", 2, 2))
            viewer.keys("Prior")
            viewer.wait_for_title(title_of("model", 1, 2))
            viewer.wait_for_model("the rifle again", ModelPicture.framed)
            viewer.keys("Escape")
            viewer.wait_for_exit()
        finally:
            viewer.stop()
        writer.join(timeout=WAIT)


def thumbnailer_system_mime_types_of_3ds_and_gltf_reach_it(paths):
    """On an installed prefix, with the system's own MIME database, a real
    .3ds, and the .glb and .gltf kv248-convert makes of it, are of types the
    thumbnailer's entry lists, and its Exec line makes each a thumbnail."""
    if shutil.which("xdg-mime") is None or shutil.which("gio") is None:
        raise Failure("xdg-mime and gio are needed (xdg-utils, libglib2.0-bin)")
    with Installed(paths.build) as installed:
        files = installed.scratch
        entry = os.path.join(installed.prefix, "share", "thumbnailers", "kv248.thumbnailer")
        with open(entry) as f:
            listed = [line[len("MimeType="):].strip().split(";") for line in f if line.startswith("MimeType=")][0]
        model = shared_model(os.path.join("assimp-nonbsd", "jeep1.3ds"))
        names = [files.file("jeep1.3ds")]
        shutil.copy(model, names[0])
        shutil.copy(os.path.join(os.path.dirname(model), "jeep1.jpg"), files.file("jeep1.jpg"))
        names += [converted(paths, model, files.file("jeep1.glb")),
                  converted(paths, model, files.file("jeep-text.gltf"))]
        env = dict(without_display(), XDG_CURRENT_DESKTOP="GNOME",
                   XDG_DATA_DIRS=os.path.join(installed.prefix, "share") + ":/usr/share",
                   XDG_DATA_HOME=files.file("no-home"))
        kinds = {}
        for name in names:
            result = run_for_failure(["xdg-mime", "query", "filetype", name], env)
            kind = result.stdout.decode().strip()
            if result.returncode != 0 or kind not in listed:
                raise Failure("%s is %r, which the thumbnailer's entry (%s) does not list" % (name, kind, listed))
            kinds[kind] = name
            out = files.file(os.path.basename(name) + ".png")
            words = [w.replace("%s", "128").replace("%i", name).replace("%o", out)
                     for w in shlex.split(exec_line(entry))]
            made = run_for_failure(words, without_display())
            if made.returncode != 0 or made.stdout or made.stderr:
                raise Failure("%s: %d, %r" % (words, made.returncode, made.stderr))
            thumbnail_is_right(out, 128)
        if sorted(kinds) != ["model/gltf+json", "model/gltf-binary", "model/x-3ds"]:
            raise Failure("the files are of types %s" % sorted(kinds))


# ---------------------------------------------------------------------------
# Display keys and flags: what each key of the viewer and each display flag
# of the pictures shows, told from the picture by where it changes and in
# what colour, so that a key or a flag that does another's job is caught too.

TENTH = 25  # a channel that moves by more than this has changed, as --ref counts it
SIDE_ON = ["--camera-azimuth-angle", "90"]  # the rifle's length across the picture
LIGHT = (0.86, 0.87, 0.89)  # the light background d gives from a dark one
DARK = (41, 46, 56)  # the dark one in 8 bits


class Scene(harness.PixelBox):
    """An RGB picture of the model scene; its model is every pixel unlike the
    top left corner, the background whatever its colour."""

    def __init__(self, width, height, rgb):
        self.width = width
        self.height = height
        self.rgb = rgb
        corner = rgb[0:3]
        self.model = set()
        for i in range(0, len(rgb), 3):
            if rgb[i:i + 3] != corner and max(abs(rgb[i + k] - corner[k]) for k in range(3)) > 2:
                self.model.add(((i // 3) % width, (i // 3) // width))

    def points(self):
        return self.model

    def pixel(self, x, y):
        i = 3 * (y * self.width + x)
        return tuple(self.rgb[i:i + 3])

    def tolerance(self):
        """The suite's tolerance: a hundredth of the model's pixels."""
        return len(self.model) // 100

    def framed(self):
        return ModelPicture.framed(self)

    def describe(self):
        return "%dx%d, corner %s, %d model pixels, box %s" % (
            self.width, self.height, self.pixel(0, 0), len(self.model), self.box())


def composited(width, height, rgba):
    """An RGBA picture over the model scene's grey, as RGB."""
    rgb = bytearray(3 * width * height)
    for i in range(width * height):
        alpha = rgba[4 * i + 3]
        for k in range(3):
            rgb[3 * i + k] = (rgba[4 * i + k] * alpha + BACKGROUND[k] * (255 - alpha) + 127) // 255
    return width, height, bytes(rgb)


def hue(rgb):
    """The hue of a clear colour in degrees; None for a grey."""
    r, g, b = rgb
    high, low = max(rgb), min(rgb)
    if high - low < 40:
        return None
    if high == r:
        return 60.0 * (g - b) / (high - low) % 360
    if high == g:
        return 60.0 * (b - r) / (high - low) + 120
    return 60.0 * (r - g) / (high - low) + 240


def hue_near(rgb, *centres):
    h = hue(rgb)
    return h is not None and any(abs((h - c + 180) % 360 - 180) <= 25 for c in centres)


class Change:
    """The pixels of `after` that differ from `before` by more than a tenth in a channel."""

    def __init__(self, before, after):
        self.before = before
        self.after = after
        self.pixels = []
        if (before.width, before.height) != (after.width, after.height):
            raise Failure("%s, then %s: not one size" % (before.describe(), after.describe()))
        a, b = before.rgb, after.rgb
        for i in range(0, len(a), 3):
            if a[i:i + 3] != b[i:i + 3] and max(abs(a[i + k] - b[i + k]) for k in range(3)) > TENTH:
                self.pixels.append(((i // 3) % before.width, (i // 3) // before.width))

    def beyond_tolerance(self):
        return len(self.pixels) > self.before.tolerance()

    def share(self, holds):
        """The share of the changed pixels at which holds(x, y) is true."""
        return sum(1 for x, y in self.pixels if holds(x, y)) / max(len(self.pixels), 1)

    def colour_share(self, holds):
        return self.share(lambda x, y: holds(self.after.pixel(x, y)))

    def box(self):
        xs = [x for x, _ in self.pixels]
        ys = [y for _, y in self.pixels]
        return min(xs), min(ys), max(xs), max(ys)

    def uncovered(self):
        """Model pixels that are background now."""
        return len(self.before.model - self.after.model)

    def describe(self):
        if not self.pixels:
            return "nothing changed (%s)" % self.before.describe()
        return "%d pixels changed in %s (tolerance %d), %d uncovered; before %s; after %s" % (
            len(self.pixels), self.box(), self.before.tolerance(), self.uncovered(),
            self.before.describe(), self.after.describe())


# What a change shows. Each takes a Change beyond the tolerance.

def edges_over_faces(change):
    # Lines on the faces, those of the outline reaching a little past it;
    # nothing of the model turns to background.
    before = change.before
    return change.share(lambda x, y: (x, y) in before.model) >= 0.75 \
        and len(change.after.model - before.model) > before.tolerance() and change.uncovered() <= before.tolerance()


def edges_alone(change):
    # Background inside the outline, not only at it, as smoothing would leave.
    model = change.before.model
    inside = [(x, y) for x, y in model - change.after.model
              if all(p in model for p in ((x - 1, y), (x + 1, y), (x, y - 1), (x, y + 1)))]
    return len(inside) > change.before.tolerance()


def axes(change):
    # The up axis green among them; normals are blue alone.
    return change.colour_share(lambda rgb: hue_near(rgb, 0, 120, 240)) >= 0.5 \
        and change.colour_share(lambda rgb: hue_near(rgb, 120)) >= 0.2


def grid(change):
    # Grey lines, most of them below the model's middle: on its ground.
    middle = change.before.centre()[1]
    return change.colour_share(lambda rgb: hue(rgb) is None) >= 0.9 \
        and change.share(lambda x, y: y > middle) >= 0.66 and change.box()[3] > change.before.box()[3] + 10


def bounding_box(change):
    return change.colour_share(lambda rgb: hue_near(rgb, 39)) >= 0.5  # BoundsNode's orange


def normals(change):
    return change.colour_share(lambda rgb: hue_near(rgb, 240)) >= 0.5


def shaded_otherwise(change):
    # The same outline, other colours inside it.
    return len(change.before.model ^ change.after.model) <= change.before.tolerance() \
        and change.share(lambda x, y: (x, y) in change.before.model) >= 0.95


def on_the_model(change):
    def near_model(x, y):
        return any((x + dx, y + dy) in change.before.model for dx in (-1, 0, 1) for dy in (-1, 0, 1))
    return change.share(near_model) == 1.0


def dark_background(change):
    return all(abs(a - b) <= 2 for a, b in zip(change.after.pixel(0, 0), DARK))


def light_background(change):
    return all(abs(a - round(255 * b)) <= 2 for a, b in zip(change.after.pixel(0, 0), LIGHT))


def frame_rate(change):
    after = change.after
    return change.share(lambda x, y: x >= after.width // 2 and y < after.height // 4) == 1.0


def counts(change):
    after = change.after
    return change.share(lambda x, y: y >= 3 * after.height // 4) == 1.0 and change.box()[0] <= 8


def bindings(change):
    left, top, _, bottom = change.box()
    return left <= 8 and top <= 8 and bottom - top >= change.after.height // 2


DISPLAY = [
    # key, flag, model, what it shows, how that is seen
    ("e", "--edges", "rifle", "edges over the faces", edges_over_faces),
    ("w", "--wireframe", "rifle", "the edges alone", edges_alone),
    ("x", "--axis", "rifle", "red, green and blue axes", axes),
    ("g", "--grid", "rifle", "a grey grid on the ground", grid),
    ("b", "--bbox", "rifle", "an orange box", bounding_box),
    ("n", "--normals", "rifle", "blue normals", normals),
    # The rifle's dark map looks much the same lit and unlit; the grey cube does not.
    ("l", "--no-lighting", "cube_without_map", "the cube unlit, in its outline", shaded_otherwise),
    ("t", "--no-textures", "rifle", "the rifle without its map, in its outline", shaded_otherwise),
]

VIEW_KEYS = [(key, model, [], what, shows) for key, _, model, what, shows in DISPLAY] + [
    # key, model, the viewer's options, what it shows, how that is seen
    # d goes to a background that contrasts with the one asked for, and back to it.
    ("d", "rifle", [], "the dark background", dark_background),
    ("d", "rifle", ["--bg-color", "%g,%g,%g" % LIGHT], "the dark background", dark_background),
    ("d", "rifle", ["--bg-color", "%g,%g,%g" % tuple(c / 255 for c in DARK)], "the light background",
     light_background),
    ("z", "rifle", [], "the frame rate at the top right", frame_rate),
    ("m", "rifle", [], "the counts at the bottom left", counts),
    ("h", "rifle", [], "the bindings from the top left", bindings),
    ("question", "rifle", [], "the bindings from the top left", bindings),
]


def scene_of(picture):
    return Scene(picture.width, picture.height, picture.rgb)


def settled(viewer, description, condition):
    """The first picture, as a Scene, that holds condition once three
    screenshots in a row, a while apart, are the same."""
    previous = []
    found = []

    def check(picture):
        if previous and previous[-1] != picture.rgb:
            del previous[:]
        previous.append(picture.rgb)
        if len(previous) >= 3:
            scene = scene_of(picture)
            if condition(scene):
                found[:] = [scene]
                return True
        time.sleep(0.1)
        return False
    viewer.wait_for_picture(description, check)
    return found[0]


def paused(viewer):
    """The model framed, stopped with space, and the picture it stays at."""
    viewer.wait_for_picture("the model framed", lambda p: scene_of(p).framed())
    viewer.keys("space")
    return settled(viewer, "the model stopped", Scene.framed)


def wait_for_return(viewer, first, what):
    def back(picture):
        return (picture.width, picture.height) == (first.width, first.height) \
            and not Change(first, scene_of(picture)).beyond_tolerance()
    try:
        viewer.wait_for_picture(what, back)
    except Failure as failure:
        last = viewer.shot()
        raise Failure("%s; %s" % (failure, Change(first, scene_of(last)).describe() if last else ""))


def view_display_keys_show_and_hide_what_they_name(paths):
    """Each key, pressed on a stopped model, shows what it names; pressed
    again, the first picture comes back. The rows that start alike share a
    viewer, so a key that leaves anything else changed is caught by the next."""
    starts = []
    for _, model, options, _, _ in VIEW_KEYS:
        if (model, options) not in starts:
            starts.append((model, options))
    for model, options in starts:
        viewer = ModelViewer(paths.view, paths.close_request, SIDE_ON + options + [getattr(paths, model)])
        try:
            first = paused(viewer)
            if "--bg-color" in options:
                asked = [float(v) for v in options[options.index("--bg-color") + 1].split(",")]
                if any(abs(c - round(255 * v)) > 1 for c, v in zip(first.pixel(0, 0), asked)):
                    raise Failure("--bg-color %s: the background is %s" % (options[1], first.pixel(0, 0)))
            for key, row_model, row_options, what, shows in VIEW_KEYS:
                if (row_model, row_options) != (model, options):
                    continue
                viewer.keys(key)
                changed = Change(first, settled(viewer, "the picture changed by %r" % key,
                                                lambda s: Change(first, s).beyond_tolerance()))
                if not shows(changed):
                    raise Failure("%r does not show %s: %s" % (key, what, changed.describe()))
                viewer.keys(key)
                wait_for_return(viewer, first, "the first picture after %r twice" % key)
        finally:
            viewer.stop()


def view_full_screen_keys_each_go_and_come_back(paths):
    """f and F11 each fill the screen, the picture drawn at its size, and
    each brings back the window and its picture (one key there and the other
    back is theWindowTakesItsResolutionAndGoesFullScreen)."""
    viewer = ModelViewer(paths.view, paths.close_request, SIDE_ON + [paths.cube_without_map])
    try:
        def geometry():
            text = viewer.x(["xdotool", "getwindowgeometry", "--shell", viewer.window])
            fields = dict(line.split("=", 1) for line in text.split() if "=" in line)
            return int(fields["WIDTH"]), int(fields["HEIGHT"])
        first = paused(viewer)
        screen = tuple(int(n) for n in viewer.x(["xdotool", "getdisplaygeometry"]).split())
        # The shorter side spans the field of view, as in the window.
        scale = min(screen) / SIZE
        height = scale * first.extent()[1]
        centre = [screen[i] / 2 + scale * (first.centre()[i] - SIZE / 2) for i in (0, 1)]
        for key in ("f", "F11"):
            viewer.keys(key)
            wait_for("%s: full screen" % key, lambda: geometry() == screen)
            settled(viewer, "%s: the cube drawn across the screen" % key,
                    lambda s: (s.width, s.height) == screen and framed_near(s, *centre, tolerance=10)
                    and abs(s.extent()[1] - height) <= 0.05 * height)
            viewer.keys(key)
            wait_for("%s again: the window's size" % key, lambda: geometry() == (SIZE, SIZE))
            wait_for_return(viewer, first, "%s again: the first picture" % key)
    finally:
        viewer.stop()


def view_filename_flag_shows_the_name_over_the_picture(paths):
    """-n shows the title's text at the top, centred, and follows it to the next file."""
    viewer = ModelViewer(paths.view, paths.close_request, SIDE_ON + ["-n", paths.rifle, paths.cube_without_map],
                         resolution="400,300")
    try:
        def band(scene):
            """(left, right) of the pixels in the top rows, above any model."""
            xs = [x for x, y in scene.model if y < 24]
            return (min(xs), max(xs)) if xs else None

        def centred(scene):
            found = band(scene)
            return found is not None and abs((found[0] + found[1]) / 2 - scene.width / 2) <= 4
        rifle = paused(viewer)
        if not centred(rifle):
            raise Failure("no text centred at the top: %s, band %s" % (rifle.describe(), band(rifle)))
        viewer.keys("Next")
        viewer.wait_for_title(title_of("cube_with_diffuse_texture.3DS", 2, 2))
        # 16 characters more of the 7-pixel font.
        cube = settled(viewer, "the cube's name at the top", lambda s: centred(s) and band(s) != band(rifle))
        grown = (band(cube)[1] - band(cube)[0]) - (band(rifle)[1] - band(rifle)[0])
        if not 16 * 7 - 8 <= grown <= 16 * 7 + 8:
            raise Failure("the text grew by %d pixels, from %s to %s" % (grown, band(rifle), band(cube)))
    finally:
        viewer.stop()


THUMBNAILER_MISSING_MAP = re.compile(r"kv248-thumbnailer: .*: .*\bmap\b.*")


def picture_by(paths, program, scratch, model, *arguments):
    """The snapshot's picture, or the thumbnail over the scene's grey, of a
    model, as a Scene; a failure unless the program ends with 0 and says
    nothing but the warnings of missing maps."""
    out = scratch.file("picture.png")
    if program == "kv248-snapshot":
        return Scene(*snapshot(paths, out, "--model", model, *arguments))
    result = run_for_failure([paths.thumbnailer, "-s", str(SIZE)] + list(arguments) + [model, out],
                             without_display())
    warnings = result.stderr.decode(errors="replace").splitlines()
    if result.returncode != 0 or result.stdout or not all(THUMBNAILER_MISSING_MAP.fullmatch(w) for w in warnings):
        raise Failure("kv248-thumbnailer %s: exit code %d, %r" % (" ".join(arguments), result.returncode, warnings))
    return Scene(*composited(*read_png(out, channels=4)))


def snapshot_display_flags_show_what_the_viewers_keys_show(paths):
    """Every display flag of the snapshot and the thumbnailer changes the
    picture as the viewer's key does; the short spellings are the long ones."""
    rows = [(flag, model, what, shows) for _, flag, model, what, shows in DISPLAY] + [
        ("--samples=0", "rifle", "the edges drawn without smoothing", on_the_model),
    ]
    with Scratch() as scratch:
        for program in ("kv248-snapshot", "kv248-thumbnailer"):
            defaults = {}
            for flag, model, what, shows in rows:
                path = getattr(paths, model)
                if model not in defaults:
                    defaults[model] = picture_by(paths, program, scratch, path, *SIDE_ON)
                changed = Change(defaults[model], picture_by(paths, program, scratch, path, *SIDE_ON, flag))
                if not changed.beyond_tolerance() or not shows(changed):
                    raise Failure("%s %s does not show %s: %s" % (program, flag, what, changed.describe()))
        for short, long in (("-e", "--edges"), ("-x", "--axis"), ("-g", "--grid")):
            if snapshot(paths, scratch.file("short.png"), "--model", paths.rifle, short) \
                    != snapshot(paths, scratch.file("long.png"), "--model", paths.rifle, long):
                raise Failure("%s is not %s" % (short, long))


def tall_box_along_y(scratch):
    """A 3DS file of a box four times as long along the file's y as across."""
    vertices = [(x, y, z) for x in (-0.5, 0.5) for y in (-2.0, 2.0) for z in (-0.5, 0.5)]
    # Two triangles a side; corner i has x from bit 2, y from bit 1, z from bit 0.
    faces = []
    for axis in (4, 2, 1):
        for side in (0, axis):
            corners = [i for i in range(8) if i & axis == side]
            faces += [tuple(corners[:3]), tuple(corners[1:])]
    model = scratch.file("tall-y.3ds")
    with open(model, "wb") as f:
        f.write(three_ds(vertices, faces))
    return model


def snapshot_up_turns_the_files_axis_up(paths):
    """A box four times as long along the file's y as across stands with
    --up +Y or -Y, and lies with the default +Z (or +X), seen level."""
    rows = [([], False), (["--up", "+Z"], False), (["--up", "+X"], False), (["--up", "+Y"], True),
            (["--up", "-Y"], True)]
    with Scratch() as scratch:
        model = tall_box_along_y(scratch)
        for program in ("kv248-snapshot", "kv248-thumbnailer"):
            for arguments, upright in rows:
                scene = picture_by(paths, program, scratch, model, "--camera-azimuth-angle", "45",
                                   "--camera-elevation-angle", "0", *arguments)
                width, height = scene.extent()
                if not scene.framed() or (height < 1.8 * width if upright else width < 1.8 * height):
                    raise Failure("%s %s: not %s: %s" % (program, " ".join(arguments) or "(default)",
                                                        "upright" if upright else "lying", scene.describe()))


def snapshot_axes_are_the_files_own(paths):
    """The axes -x draws are the file's, x red, y green, z blue: the one that
    --up names points up the picture, whatever the reader turned."""
    names = ("red", "green", "blue")
    rows = [([], "blue"), (["--up", "+Y"], "green"), (["--up", "+X"], "red")]
    with Scratch() as scratch:
        model = tall_box_along_y(scratch)
        for arguments, expected in rows:
            # Wire frame, so that no face hides an axis; seen from a little above.
            scene = picture_by(paths, "kv248-snapshot", scratch, model, "-x", "--wireframe",
                               "--camera-elevation-angle", "20", *arguments)
            highest = {}
            for x, y in scene.points():
                # An axis' pixel, smoothed into the background or not, is of
                # one channel well above the others; the model's lines are grey.
                channels = sorted(zip(scene.pixel(x, y), names), reverse=True)
                if channels[0][0] - channels[1][0] > 60:
                    name = channels[0][1]
                    highest[name] = min(highest.get(name, SIZE), y)
            top = min(highest, key=highest.get) if highest else None
            if top != expected:
                raise Failure("%s: the highest axis is %s, not %s (highest rows %s)" % (
                    " ".join(arguments) or "(default)", top, expected, highest))


def snapshot_bg_color_fills_the_background(paths):
    """--bg-color is the picture's background, in the snapshot and in the
    thumbnailer (whose thumbnail is then opaque, not transparent)."""
    with Scratch() as scratch:
        for colour, rgb in (("0.2,0.4,0.6", (51, 102, 153)), ("1,0,0", (255, 0, 0)), ("0,0,0", (0, 0, 0)),
                            ("1,1,1", (255, 255, 255))):
            out = scratch.file("bg.png")
            thumbnail = run_for_failure([paths.thumbnailer, "-s", str(SIZE), "--bg-color", colour, paths.rifle, out],
                                        without_display())
            if thumbnail.returncode != 0:
                raise Failure("kv248-thumbnailer --bg-color %s: exit code %d, %r" % (
                    colour, thumbnail.returncode, thumbnail.stderr))
            for program, scene in (("kv248-thumbnailer", Scene(*read_png(out))),
                                   ("kv248-snapshot", Scene(*snapshot(paths, out, "--model", paths.rifle,
                                                                      "--bg-color", colour)))):
                corners = [scene.pixel(x, y) for x in (0, SIZE - 1) for y in (0, SIZE - 1)]
                if any(abs(c - e) > 1 for corner in corners for c, e in zip(corner, rgb)) or not scene.framed():
                    raise Failure("%s --bg-color %s: corners %s, %s" % (program, colour, corners, scene.describe()))


def tools_view_options_name_what_they_refuse(paths):
    """A bad value of a view option is refused with exit code 2, in one line
    that names the option, by each program that takes it; nothing is written."""
    rows = [(option, value, ("kv248-view", "kv248-snapshot", "kv248-thumbnailer")) for option, value in (
        ("--up", "+Q"), ("--up", "Z"), ("--up", "+XY"), ("--up", ""),
        ("--bg-color", "1,2"), ("--bg-color", "2,0,0"), ("--bg-color", "nan"), ("--bg-color", "nan,0,0"),
        ("--bg-color", "0,0,0,0"), ("--bg-color", "-0.5,0,0"), ("--bg-color", "0,,1"), ("--bg-color", "red"),
        ("--samples", "-1"), ("--samples", "17"), ("--samples", "1.5"),
        ("--camera-view-angle", "0"), ("--camera-view-angle", "180"), ("--camera-elevation-angle", "-86"),
        ("--texture-path", ""),
    )] + [(option, value, ("kv248-view", "kv248-thumbnailer")) for option, value in (
        ("--camera-azimuth-angle", "nan"), ("--camera-azimuth-angle", "1e7"),
    )] + [("--resolution", value, ("kv248-view",)) for value in ("0,5", "5,0", "5", "16385,5", "5x5", "-5,5")]
    with Scratch() as scratch:
        out = scratch.file("never.png")
        commands = {
            "kv248-view": lambda a: [paths.view] + a + [paths.rifle],
            "kv248-snapshot": lambda a: [paths.snapshot, "--model", paths.rifle, "-o", out] + a,
            "kv248-thumbnailer": lambda a: [paths.thumbnailer] + a + [paths.rifle, out],
        }
        for option, value, programs in rows:
            for program in programs:
                # No display: the viewer refuses before it needs one.
                result = run_for_failure(commands[program]([option, value]), without_display())
                try:
                    expect_failure(result, 2, [re.compile(re.escape("%s: bad arguments: %s: " % (program, option))
                                                          + r"\S.*")])
                except Failure as failure:
                    raise Failure("%s %s %r: %s" % (program, option, value, failure))
                if os.listdir(scratch.path):
                    raise Failure("%s %s %r wrote %s" % (program, option, value, os.listdir(scratch.path)))


def tools_a_missing_texture_folder_is_searched_not_refused(paths):
    """A --texture-path folder that is not there is no mistake in the
    arguments: maps found elsewhere still show, with nothing said, and the
    warning of a map found nowhere names it among the folders searched."""
    with Scratch() as scratch:
        missing = scratch.file("no-such-folder")
        for program in ("kv248-snapshot", "kv248-thumbnailer"):
            plain = picture_by(paths, program, scratch, paths.rifle)
            searched = picture_by(paths, program, scratch, paths.rifle, "--texture-path", missing)
            if plain.rgb != searched.rgb:
                raise Failure("%s: the rifle's map is not shown with a missing folder to search" % program)
        rows = [
            ([paths.snapshot, "--texture-path", missing, "--model", paths.cube_without_map, "-o",
              scratch.file("cube.png")], "stderr"),
            ([paths.thumbnailer, "--texture-path", missing, paths.cube_without_map, scratch.file("cube.png")],
             "stderr"),
            ([paths.view, "--info", "--texture-path", missing, paths.cube_without_map], "stdout"),
        ]
        for command, stream in rows:
            result = run_for_failure(command, without_display())
            said = getattr(result, stream).decode(errors="replace")
            expected = " not found in %s/, %s\n" % (os.path.dirname(paths.cube_without_map), missing) \
                if stream == "stderr" else "missing maps: TEST.PNG"
            if result.returncode != 0 or expected not in said:
                raise Failure("%s: exit code %d, %r" % (" ".join(command), result.returncode, said))


# view_left_arrow_pans_and_escape_quits is view.leftArrowPansAndEscapeQuits.
CASES = {}
for _name, _function in list(globals().items()):
    for _prefix in ("view_", "snapshot_", "thumbnailer_", "tools_"):
        if _name.startswith(_prefix) and callable(_function):
            CASES[_prefix[:-1] + "." + harness.camel_case(_name[len(_prefix):])] = _function


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("case", choices=sorted(CASES))
    parser.add_argument("--view", required=True)
    parser.add_argument("--snapshot", required=True)
    parser.add_argument("--thumbnailer", required=True)
    parser.add_argument("--convert", default="none")
    parser.add_argument("--close-request", required=True)
    parser.add_argument("--send-drop", required=True)
    parser.add_argument("--build", required=True)
    parser.add_argument("--data", required=True)
    parser.add_argument("--tools-data", required=True)
    arguments = parser.parse_args()
    return run_case(arguments.case, lambda: CASES[arguments.case](Paths(arguments)))


def run_case(name, case):
    """Runs one case (its paths made inside, where a missing one is a skip):
    its exit code for CTest, and what came of it said."""
    try:
        case()
    except Failure as failure:
        print("FAILED: %s" % failure, file=sys.stderr)
        return 1
    except Skip as skip:
        print("skipped: %s" % skip)
        return SKIPPED
    print("passed: " + name)
    return 0


if __name__ == "__main__":
    sys.exit(main())
