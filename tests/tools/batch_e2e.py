#!/usr/bin/env python3
"""Batches of kv248-snapshot and kv248-convert with several workers, end to end.

The real programs on real files: what a batch writes and says is the same
for one worker and for several (file names, bytes, lines, exit code), the
workers are as many as asked, the progress line is drawn on a terminal (a
pty) and never in a log, and -j takes whole numbers from 1 only. Helpers
come from e2e_fixtures.py beside this file.

Usage: batch_e2e.py CASE --snapshot PATH --convert PATH --shared-models DIR --tools-data DIR
"""

import argparse
import glob
import os
import pty
import re
import select
import shutil
import signal
import struct
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import e2e_fixtures as tools  # noqa: E402
from e2e_fixtures import Failure, Scratch, Skip, expect_failure, traced_env, without_display  # noqa: E402

# A batch of some twenty models under a sanitizer takes a while; this only
# bounds a program that never ends.
BATCH_WAIT = 300.0
PROGRESS = re.compile(r"\[(\d+)/(\d+)\] [0-9.]+/s")


def run(command, env=None):
    try:
        return subprocess.run(command, env=env or without_display(), stdout=subprocess.PIPE,
                              stderr=subprocess.PIPE, timeout=BATCH_WAIT)
    except subprocess.TimeoutExpired:
        raise Failure("%s did not end" % " ".join(command))


def chunk(ident, payload):
    return struct.pack("<HI", ident, 6 + len(payload)) + payload


def mapped_square(map_name):
    """A 3DS file of one square whose material "m" has the map map_name."""
    texture = chunk(0xA200, chunk(0x0030, struct.pack("<H", 100)) + chunk(0xA300, map_name.encode() + b"\0"))
    material = chunk(0xAFFF, chunk(0xA000, b"m\0") + texture)
    corners = [(0, 0, 0), (1, 0, 0), (1, 1, 0), (0, 1, 0)]
    points = struct.pack("<H", 4) + b"".join(struct.pack("<3f", *c) for c in corners)
    uvs = struct.pack("<H", 4) + b"".join(struct.pack("<2f", c[0], c[1]) for c in corners)
    groups = chunk(0x4130, b"m\0" + struct.pack("<3H", 2, 0, 1))
    faces = chunk(0x4120, struct.pack("<H", 2) + struct.pack("<8H", 0, 1, 2, 0, 0, 2, 3, 0) + groups)
    mesh = chunk(0x4100, chunk(0x4110, points) + chunk(0x4140, uvs) + faces)
    editor = chunk(0x3D3D, material + chunk(0x4000, b"s\0" + mesh))
    return chunk(0x4D4D, chunk(0x0002, struct.pack("<I", 3)) + editor)


class Paths:
    def __init__(self, arguments):
        self.snapshot = arguments.snapshot
        self.convert = arguments.convert
        self.tools_data = arguments.tools_data
        self.shared = sorted(f for f in glob.glob(os.path.join(arguments.shared_models, "**", "*"), recursive=True)
                             if f.lower().endswith(".3ds") and not f.endswith("wrong.3ds"))
        if not self.shared:
            raise Skip("no models in " + arguments.shared_models)

    def program(self, tool):
        program = self.snapshot if tool == "snapshot" else self.convert
        if program == "none":
            raise Skip("kv248-%s is not built" % tool)
        return program


def real_batch(paths, scratch):
    """The real models with what a batch meets besides: a file that is not a
    model and a missing name in the middle, one model given twice, and two
    models whose text-form images ask for one name (a.3ds's map b_c.png and
    a_b.3ds's map c.png both make a_b_c.png)."""
    models = scratch.file("models")
    os.mkdir(models)
    with open(os.path.join(models, "broken.3ds"), "wb") as f:
        f.write(b"not a model at all\n")
    maps = os.path.join(paths.tools_data, "maps")
    shutil.copy(os.path.join(maps, "rgb.png"), os.path.join(models, "b_c.png"))
    shutil.copy(os.path.join(maps, "grey.png"), os.path.join(models, "c.png"))
    for name, map_name in (("a.3ds", "b_c.png"), ("a_b.3ds", "c.png")):
        with open(os.path.join(models, name), "wb") as f:
            f.write(mapped_square(map_name))
    middle = len(paths.shared) // 2
    return (paths.shared[:middle] + [os.path.join(models, "broken.3ds"), os.path.join(models, "missing.3ds")]
            + paths.shared[middle:] + [paths.shared[0], os.path.join(models, "a_b.3ds"),
                                       os.path.join(models, "a.3ds")])


