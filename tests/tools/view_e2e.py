#!/usr/bin/env python3
"""kv248-view end to end.

The viewer runs in its own virtual X server per case and is driven with real
input (xdotool for keys, mouse buttons, drags and the wheel; a small X client
of ours for drops, which xdotool cannot send) as the example viewer's test
does, on that test's harness (tests/app/viewer_e2e.py); its pictures are
screenshots. Its refusals are told without any display. Here too are the
cases of what every tool shares with the viewer: --help and --version, the
view options' refusals, and the installed desktop entry and manual pages.
Every wait polls a condition with a generous bound.

Usage: view_e2e.py CASE --view PATH --snapshot PATH --thumbnailer PATH
                   --convert PATH --close-request PATH --send-drop PATH
                   --build DIR --data DIR --tools-data DIR
"""

import os
import re
import shlex
import shutil
import subprocess
import sys
import tempfile
import threading
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from e2e_fixtures import harness  # noqa: E402
from e2e_fixtures import (  # noqa: E402
    Change, DARK, DISPLAY, EXIT_CODES, Failure, LIGHT, ModelPicture, NO_TRIANGLES, PIXELS_PER_UNIT,
    SIDE_ON, SIZE, Scene, Scratch, Skip, WAIT, XServer, bad_arguments, damaged_gltf_files, exec_line,
    expect_failure, framed_near, main, model_tree, read_png, refusal, run_for_failure, steps_3ds, wait_for,
    without_display
)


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
                    "  r  ", "right click", "Page Down", "F12", " h  ", "1 / 2", "7 / 8", "  9  ", "  c  "):
        if binding not in text:
            raise Failure("%r is not in %r" % (binding, text))
    # Each switch is marked as it is: the table again after e shows edges on,
    # and the table itself, put away, off.
    first = text[:text.index("Escape")]
    for mark in ("[ ] e ", "[x] l ", "[x] t ", "[ ] g ", "[x] h ", "[x] space "):
        if mark not in first:
            raise Failure("%r is not in the first table %r" % (mark, first))
    viewer.keys("e", "h")
    text = viewer.wait_for_stdout("the bindings again", lambda t: t.count("Escape") >= 2 and t)
    second = text[text.index("Escape") + 1:]
    for mark in ("[x] e ", "[x] l ", "[ ] g ", "[ ] h "):
        if mark not in second:
            raise Failure("%r is not in the second table %r" % (mark, second))


SAVED = re.compile(r"kv248-view: saved the view to (.*)\n")
PRINTED = re.compile(r"^(--camera-position=.*)$", re.MULTILINE)


def saved_view(viewer, count):
    """Presses F12 and waits for the count-th picture saved; its path."""
    viewer.keys("F12")
    return viewer.wait_for_stdout("picture %d saved" % count,
                                  lambda text: len(SAVED.findall(text)) >= count and SAVED.findall(text))[count - 1]


def drawn_again(paths, scratch, model, arguments, reference, size="256x256"):
    """Whether kv248-snapshot given the arguments draws the reference, within --ref's tolerance."""
    result = run_for_failure([paths.snapshot, "--size", size, "--ref", reference, "-o",
                              scratch.file("again.png"), "--model", model] + arguments, without_display())
    return result.returncode == 0, result.stderr.decode(errors="replace")


def view_printed_camera_is_drawn_again_by_the_snapshot(paths):
    """A view found by hand (turned, tilted, zoomed and panned by the mouse,
    the edges and the dark background switched on) and printed with c is what
    kv248-snapshot draws with the printed options at the window's size: the
    picture F12 saved at that moment, within --ref's tolerance."""
    with Scratch() as scratch:
        # Without multisampling, which a window here may not have while a
        # picture does: the pictures then differ only where they should.
        viewer = ModelViewer(paths.view, paths.close_request, ["--samples", "0", paths.rifle], cwd=scratch.path,
                             resolution="320,240")
        try:
            viewer.wait_for_model("the rifle", ModelPicture.framed)
            viewer.keys("space")
            viewer.drag(1, (100, 100), (160, 70))
            viewer.wheel(4, 2)
            viewer.drag(1, (150, 120), (170, 130), modifier="shift")
            viewer.keys("e", "d")
            first = viewer.still()
            viewer.keys("c")
            line = viewer.wait_for_stdout("the camera printed", lambda text: PRINTED.findall(text))[0]
            picture = saved_view(viewer, 1)
            if viewer.still().model != first.model:
                raise Failure("the view moved while it was printed")
            arguments = shlex.split(line)
            for option in ("--camera-focal-point=", "--camera-view-up=", "--camera-view-angle=", "--edges",
                           "--bg-color=", "--samples=0"):
                if not any(a.startswith(option) for a in arguments):
                    raise Failure("%s is not in the printed %r" % (option, line))
            same, said = drawn_again(paths, scratch, paths.rifle, arguments, picture, "320x240")
            if not same:
                raise Failure("kv248-snapshot %s does not draw the saved view: %s" % (line, said))
            # The printed view differs from the framed one: the check above is not idle.
            same, _ = drawn_again(paths, scratch, paths.rifle, ["--samples", "0", "--edges"], picture, "320x240")
            if same:
                raise Failure("the framed view is the saved one too")
        finally:
            viewer.stop()


