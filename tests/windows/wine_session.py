#!/usr/bin/env python3
"""The Wine session the Windows build's tests run in (a CTest fixture).

    wine_session.py start SESSION WINE_RUN WARM_UP
    wine_session.py stop SESSION

start makes sure the prefix SESSION/prefix exists (through WINE_RUN, which
makes it on first use), starts a persistent wineserver for it, so that each
test's program starts at once, and a private Xvfb on a display it chooses
itself (-displayfd), whose name goes to SESSION/display for the programs
that are given no display of their own. Both are detached: the fixture's
process ends, they stay until stop, which ends the Xvfb it started and the
prefix's wineserver, with every Wine process still running in it.

Wine starts its own processes (services.exe, winedevice.exe, the desktop's
explorer.exe) with the first program that needs them, and they inherit that
program's standard output and error. Were that a test's, ctest would wait
for the pipe to close until the test timed out, although it had passed. So
start runs WARM_UP (kv248-window-probe, which needs the desktop) once with
its output going to the session's log, and they inherit that instead.
"""

import os
import select
import signal
import subprocess
import sys
import time

WAIT = 60.0


def wine_environment(session):
    return dict(os.environ, WINEPREFIX=os.path.join(session, "prefix"), WINEDEBUG="-all")


def start_xvfb(session):
    log = open(os.path.join(session, "xvfb.log"), "wb")
    read_end, write_end = os.pipe()
    process = subprocess.Popen(
        ["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1024x768x24", "-nolisten", "tcp",
         "-noreset"],
        pass_fds=(write_end,), stdin=subprocess.DEVNULL, stdout=log, stderr=log,
        start_new_session=True)
    os.close(write_end)
    number = b""
    deadline = time.monotonic() + WAIT
    try:
        while not number.endswith(b"\n"):
            remaining = deadline - time.monotonic()
            if remaining <= 0 or not select.select([read_end], [], [], remaining)[0]:
                raise RuntimeError("Xvfb did not report its display")
            chunk = os.read(read_end, 64)
            if not chunk:
                raise RuntimeError("Xvfb ended before reporting its display (see xvfb.log)")
            number += chunk
    except BaseException:
        process.kill()
        raise
    finally:
        os.close(read_end)
    with open(os.path.join(session, "xvfb.pid"), "w") as out:
        out.write("%d\n" % process.pid)
    display = ":" + number.decode().strip()
    with open(os.path.join(session, "display"), "w") as out:
        out.write(display + "\n")
    return display


def start(session, wine_run, warm_up):
    os.makedirs(session, exist_ok=True)
    stop_xvfb(session)
    subprocess.run([wine_run, session], check=True, timeout=300)
    # A server the listing of the tests left (it lingers a little after its
    # last program) would refuse -p and end soon after; no test runs yet.
    subprocess.run(["wineserver", "-k"], env=wine_environment(session), timeout=WAIT,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    # -p: stays up between the tests' programs instead of ending after each.
    log = open(os.path.join(session, "wineserver.log"), "wb")
    subprocess.run(["wineserver", "-p"], env=wine_environment(session), stdin=subprocess.DEVNULL,
                   stdout=log, stderr=log, timeout=WAIT, start_new_session=True)
    display = start_xvfb(session)
    with open(os.path.join(session, "warm-up.log"), "wb") as log:
        subprocess.run([wine_run, session, warm_up, "find"], stdin=subprocess.DEVNULL,
                       stdout=log, stderr=log, timeout=WAIT, env=dict(os.environ, DISPLAY=display))
    print("wine session: prefix %s, display %s" % (os.path.join(session, "prefix"), display))


def stop_xvfb(session):
    display = os.path.join(session, "display")
    if os.path.exists(display):
        os.remove(display)
    pid_file = os.path.join(session, "xvfb.pid")
    if not os.path.exists(pid_file):
        return
    pid = int(open(pid_file).read().strip() or 0)
    os.remove(pid_file)
    # Only the Xvfb this session started, should its number have been reused.
    try:
        with open("/proc/%d/cmdline" % pid, "rb") as cmdline:
            if b"Xvfb" in cmdline.read():
                os.kill(pid, signal.SIGTERM)
    except (FileNotFoundError, ProcessLookupError):
        pass


def stop(session):
    if os.path.isdir(os.path.join(session, "prefix")):
        subprocess.run(["wineserver", "-k"], env=wine_environment(session), timeout=WAIT,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    stop_xvfb(session)


def main():
    if len(sys.argv) == 5 and sys.argv[1] == "start":
        start(sys.argv[2], sys.argv[3], sys.argv[4])
    elif len(sys.argv) == 3 and sys.argv[1] == "stop":
        stop(sys.argv[2])
    else:
        print(__doc__, file=sys.stderr)
        return 2
    return 0


if __name__ == "__main__":
    sys.exit(main())
