#!/usr/bin/env python3
"""The viewer end to end, as a person uses it.

Each case starts its own virtual X server (Xvfb picks a free display and
reports it through -displayfd), runs the real kv248-example in it, drives it
with real key presses and mouse actions (xdotool, through XTEST), reads the
window title back and analyses screenshots of the window. Every wait polls
for a condition with a generous bound; nothing sleeps for a fixed time.

Usage: viewer_e2e.py CASE --program PATH --close-request PATH
"""

import argparse
import os
import tempfile
import re
import select
import subprocess
import sys
import time

# Geometry of the picture in a 256 x 256 window: at the start the camera is
# 10 units from the spheres and the field of view 60 degrees, so 256 pixels
# span 2 * 10 * tan 30 = 11.55 units.
SIZE = 256
PIXELS_PER_UNIT = 128.0 / (10.0 * 0.5773502691896258)
SPHERE_SPACING = 1.1 * PIXELS_PER_UNIT  # 24.4 px between sphere centres
SPHERE_DIAMETER = 1.0 * PIXELS_PER_UNIT  # 22.2 px at the depth of the row

WAIT = 30.0  # seconds; generous, the conditions normally hold in well under one


class Failure(Exception):
    pass


def wait_for(description, condition, timeout=WAIT, interval=0.02):
    """Polls condition() until it returns something true; returns that."""
    deadline = time.monotonic() + timeout
    last = None
    while True:
        last = condition()
        if last:
            return last
        if time.monotonic() > deadline:
            raise Failure("timed out waiting for " + description)
        time.sleep(interval)


class XServer:
    """A private Xvfb on a display number it chooses itself."""

    def __init__(self, extra=()):
        self.log = tempfile.TemporaryFile()
        read_end, write_end = os.pipe()
        self.process = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_end), "-screen", "0", "800x600x24",
             "-nolisten", "tcp", "-noreset"] + list(extra),
            pass_fds=(write_end,), stdout=subprocess.DEVNULL, stderr=self.log)
        os.close(write_end)
        number = b""
        deadline = time.monotonic() + WAIT
        try:
            while not number.endswith(b"\n"):
                remaining = deadline - time.monotonic()
                if remaining <= 0 or not select.select([read_end], [], [], remaining)[0]:
                    raise Failure("Xvfb did not report its display")
                chunk = os.read(read_end, 64)
                if not chunk:
                    self.log.seek(0)
                    raise Failure("Xvfb ended before reporting its display: "
                                  + self.log.read().decode(errors="replace"))
                number += chunk
        except BaseException:
            self.stop()
            raise
        finally:
            os.close(read_end)
        self.display = ":" + number.decode().strip()
        self.env = dict(os.environ, DISPLAY=self.display)

    def stop(self):
        if self.process.poll() is None:
            self.process.terminate()
            try:
                self.process.wait(timeout=WAIT)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
        self.log.close()


class PixelBox:
    """The bounding box of the pixels a picture singles out, with its centre and size."""

    def points(self):
        raise NotImplementedError

    def box(self):
        """(left, top, right, bottom) of the pixels, inclusive; None if none."""
        points = self.points()
        if not points:
            return None
        xs = [x for x, _ in points]
        ys = [y for _, y in points]
        return min(xs), min(ys), max(xs), max(ys)

    def centre(self):
        left, top, right, bottom = self.box()
        return (left + right) / 2.0, (top + bottom) / 2.0

    def extent(self):
        left, top, right, bottom = self.box()
        return right - left + 1, bottom - top + 1