# Each preset key and the options that ask for its view.
PRESETS = [
    ("1", ["--camera-azimuth-angle", "0", "--camera-elevation-angle", "0"]),
    ("2", ["--camera-azimuth-angle", "180", "--camera-elevation-angle", "0"]),
    ("3", ["--camera-azimuth-angle", "90", "--camera-elevation-angle", "0"]),
    ("4", ["--camera-azimuth-angle", "270", "--camera-elevation-angle", "0"]),
    ("7", ["--camera-azimuth-angle", "0", "--camera-elevation-angle", "90"]),
    ("8", ["--camera-azimuth-angle", "0", "--camera-elevation-angle", "-90"]),
    ("9", ["--camera-azimuth-angle", "45", "--camera-elevation-angle", "35.264389682754654"]),
    ("KP_3", ["--camera-azimuth-angle", "90", "--camera-elevation-angle", "0"]),
    ("KP_1", ["--camera-azimuth-angle", "0", "--camera-elevation-angle", "0"]),
]


def view_preset_keys_show_their_views(paths):
    """Each preset key (the digits, and the keypad's) stops the turning at
    the view that the azimuth and elevation options ask for, as
    kv248-snapshot draws it, whatever view it was pressed in."""
    with Scratch() as scratch:
        model = scratch.file("steps.3ds")
        with open(model, "wb") as f:
            f.write(steps_3ds())
        viewer = ModelViewer(paths.view, paths.close_request, ["--samples", "0", model], cwd=scratch.path)
        try:
            viewer.wait_for_model("the steps", ModelPicture.framed)
            for count, (key, arguments) in enumerate(PRESETS, 1):
                # Turned away first, by hand.
                viewer.drag(1, (100, 100), (130, 110))
                viewer.keys(key)
                viewer.still()
                picture = saved_view(viewer, count)
                same, said = drawn_again(paths, scratch, model, ["--samples", "0"] + arguments, picture)
                if not same:
                    raise Failure("key %s is not %s: %s" % (key, " ".join(arguments), said))
        finally:
            viewer.stop()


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


GL117 = "/usr/share/games/gl-117"


def view_info_names_the_picture_that_stands_in_for_a_map(paths):
    """gl-117's tank names PANZER1_.RGB, which the game ships as panzer1_.tga:
    --info with the textures folder tells the map as drawn with it, and says
    so once a material, after the program and the model as named."""
    model = os.path.join(GL117, "models", "tank1.3ds")
    if not os.path.exists(model):
        raise Skip("gl-117-data is not installed")
    textures = os.path.join(GL117, "textures")
    result = run_for_failure([paths.view, "--info", "--texture-path", textures, "tank1.3ds"], without_display(),
                             cwd=os.path.dirname(model))
    out = result.stdout.decode().splitlines()
    err = result.stderr.decode().splitlines()
    if result.returncode != 0:
        raise Failure("exit code %d, %r" % (result.returncode, err))
    line = '  material "VMtl08": diffuse 102 102 102, map PANZER1_.RGB (drawn with panzer1_.tga)'
    if line not in out or "  missing maps: none" not in out or any("(missing)" in o for o in out):
        raise Failure("the stand-in is not told: %r" % out)
    warning = 'kv248-view: tank1.3ds: material "VMtl08": map PANZER1_.RGB not found; drawn with panzer1_.tga'
    stand_ins = [e for e in err if e.endswith("map PANZER1_.RGB not found; drawn with panzer1_.tga")]
    if warning not in err or stand_ins != err or len(err) != sum("(drawn with " in o for o in out):
        raise Failure("the warnings are %r" % err)
    # Without the folder the map is missing, and the warning names the folder searched.
    plain = run_for_failure([paths.view, "--info", "tank1.3ds"], without_display(), cwd=os.path.dirname(model))
    if "  missing maps: PANZER1_.RGB" not in plain.stdout.decode().splitlines() \
            or not plain.stderr.decode().endswith("map PANZER1_.RGB not found in ./\n"):
        raise Failure("without the textures folder: %r, %r" % (plain.stdout, plain.stderr))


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


