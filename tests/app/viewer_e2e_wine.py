#!/usr/bin/env python3
"""The Windows viewer end to end: kv248-example.exe under Wine, as a person uses it.

The same cases as viewer_e2e.py, on the same checks: each starts its own
Xvfb, runs the .exe in it through Wine (tests/windows/wine-run, in the
build's Wine session), drives it with real key presses and mouse actions
(xdotool), reads the title back and analyses screenshots of the window.

What differs is only how the window is found and measured. Wine names the
X window after the program (its X11 class is "kv248-example.exe"), so the
window class "KV248GLExample" is checked from the Windows side, by
kv248-window-probe calling FindWindowA, which also reads the outer size of
256 x 256 at (0, 0). The client area inside that frame is smaller than
256 x 256, so a case first sizes the client area to 256 x 256 (as a person
dragging the frame would), and the geometry of the Linux checks holds as
it is; the first picture at the natural size is checked on its own. The
close button is the window's SC_CLOSE, sent from the Windows side.
FindWindowA sees every window of the session's desktop, so these cases run
one at a time (a resource lock in tests/app/CMakeLists.txt).

Usage: viewer_e2e_wine.py CASE --program EXE --wine-run PATH --session DIR --probe EXE
"""

import argparse
import os
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import viewer_e2e as e2e  # noqa: E402
from viewer_e2e import Failure, wait_for  # noqa: E402

SIZE = e2e.SIZE


class WineViewer(e2e.Viewer):
    """kv248-example.exe under Wine in its own X server."""

    def __init__(self, program, wine_run, session, probe):
        self.wine = [wine_run, session]
        self.probe = probe
        super().__init__(wine_run, None, arguments=(session, program))

    def _find_window(self):
        if self.process.poll() is not None:
            raise Failure("the viewer ended early with code %d: %s" % (
                self.process.returncode, self.stderr()))
        found = self.x(["xdotool", "search", "--onlyvisible", "--name", "^KV248 Example"],
                       check=False)
        ids = found.split()
        return ids[0] if ids else None

    def windows_side(self, command):
        """kv248-window-probe's answer, or None when it found no window."""
        try:
            result = subprocess.run(self.wine + [self.probe, command], env=self.server.env,
                                    stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                    timeout=e2e.WAIT)
        except subprocess.TimeoutExpired:
            raise Failure("kv248-window-probe %s did not finish" % command)
        if result.returncode not in (0, 1):
            raise Failure("kv248-window-probe %s failed: %s" % (
                command, result.stderr.decode(errors="replace")))
        return result.stdout.decode(errors="replace").strip() if result.returncode == 0 else None

    def client_size(self):
        geometry = self.x(["xdotool", "getwindowgeometry", "--shell", self.window])
        fields = dict(line.split("=", 1) for line in geometry.split() if "=" in line)
        return int(fields["WIDTH"]), int(fields["HEIGHT"])

    def windows_client_size(self):
        answer = self.windows_side("find")
        return tuple(int(v) for v in answer.split("|")[2].split()) if answer else None

    def size_client(self, width, height):
        """Sizes the client area as a drag of the frame would, once the program runs.

        A resize that comes while Wine still sets the new window up can be
        undone by it; it is sent again until Windows reports the size too."""
        wait_for("the running title", lambda: e2e.TITLE.match(self.title()))

        def sized():
            if self.windows_client_size() == (width, height) and self.client_size() == (width, height):
                return True
            self.xdotool("windowsize", self.window, str(width), str(height))
            return False

        wait_for("the client area at %d x %d" % (width, height), sized, interval=0.2)
        self.wait_for_picture("a picture of %d x %d" % (width, height),
                              lambda p: (p.width, p.height) == (width, height))

    def send_close_request(self):
        if self.windows_side("close") is None:
            raise Failure("no window of class KV248GLExample to close")


def with_square_client(case):
    """A Linux case, run once the client area is 256 x 256."""
    def run(viewer):
        viewer.size_client(SIZE, SIZE)
        case(viewer)
    return run


CASES = {name: with_square_client(case) for name, case in e2e.CASES.items()}


def case_window_class_and_frame(viewer):
    """The window is of class KV248GLExample, titled, visible, 256 x 256 outside at (0, 0)."""
    answer = wait_for("FindWindowA to find the class",
                      lambda: viewer.windows_side("find"))
    names, outer, client, visible = answer.split("|")
    class_name, _, title = names.partition(" ")
    if class_name != "KV248GLExample" or not title.startswith("KV248 Example"):
        raise Failure("FindWindowA found %r" % answer)
    if [int(v) for v in outer.split()] != [0, 0, SIZE, SIZE] or visible != "1":
        raise Failure("expected a visible window of 0 0 256 256, got %r" % answer)
    width, height = (int(v) for v in client.split())
    if not (0 < width < SIZE and 0 < height < SIZE):
        raise Failure("the client area %s does not lie inside the frame" % client)
    if viewer.client_size() != (width, height):
        raise Failure("the X window is %s, the client area %s" % (viewer.client_size(), client))