class Picture(PixelBox):
    """An RGB screenshot with the green (sphere) and white (background) pixels found."""

    def __init__(self, width, height, rgb):
        self.width = width
        self.height = height
        self.rgb = rgb
        self.green = set()
        self.other = 0  # neither white nor green
        for y in range(height):
            row = y * width * 3
            for x in range(width):
                r, g, b = rgb[row + 3 * x: row + 3 * x + 3]
                if r > 230 and g > 230 and b > 230:
                    continue
                if g > 180 and r < 90 and b < 90:
                    self.green.add((x, y))
                else:
                    self.other += 1

    def white(self, x, y):
        i = 3 * (y * self.width + x)
        return self.rgb[i] > 230 and self.rgb[i + 1] > 230 and self.rgb[i + 2] > 230

    def points(self):
        return self.green

    def runs(self):
        """Column runs of green: [(first, last)] of columns holding green pixels."""
        columns = sorted({x for x, _ in self.green})
        result = []
        for x in columns:
            if result and x == result[-1][1] + 1:
                result[-1] = (result[-1][0], x)
            else:
                result.append((x, x))
        return result

    def describe(self):
        if not self.green:
            return "%dx%d, no green" % (self.width, self.height)
        return "%dx%d, green box %s, centre %s, extent %s, runs %s, other %d" % (
            self.width, self.height, self.box(), self.centre(), self.extent(),
            self.runs(), self.other)


def parse_ppm(data):
    """Reads a binary PPM (P6) with 8 or 16 bits a sample into 8-bit RGB."""
    fields = []
    pos = 0
    while len(fields) < 4:
        while data[pos:pos + 1].isspace():
            pos += 1
        if data[pos:pos + 1] == b"#":
            pos = data.index(b"\n", pos)
            continue
        start = pos
        while not data[pos:pos + 1].isspace():
            pos += 1
        fields.append(data[start:pos])
    pos += 1
    if fields[0] != b"P6":
        raise Failure("not a binary PPM")
    width, height, maxval = int(fields[1]), int(fields[2]), int(fields[3])
    body = data[pos:]
    if maxval > 255:
        body = body[0::2]  # the high byte of each big-endian sample
    if len(body) < width * height * 3:
        raise Failure("short PPM")
    return width, height, body[:width * height * 3]


class Viewer:
    """The real program in its own X server."""

    # The X11 class hint the window is found by, which also proves the hint is set.
    class_name = "KV248GLExample"

    def __init__(self, program, close_request, arguments=(), cwd=None):
        self.close_request = close_request
        self.server = XServer()
        self.process = None
        # Files, not pipes: a chatty exit (a sanitizer report) must not block.
        self.errors = tempfile.TemporaryFile()
        self.output = tempfile.TemporaryFile()
        try:
            self.process = subprocess.Popen([program, *arguments], env=self.server.env, cwd=cwd,
                                            stdout=self.output, stderr=self.errors)
            self.window = wait_for("the viewer's window", self._find_window)
        except BaseException:
            self.stop()
            raise

    def _find_window(self):
        if self.process.poll() is not None:
            raise Failure("the viewer ended early with code %d: %s" % (
                self.process.returncode, self.stderr()))
        found = self.x(["xdotool", "search", "--onlyvisible", "--classname", self.class_name],
                       check=False)
        ids = found.split()
        return ids[0] if ids else None

    def x(self, command, check=True):
        try:
            result = subprocess.run(command, env=self.server.env, stdout=subprocess.PIPE,
                                    stderr=subprocess.PIPE, timeout=WAIT)
        except subprocess.TimeoutExpired:
            raise Failure("%s did not finish" % " ".join(command))
        if check and result.returncode != 0:
            raise Failure("%s failed: %s" % (" ".join(command),
                                              result.stderr.decode(errors="replace")))
        return result.stdout.decode(errors="replace")

    def title(self):
        return self.x(["xdotool", "getwindowname", self.window], check=False).strip()

    def focus(self):
        self.x(["xdotool", "windowfocus", "--sync", self.window])

    def keys(self, *names):
        self.focus()
        self.x(["xdotool", "key", "--delay", "5"] + list(names))

    def xdotool(self, *arguments):
        self.x(["xdotool"] + list(arguments))

    def shot(self):
        try:
            data = subprocess.run(["import", "-window", self.window, "-depth", "8", "ppm:-"],
                                  env=self.server.env, stdout=subprocess.PIPE,
                                  stderr=subprocess.PIPE, timeout=WAIT)
        except subprocess.TimeoutExpired:
            return None
        if data.returncode != 0 or not data.stdout:
            return None
        return Picture(*parse_ppm(data.stdout))

    def wait_for_picture(self, description, condition, timeout=WAIT):
        """Takes screenshots until condition(picture) holds; returns that picture."""
        seen = []

        def check():
            picture = self.shot()
            if picture is None:
                return None
            seen.append(picture)
            del seen[:-1]
            return picture if condition(picture) else None

        try:
            return wait_for(description, check, timeout=timeout)
        except Failure as failure:
            last = seen[-1].describe() if seen else "no screenshot"
            raise Failure("%s; last screenshot: %s" % (failure, last))

    def stderr(self):
        self.errors.seek(0)
        return self.errors.read().decode(errors="replace")

    def stdout(self):
        self.output.seek(0)
        return self.output.read().decode(errors="replace")

    def wait_for_exit(self):
        """The exit code; a failure unless it is 0 with nothing on standard error."""
        try:
            code = self.process.wait(timeout=WAIT)
        except subprocess.TimeoutExpired:
            raise Failure("the viewer did not end")
        if code != 0 or self.stderr():
            raise Failure("exit code %d, standard error: %r" % (code, self.stderr()))
        return code

    def send_close_request(self):
        self.x([self.close_request, self.window])

    def stop(self):
        if self.process is not None and self.process.poll() is None:
            self.process.kill()
            self.process.wait()
        self.errors.close()
        self.output.close()
        self.server.stop()