# What every tool says of itself, and what is installed for desktops.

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


# Display keys: what each key shows, told from the picture by where it
# changes and in what colour. The keys that have a flag in the pictures are
# in e2e_fixtures' DISPLAY; these are the viewer's alone.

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


def tools_view_options_name_what_they_refuse(paths):
    """A bad value of a view option is refused with exit code 2, in one line
    that names the option, by each program that takes it; nothing is written."""
    rows = [(option, value, ("kv248-view", "kv248-snapshot", "kv248-thumbnailer")) for option, value in (
        ("--up", "+Q"), ("--up", "Z"), ("--up", "+XY"), ("--up", ""),
        ("--bg-color", "1,2"), ("--bg-color", "2,0,0"), ("--bg-color", "nan"), ("--bg-color", "nan,0,0"),
        ("--bg-color", "0,0,0,0"), ("--bg-color", "-0.5,0,0"), ("--bg-color", "0,,1"), ("--bg-color", "red"),
        ("--samples", "-1"), ("--samples", "17"), ("--samples", "1.5"),
        ("--camera-view-angle", "0"), ("--camera-view-angle", "180"), ("--camera-elevation-angle", "-91"),
        ("--camera-elevation-angle", "90.5"), ("--texture-path", ""),
        ("--camera-position", "1,2"), ("--camera-position", "1,2,nan"), ("--camera-position", "a,b,c"),
        ("--camera-position", "1,2,3,4"), ("--camera-focal-point", "1,,3"), ("--camera-focal-point", "1e39,0,0"),
        ("--camera-view-up", "0,0,0"), ("--camera-view-up", "inf,0,1"),
        ("--camera-zoom-factor", "0"), ("--camera-zoom-factor", "nan"), ("--camera-zoom-factor", "101"),
    )] + [(option, value, ("kv248-view", "kv248-thumbnailer")) for option, value in (
        ("--camera-azimuth-angle", "nan"), ("--camera-azimuth-angle", "1e7"),
    )] + [("--resolution", value, ("kv248-view",)) for value in ("0,5", "5,0", "5", "16385,5", "5x5", "-5,5")]
    # Views that cannot be, whatever the model: said naming the option.
    views = [
        (["--camera-position", "1,2,3", "--camera-focal-point", "1,2,3"], "--camera-position"),
        (["--camera-position", "0,-5,0", "--camera-focal-point", "0,5,0", "--camera-view-up", "0,2,0"],
         "--camera-view-up"),
    ]
    rows += [(arguments, option, program) for arguments, option in views
             for program in ("kv248-view", "kv248-snapshot", "kv248-thumbnailer")]
    # Along the framed view (a 3DS file's front looks along its +Y): told
    # once the model is framed, before anything is written.
    rows += [(["--camera-view-up", "0,1,0"], "--camera-view-up", program)
             for program in ("kv248-view", "kv248-snapshot", "kv248-thumbnailer")]
    with Scratch() as scratch:
        out = scratch.file("never.png")
        commands = {
            "kv248-view": lambda a: [paths.view] + a + [paths.rifle],
            "kv248-snapshot": lambda a: [paths.snapshot, "--model", paths.rifle, "-o", out] + a,
            "kv248-thumbnailer": lambda a: [paths.thumbnailer] + a + [paths.rifle, out],
        }
        for option, value, programs in rows:
            # A row is an option, its value and its programs, or the arguments, the option named and one program.
            arguments = [option, value] if isinstance(option, str) else option
            if not isinstance(option, str):
                option, programs = value, (programs,)
            for program in programs:
                # No display: the viewer refuses before it needs one.
                result = run_for_failure(commands[program](arguments), without_display())
                try:
                    expect_failure(result, 2, [re.compile(re.escape("%s: bad arguments: %s: " % (program, option))
                                                          + r"\S.*")])
                except Failure as failure:
                    raise Failure("%s %s %r: %s" % (program, option, value, failure))
                if os.listdir(scratch.path):
                    raise Failure("%s %s %r wrote %s" % (program, option, value, os.listdir(scratch.path)))


if __name__ == "__main__":
    sys.exit(main(globals()))