def case_first_picture_centred_in_the_client_area(viewer):
    """Before any resize: green outlines on white, centred in the smaller client area."""
    width, height = viewer.client_size()
    viewer.wait_for_picture(
        "the scene centred in the %d x %d client area" % (width, height),
        lambda p: (p.width, p.height) == (width, height)
        and e2e.is_scene(p, width / 2.0, height / 2.0))


def case_escape_quits_with_zero_at_once(viewer):
    """Escape before any resize ends it, too (the Linux case resizes first)."""
    wait_for("the running title", lambda: e2e.TITLE.match(viewer.title()))
    viewer.keys("Escape")
    viewer.wait_for_exit()
    if viewer.windows_side("find") is not None:
        raise Failure("the window of class KV248GLExample outlived the program")


def case_ctrl_drag_does_not_pan(viewer):
    """A left drag with Ctrl held moves nothing; the keys after it show it was all handled."""
    viewer.size_client(SIZE, SIZE)
    viewer.wait_for_picture("the scene", e2e.is_scene)
    viewer.focus()
    viewer.xdotool("keydown", "ctrl",
                   "mousemove", "--window", viewer.window, "100", "100", "mousedown", "1",
                   "mousemove", "--window", viewer.window, "140", "100", "mouseup", "1",
                   "keyup", "ctrl")
    viewer.keys(*["Down"] * 10)
    up = 1.0 * e2e.PIXELS_PER_UNIT
    viewer.wait_for_picture("the scene raised by the keys alone",
                            lambda p: e2e.is_scene(p, SIZE / 2, SIZE / 2 - up))


# Start-up failures, without the WineViewer wrapper: one line on standard
# error and a non-zero code. Under Wine, no display means that user32 cannot
# start, so no window can be made. wine-run lends the session's Xvfb to a
# program given no DISPLAY, so "no display" is one without an X server.

def start_case_no_display_fails_with_one_line(command):
    number = next(n for n in range(900, 1000) if not os.path.exists("/tmp/.X11-unix/X%d" % n)
                  and not os.path.exists("/tmp/.X%d-lock" % n))
    env = dict(os.environ, DISPLAY=":%d" % number)
    e2e.expect_one_line_failure(command, env, "kv248-example: cannot create the window: ")


def start_case_display_without_gl_fails_with_one_line(command):
    server = e2e.XServer(extra=["-extension", "GLX"])
    try:
        e2e.expect_one_line_failure(command, server.env,
                                    "kv248-example: cannot create the GL context: ChoosePixelFormat: ")
    finally:
        server.stop()


# Where the detached runner and the probe are, for the case below.
TOOLS = {}


def start_case_failure_without_a_console_shows_a_message_box(command):
    """Started as the desktop starts it, nothing reads standard error: the reason is shown."""
    wine_run, session, program = command
    server = e2e.XServer(extra=["-extension", "GLX"])
    try:
        windows_path = "Z:" + os.path.abspath(program).replace("/", "\\")
        run = subprocess.Popen([wine_run, session, TOOLS["detached_run"], windows_path], env=server.env,
                               stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        try:
            def dismissed():
                if run.poll() is not None:
                    raise Failure("it ended with code %d without a message box" % run.returncode)
                probe = subprocess.run([wine_run, session, TOOLS["probe"], "dismiss", "kv248-example"],
                                       env=server.env, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                       timeout=e2e.WAIT)
                return probe.stdout.decode(errors="replace").strip() if probe.returncode == 0 else None
            text = wait_for("the message box", dismissed, interval=0.2)
            expected = "kv248-example: cannot create the GL context: ChoosePixelFormat: "
            if not text.startswith(expected):
                raise Failure("the message box says %r" % text)
            code = run.wait(timeout=e2e.WAIT)
            if code != 1:
                raise Failure("exit code %d once the box was closed" % code)
        finally:
            if run.poll() is None:
                run.kill()
                run.wait()
    finally:
        server.stop()


START_CASES = e2e.cases_named(globals(), "start_case_")
CASES.update(e2e.cases_named(globals(), "case_"))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("case", choices=sorted(CASES) + sorted(START_CASES))
    parser.add_argument("--program", required=True)
    parser.add_argument("--wine-run", required=True)
    parser.add_argument("--session", required=True)
    parser.add_argument("--probe", required=True)
    parser.add_argument("--detached-run", required=True)
    arguments = parser.parse_args()
    TOOLS.update(probe=arguments.probe, detached_run=arguments.detached_run)
    return e2e.run_case(
        arguments.case, CASES, START_CASES, [arguments.wine_run, arguments.session, arguments.program],
        lambda: WineViewer(arguments.program, arguments.wine_run, arguments.session, arguments.probe))


if __name__ == "__main__":
    sys.exit(main())