# What must be on screen.

def is_scene(picture, centre_x=SIZE / 2, centre_y=SIZE / 2, tolerance=6):
    """Green outlines on white, centred where the camera and the pan put them."""
    if not picture.green or picture.other > 0:
        return False
    white = picture.width * picture.height - len(picture.green)
    if white < 0.9 * picture.width * picture.height:
        return False
    x, y = picture.centre()
    return abs(x - centre_x) <= tolerance and abs(y - centre_y) <= tolerance


def diameter_at_start(height):
    """The row is one sphere high; a nearer sphere of a turned row looks a little larger."""
    return 0.9 * SPHERE_DIAMETER <= height <= 1.25 * SPHERE_DIAMETER


def mostly_white_inside(picture, first, last):
    """Inside the disc of one sphere, outlines leave many pixels white."""
    cx = (first + last) / 2.0
    cy = picture.centre()[1]
    radius = (last - first + 1) / 2.0 - 2
    inside = white = 0
    for y in range(int(cy - radius), int(cy + radius) + 1):
        for x in range(int(cx - radius), int(cx + radius) + 1):
            if (x + 0.5 - cx) ** 2 + (y + 0.5 - cy) ** 2 <= radius * radius:
                inside += 1
                white += picture.white(x, y)
    return inside > 0 and white > 0.3 * inside


def three_spheres_in_a_row(picture):
    if not is_scene(picture):
        return False
    runs = picture.runs()
    if len(runs) != 3:
        return False  # turned so far that they overlap; the next shot will do
    centres = [(first + last) / 2.0 for first, last in runs]
    expected = [SIZE / 2 - SPHERE_SPACING, SIZE / 2, SIZE / 2 + SPHERE_SPACING]
    if any(abs(c - e) > 5 for c, e in zip(centres, expected)):
        return False
    if not diameter_at_start(picture.extent()[1]):
        return False
    return all(mostly_white_inside(picture, first, last) for first, last in runs)


# The cases.

TITLE = re.compile(r"^KV248 Example (-?\d+) FPS$")


def case_title_counts_frames(viewer):
    first = wait_for("a title with the frame count", lambda: TITLE.match(viewer.title()))
    count = int(first.group(1))
    if count < 1:
        raise Failure("frame count %d in %r" % (count, first.group(0)))
    wait_for("the title to change",
             lambda: TITLE.match(viewer.title()) and viewer.title() != first.group(0))


def case_three_green_wire_spheres_in_a_row(viewer):
    viewer.wait_for_picture("three separate green wire-frame spheres in a row on white",
                            three_spheres_in_a_row)


def case_scene_turns(viewer):
    first = viewer.wait_for_picture("the scene", is_scene)
    viewer.wait_for_picture("a turned scene",
                            lambda p: is_scene(p) and p.green != first.green)
    # The outer spheres swing in and out: the row's width changes as it turns.
    width = first.extent()[0]
    viewer.wait_for_picture("the row at another width",
                            lambda p: is_scene(p) and abs(p.extent()[0] - width) >= 4)