def written(directory):
    """{file name: bytes} of what a batch wrote."""
    result = {}
    for name in sorted(os.listdir(directory)):
        with open(os.path.join(directory, name), "rb") as f:
            result[name] = f.read()
    return result


BATCHES = [
    # (case, tool, arguments, noun of the summary)
    ("pictures", "snapshot", [], "pictures written"),
    ("glb", "convert", [], "models converted"),
    ("gltf", "convert", ["--format", "gltf"], "models converted"),
]


def batch_results_are_the_same_for_any_number_of_workers(paths):
    for case, tool, arguments, noun in BATCHES:
        with Scratch() as scratch:
            models = real_batch(paths, scratch)
            runs = {}
            for jobs in ("1", "4"):
                out = scratch.file("out-" + jobs)
                result = run([paths.program(tool), "-j", jobs] + arguments + ["-o", out] + models)
                runs[jobs] = (result.returncode, result.stdout.decode().replace(out, "OUT").splitlines(),
                              result.stderr.decode().splitlines(), written(out))
            one, four = runs["1"], runs["4"]
            for what, index in (("exit code", 0), ("standard output", 1), ("standard error", 2)):
                if one[index] != four[index]:
                    raise Failure("%s: %s with -j 1 %r, with -j 4 %r" % (case, what, one[index], four[index]))
            if sorted(one[3]) != sorted(four[3]):
                raise Failure("%s: files %s and %s" % (case, sorted(one[3]), sorted(four[3])))
            for name in one[3]:
                if one[3][name] != four[3][name]:
                    raise Failure("%s: %s differs between -j 1 and -j 4" % (case, name))
            # What both said is what one run says: the bad file's reason in
            # its place, and the summary counting every name.
            code, lines, errors, files = one
            broken = [e for e in errors if "broken.3ds" in e]
            total = len(models)
            if code != 2 or len(broken) != 1 or not broken[0].endswith(": no triangles to %s (not a 3DS file, "
                                                                       "or no mesh in it)" % (
                                                                           "show" if tool == "snapshot" else
                                                                           "convert")):
                raise Failure("%s: exit code %d, %r" % (case, code, broken))
            if not lines[-1].startswith("%d of %d %s, 2 failed" % (total - 2, total, noun)):
                raise Failure("%s: summary %r" % (case, lines[-1]))
            if [line.split("]")[0] for line in lines[:-1]] != ["[%d/%d" % (i + 1, total) for i in range(total)]:
                raise Failure("%s: lines out of order: %r" % (case, lines))
            if case == "gltf" and not {"a_b_c.png", "a_b_c-2.png"} <= set(files):
                raise Failure("gltf: the images that meet are %s" % sorted(files))


def started_workers(program, jobs, models, out):
    """(worker processes, worker threads) a batch starts, seen by strace."""
    if not shutil.which("strace"):
        raise Skip("strace is not installed")
    with Scratch() as scratch:
        log = scratch.file("trace")
        command = [program] + (["-j", str(jobs)] if jobs else []) + ["-o", out] + models
        # A log for each process: no call is split across lines by another's.
        result = subprocess.run(["strace", "-ff", "-qq", "-e", "trace=clone,clone3,fork,vfork", "-o", log] + command,
                                env=traced_env(), stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                                timeout=BATCH_WAIT)
        if result.returncode != 0:
            raise Failure("%s under strace: exit code %d, %r" % (program, result.returncode, result.stderr))
        calls = {}
        for path in glob.glob(log + ".*"):
            with open(path) as f:
                calls[int(path.rsplit(".", 1)[1])] = [line for line in f if re.search(r"\) = \d+$", line.strip())]
    # The program is the one process that none of the others started.
    started = {int(line.rsplit("=", 1)[1]) for lines in calls.values() for line in lines}
    main = [pid for pid in calls if pid not in started]
    if len(main) != 1:
        raise Failure("strace logs of %s: %s" % (program, sorted(calls)))
    own = calls[main[0]]
    return (sum("CLONE_THREAD" not in line for line in own), sum("CLONE_THREAD" in line for line in own))


def batch_workers_are_as_many_as_asked(paths):
    """A picture's worker is a process (Mesa draws one scene at a time per
    process), a conversion's a thread; never more than there are models, and
    by default one for each core."""
    cores = len(os.sched_getaffinity(0))
    many = paths.shared[:6]
    for tool, jobs, models, expected in (
            ("snapshot", 4, many, 4),
            ("snapshot", 4, many[:2], 2),
            ("snapshot", 1, many, 0),
            ("snapshot", None, many, min(cores, len(many)) if cores > 1 else 0),
            ("convert", 4, many, 3),
            ("convert", 4, many[:2], 1),
            ("convert", None, many, min(cores, len(many)) - 1)):
        with Scratch() as scratch:
            processes, threads = started_workers(paths.program(tool), jobs, models, scratch.file("out"))
            got = processes if tool == "snapshot" else threads
            if got != expected or (tool == "convert" and processes):
                raise Failure("kv248-%s -j %s on %d models: %d processes, %d threads" % (
                    tool, jobs, len(models), processes, threads))