def case_arrows_pan_left_and_down(viewer):
    viewer.wait_for_picture("the scene", is_scene)
    viewer.keys(*["Left"] * 20)
    shift = 2.0 * PIXELS_PER_UNIT
    viewer.wait_for_picture("the scene moved left",
                            lambda p: is_scene(p, SIZE / 2 - shift, SIZE / 2))
    viewer.keys(*["Up"] * 20)
    viewer.wait_for_picture("the scene moved down",
                            lambda p: is_scene(p, SIZE / 2 - shift, SIZE / 2 + shift))
    viewer.keys(*["Right"] * 20 + ["Down"] * 20)
    viewer.wait_for_picture("the scene back in the middle", is_scene)


def row_height(picture):
    return picture.extent()[1]


def case_a_enlarges_and_s_shrinks(viewer):
    viewer.wait_for_picture("the scene", lambda p: is_scene(p) and diameter_at_start(row_height(p)))
    # 60 -> 30 degrees: tan 30 / tan 15 = 2.15 times larger.
    viewer.keys(*["a"] * 30)
    viewer.wait_for_picture("a larger scene",
                            lambda p: is_scene(p) and 2.0 * SPHERE_DIAMETER <= row_height(p)
                            <= 2.15 * 1.25 * SPHERE_DIAMETER)
    # 30 -> 90 degrees: tan 30 / tan 45 = 0.58 of the start.
    small = (0.45 * SPHERE_DIAMETER, 0.75 * SPHERE_DIAMETER)
    viewer.keys(*["s"] * 60)
    viewer.wait_for_picture("a smaller scene",
                            lambda p: is_scene(p) and small[0] <= row_height(p) <= small[1])
    # Capitals do nothing. The Left presses after them show once they have
    # been handled (events are handled in order); the size must not change.
    # At 90 degrees one eye unit is 12.8 px.
    step = 128.0 / 10.0
    for capital, presses in (("S", 1), ("A", 2)):
        viewer.keys(*[capital] * 40 + ["Left"] * 10)
        moved = viewer.wait_for_picture("the scene moved left after %r" % capital,
                                        lambda p: is_scene(p, SIZE / 2 - presses * step, SIZE / 2, 4))
        if not small[0] <= row_height(moved) <= small[1]:
            raise Failure("%r changed the size: %s" % (capital, moved.describe()))


def case_right_click_restores_the_start_view(viewer):
    viewer.wait_for_picture("the scene", is_scene)
    viewer.keys(*["Left"] * 15 + ["Down"] * 10 + ["a"] * 20)
    viewer.wait_for_picture("the moved, larger scene",
                            lambda p: p.green and p.centre()[0] < SIZE / 2 - 30
                            and row_height(p) > 1.4 * SPHERE_DIAMETER)
    viewer.xdotool("mousemove", "--window", viewer.window, "200", "200", "click", "3")
    back = viewer.wait_for_picture("the start view again",
                                   lambda p: is_scene(p) and diameter_at_start(row_height(p)))
    # The turn goes on from where it was.
    viewer.wait_for_picture("the scene still turning",
                            lambda p: is_scene(p) and p.green != back.green)


def case_left_drag_pans_and_shift_drag_does_not(viewer):
    viewer.wait_for_picture("the scene", is_scene)
    viewer.focus()
    # Shift held: nothing moves. The Down presses after it show once it has
    # all been handled, since events are handled in order.
    viewer.xdotool("keydown", "shift",
                   "mousemove", "--window", viewer.window, "100", "100", "mousedown", "1",
                   "mousemove", "--window", viewer.window, "140", "100", "mouseup", "1",
                   "keyup", "shift")
    viewer.keys(*["Down"] * 10)
    up = 1.0 * PIXELS_PER_UNIT
    viewer.wait_for_picture("the scene raised by the keys alone",
                            lambda p: is_scene(p, SIZE / 2, SIZE / 2 - up))
    # Left button alone: each move adds a tenth of the distance from the
    # press point (here 10 px, so 1 unit or more to the right).
    viewer.xdotool("mousemove", "--window", viewer.window, "100", "100", "mousedown", "1",
                   "mousemove", "--window", viewer.window, "110", "100", "mouseup", "1")
    viewer.wait_for_picture("the scene dragged right",
                            lambda p: p.green and p.centre()[0] >= SIZE / 2 + 0.8 * PIXELS_PER_UNIT
                            and abs(p.centre()[1] - (SIZE / 2 - up)) <= 6 and p.other == 0)


def case_resize_stretches_without_reprojecting(viewer):
    viewer.wait_for_picture("the scene", is_scene)
    viewer.xdotool("windowsize", viewer.window, "512", "256")
    # The viewport follows the window, the projection keeps aspect 1: the
    # picture is twice as wide, as high as before, and centred in the window.
    viewer.wait_for_picture(
        "the stretched scene",
        lambda p: p.width == 512 and is_scene(p, 256, 128)
        and diameter_at_start(row_height(p)) and p.extent()[0] > 110)

    def stretched_spheres(picture):
        runs = picture.runs()
        return (picture.width == 512 and is_scene(picture, 256, 128) and len(runs) == 3
                and diameter_at_start(row_height(picture))
                and all(1.6 * SPHERE_DIAMETER <= last - first + 1 <= 2.5 * SPHERE_DIAMETER
                        for first, last in runs))

    viewer.wait_for_picture("three spheres each twice as wide as high", stretched_spheres)


def case_escape_quits_with_zero(viewer):
    wait_for("the running title", lambda: TITLE.match(viewer.title()))
    viewer.keys("Escape")
    viewer.wait_for_exit()


def case_close_request_quits_with_zero(viewer):
    wait_for("the running title", lambda: TITLE.match(viewer.title()))
    viewer.send_close_request()
    viewer.wait_for_exit()


# Start-up failures: no window system, or one without GL. These run the
# program without the Viewer wrapper.

def expect_one_line_failure(command, env, prefix):
    try:
        result = subprocess.run(command, env=env, stdout=subprocess.PIPE,
                                stderr=subprocess.PIPE, timeout=WAIT)
    except subprocess.TimeoutExpired:
        raise Failure("the viewer did not give up")
    errors = result.stderr.decode(errors="replace")
    if result.returncode == 0:
        raise Failure("exit code 0 although it could not start")
    if not errors.startswith(prefix) or errors.count("\n") != 1 or not errors.endswith("\n"):
        raise Failure("expected one line starting %r on standard error, got %r" % (prefix, errors))
    if result.stdout:
        raise Failure("unexpected standard output %r" % result.stdout)


def start_case_no_display_fails_with_one_line(command):
    env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}
    expect_one_line_failure(command, env, "kv248-example: cannot start GLFW: ")


def start_case_display_without_gl_fails_with_one_line(command):
    server = XServer(extra=["-extension", "GLX"])
    try:
        expect_one_line_failure(command, server.env,
                                "kv248-example: cannot create the window with its GL context: ")
    finally:
        server.stop()


def camel_case(name):
    first, *rest = name.split("_")
    return first + "".join(part[:1].upper() + part[1:] for part in rest)


def cases_named(namespace, prefix):
    """The functions of a module whose names start with prefix, by the
    tests' names: case_arrows_pan_left_and_down is arrowsPanLeftAndDown."""
    return {camel_case(name[len(prefix):]): function for name, function in list(namespace.items())
            if name.startswith(prefix)}


CASES = cases_named(globals(), "case_")
# These get the command that starts the program, and no Viewer.
START_CASES = cases_named(globals(), "start_case_")


def run_case(name, cases, start_cases, command, make_viewer):
    """Runs the case called name and says how it went; the exit code."""
    try:
        if name in start_cases:
            start_cases[name](command)
        else:
            viewer = make_viewer()
            try:
                cases[name](viewer)
            finally:
                viewer.stop()
    except Failure as failure:
        print("FAILED: %s" % failure, file=sys.stderr)
        return 1
    print("passed: " + name)
    return 0


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("case", choices=sorted(CASES) + sorted(START_CASES))
    parser.add_argument("--program", required=True)
    parser.add_argument("--close-request", required=True)
    arguments = parser.parse_args()
    return run_case(arguments.case, CASES, START_CASES, [arguments.program],
                    lambda: Viewer(arguments.program, arguments.close_request))


if __name__ == "__main__":
    sys.exit(main())