def in_a_pty(command):
    """(exit code, bytes) of a command whose standard output and error are a terminal."""
    master, slave = pty.openpty()
    process = subprocess.Popen(command, env=without_display(), stdin=subprocess.DEVNULL, stdout=slave, stderr=slave)
    os.close(slave)
    data = b""
    deadline = time.monotonic() + BATCH_WAIT
    while time.monotonic() < deadline:
        if not select.select([master], [], [], 1.0)[0]:
            continue
        try:
            chunk_read = os.read(master, 65536)
        except OSError:  # the terminal's other side is closed: the program is done
            break
        if not chunk_read:
            break
        data += chunk_read
    os.close(master)
    try:
        return process.wait(timeout=BATCH_WAIT), data
    except subprocess.TimeoutExpired:
        process.kill()
        raise Failure("%s did not end" % " ".join(command))


def screen_of(text):
    """The lines a terminal shows for text: a carriage return goes back to
    the start of the line, and what follows writes over what was there."""
    lines, line, column = [], [], 0
    for character in text:
        if character == "\r":
            column = 0
        elif character == "\n":
            lines.append("".join(line).rstrip())
            line, column = [], 0
        else:
            if column < len(line):
                line[column] = character
            else:
                line.append(character)
            column += 1
    if line:
        lines.append("".join(line).rstrip())
    return lines


def batch_progress_is_rewritten_on_a_terminal_and_plain_lines_otherwise(paths):
    for tool in ("snapshot", "convert"):
        program = paths.program(tool)
        with Scratch() as scratch:
            models = real_batch(paths, scratch)
            total = len(models)
            # Into a pipe: the lines of each model and the summary, and not a
            # carriage return.
            plain = run([program, "-j", "3", "-o", scratch.file("plain")] + models)
            out, err = plain.stdout.decode(), plain.stderr.decode()
            if "\r" in out + err or any(PROGRESS.fullmatch(line) for line in (out + err).splitlines()):
                raise Failure("kv248-%s drew its progress line into a pipe: %r" % (tool, err[:300]))
            # On a terminal: the same lines, whole, with the progress line
            # drawn after a carriage return below them, left at the end with
            # the count and the rate.
            code, data = in_a_pty([program, "-j", "3", "-o", scratch.file("terminal")] + models)
            text = data.decode(errors="replace").replace(scratch.file("terminal"), scratch.file("plain"))
            if code != plain.returncode or "\r[1/%d] " % total not in text:
                raise Failure("kv248-%s on a terminal: exit code %d, %r" % (tool, code, text[:300]))
            shown = screen_of(text)
            out_lines, err_lines = out.splitlines(), err.splitlines()
            progress = [line for line in shown if PROGRESS.fullmatch(line)]
            if len(progress) != 1 or PROGRESS.fullmatch(progress[0]).groups() != (str(total), str(total)) \
                    or shown[-2:] != [progress[0], out_lines[-1]]:
                raise Failure("kv248-%s: the progress line is not left at the end: %r" % (tool, shown[-4:]))
            others = [line for line in shown if line != progress[0]]
            if [line for line in others if line in out_lines] != out_lines \
                    or sorted(line for line in others if line not in out_lines) != sorted(err_lines):
                unexpected = [line for line in others if line not in out_lines and line not in err_lines]
                raise Failure("kv248-%s: the terminal shows other lines than the pipes: %r" % (tool, unexpected[:5]))


def batch_jobs_must_be_a_whole_number_from_one(paths):
    model = paths.shared[0]
    for tool in ("snapshot", "convert"):
        program = paths.program(tool)
        for value in ("0", "-1", "x", "1.5", "", "99999999"):
            with Scratch() as scratch:
                out = scratch.file("out")
                expect_failure(run([program, "-j", value, "-o", out, model, model]), 2,
                               ["kv248-%s: bad arguments: --jobs: not a number of workers (a whole number from 1 to "
                                "65536): %s" % (tool, value)])
                if os.path.exists(out):
                    raise Failure("kv248-%s -j %r made %s" % (tool, value, out))


def batch_without_a_gl_context_says_why_once(paths):
    """Workers that cannot have a context: one line, exit 1, nothing drawn,
    as with one worker."""
    env = without_display()
    env["__EGL_VENDOR_LIBRARY_FILENAMES"] = "/nonexistent/kv248.json"
    for jobs in ("1", "4"):
        with Scratch() as scratch:
            out = scratch.file("out")
            expect_failure(run([paths.program("snapshot"), "-j", jobs, "-o", out] + paths.shared[:6], env), 1,
                           [re.compile(r"kv248-snapshot: no headless GL context: \S.*")])
            if os.path.isdir(out) and os.listdir(out):
                raise Failure("-j %s wrote %s" % (jobs, os.listdir(out)))


def children_of(pid):
    """The processes whose parent is pid."""
    children = []
    for entry in os.listdir("/proc"):
        if entry.isdigit():
            try:
                with open("/proc/%s/stat" % entry) as f:
                    if int(f.read().rsplit(")", 1)[1].split()[1]) == pid:
                        children.append(int(entry))
            except (OSError, ValueError):
                pass  # gone meanwhile
    return children


def batch_a_crashed_worker_takes_only_its_model_with_it(paths):
    """A worker process killed as by a crash (or the kernel's OOM killer): the model it was drawing fails
    with how its worker ended, the other worker draws all the rest."""
    models = (paths.shared * (300 // len(paths.shared) + 1))[:300]
    for attempt in range(3):
        with Scratch() as scratch:
            out = scratch.file("out")
            process = subprocess.Popen([paths.program("snapshot"), "-j", "2", "-o", out] + models,
                                       env=without_display(), stdout=subprocess.PIPE, stderr=subprocess.PIPE)
            try:
                # Once the first picture is said, both workers are at work. The
                # line stays in the pipe for communicate(), which reads past
                # any buffer of process.stdout.
                if not select.select([process.stdout], [], [], BATCH_WAIT)[0]:
                    raise Failure("no picture came")
                workers = tools.wait_for("the workers", lambda: children_of(process.pid))
                # SIGKILL, not SIGSEGV: a sanitizer's handler would turn that
                # into an exit code.
                os.kill(workers[0], signal.SIGKILL)
                rest, errors = process.communicate(timeout=BATCH_WAIT)
            finally:
                if process.poll() is None:
                    process.kill()
                    process.wait()
            lines = rest.decode().splitlines()
            errors = errors.decode().splitlines()
            failed = [line for line in lines[:-1] if line.endswith(" failed")]
            if not failed and process.returncode == 0 and attempt < 2:
                continue  # it was killed between two models: nothing was lost, try again
            said = [e for e in errors if "its worker" in e]
            if process.returncode != 1 or len(failed) != 1 or len(lines) != len(models) + 1 \
                    or lines[-1] != "%d of %d pictures written, 1 failed" % (len(models) - 1, len(models)):
                raise Failure("exit code %d, %d lines, failed %r, summary %r" % (
                    process.returncode, len(lines), failed, lines[-1:]))
            model = failed[0].split("] ", 1)[1].split(" -> ")[0]
            if said != ["kv248-snapshot: cannot draw %s: its worker killed by signal %d (%s)" % (
                    model, signal.SIGKILL, signal.strsignal(signal.SIGKILL))]:
                raise Failure("standard error: %r" % said)
            # A worker killed after its picture was renamed into place but
            # before it said so leaves that picture whole; none is half written
            # (a killed worker's temporary file, .kv248-*, is not a picture).
            written = [name for name in os.listdir(out) if not name.startswith(".kv248-")]
            if len(written) not in (len(models) - 1, len(models)) or any(
                    not open(os.path.join(out, name), "rb").read(8) == b"\x89PNG\r\n\x1a\n" for name in written):
                raise Failure("%d pictures written: %r" % (len(written), sorted(written)[:5]))
            return


# batch_jobs_must_be_a_whole_number_from_one is batch.jobsMustBeAWholeNumberFromOne.
CASES = {}
for _name, _function in list(globals().items()):
    if _name.startswith("batch_") and callable(_function):
        CASES["batch." + tools.harness.camel_case(_name[len("batch_"):])] = _function


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("case", choices=sorted(CASES))
    parser.add_argument("--snapshot", required=True)
    parser.add_argument("--convert", default="none")
    parser.add_argument("--shared-models", required=True)
    parser.add_argument("--tools-data", required=True)
    arguments = parser.parse_args()
    return tools.run_case(arguments.case, lambda: CASES[arguments.case](Paths(arguments)))


if __name__ == "__main__":
    sys.exit(main())
