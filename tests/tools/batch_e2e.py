#!/usr/bin/env python3
"""Batches of kv248-snapshot and kv248-convert with several workers, end to end.

The real programs on real files: what a batch writes and says is the same
for one worker and for several (file names, bytes, lines, exit code), the
workers are as many as asked, the progress line is drawn on a terminal (a
pty) and never in a log, and -j takes whole numbers from 1 only. Helpers
come from e2e_fixtures.py beside this file.

Usage: batch_e2e.py CASE --snapshot PATH --convert PATH --shared-models DIR --tools-data DIR
"""

import glob
import os
import pty
import re
import select
import shutil
import signal
import socket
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
    return tools.run_for_failure(command, env, timeout=BATCH_WAIT)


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
        self.shared_models = arguments.shared_models
        self.test_models = os.path.normpath(
            os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir, "data", "3ds"))
        self.shared = tools.shared_3ds_models(arguments.shared_models)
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
    process), even alone, a conversion's a thread; never more than there are
    models, and by default one for each core."""
    cores = len(os.sched_getaffinity(0))
    many = paths.shared[:6]
    for tool, jobs, models, expected in (
            ("snapshot", 4, many, 4),
            ("snapshot", 4, many[:2], 2),
            # One worker is a process too: a crash never ends the batch.
            ("snapshot", 1, many, 1),
            ("snapshot", None, many, min(cores, len(many))),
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


def expect_values_refused(paths, option, values, reason):
    """Each of values given to option is a bad argument of both tools, said
    in the one line "--long-name: reason: value", with nothing written."""
    model = paths.shared[0]
    for tool in ("snapshot", "convert"):
        program = paths.program(tool)
        for value in values:
            with Scratch() as scratch:
                out = scratch.file("out")
                expect_failure(run([program, option, value, "-o", out, model, model]), 2,
                               ["kv248-%s: bad arguments: %s: %s" % (tool, reason, value)])
                if os.path.exists(out):
                    raise Failure("kv248-%s %s %r made %s" % (tool, option, value, out))


def batch_jobs_must_be_a_whole_number_from_one(paths):
    expect_values_refused(paths, "-j", ("0", "-1", "x", "1.5", "", "99999999"),
                          "--jobs: not a number of workers (a whole number from 1 to 65536)")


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


def killed_batch(paths, jobs, kill, size="1024x1024", count=40):
    """(exit code, lines, standard error, {name: bytes} of the output folder)
    of a batch whose workers kill(process, out) kills as the out-of-memory
    killer does (SIGKILL: a sanitizer's handler would turn a SIGSEGV into an
    exit code)."""
    models = (paths.shared * (count // len(paths.shared) + 1))[:count]
    with Scratch() as scratch:
        out = scratch.file("out")
        process = subprocess.Popen([paths.program("snapshot"), "-j", str(jobs), "--size", size, "-o", out] + models,
                                   env=without_display(), stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        try:
            # Once the first picture is said, the workers are at work. The
            # line stays in the pipe for communicate(), which reads past any
            # buffer of process.stdout.
            if not select.select([process.stdout], [], [], BATCH_WAIT)[0]:
                raise Failure("no picture came")
            if kill:
                kill(process, out)
            rest, errors = process.communicate(timeout=BATCH_WAIT)
        finally:
            if process.poll() is None:
                process.kill()
                process.wait()
        return (process.returncode, rest.decode().replace(out, "OUT").splitlines(), errors.decode().splitlines(),
                written(out))


def kill_workers(count, one_after_another=False):
    """Kills count workers of the batch: at once, each a different one, or
    one after another, each the worker that took the last one's place."""
    def kill(process, out):
        killed = set()
        while len(killed) < count:
            workers = tools.wait_for("a worker of %d" % process.pid,
                                     lambda: [pid for pid in children_of(process.pid) if pid not in killed])
            for pid in workers[:1] if one_after_another else workers[:count - len(killed)]:
                os.kill(pid, signal.SIGKILL)
                killed.add(pid)
    return kill


def kill_writers(count):
    """Kills count workers, one after another, each while it writes a
    picture: its temporary file (.kv248-HOST-PID-...) is in the output folder
    then. With one worker, the second is at the model the first left."""
    # The worker's machine, as its temporaries carry it: letters, digits and dashes.
    host = re.sub(r"[^A-Za-z0-9-]", "", socket.gethostname())
    host = host + "-" if host else ""

    def kill(process, out):
        killed = set()
        for _ in range(count):
            def writing():
                names = os.listdir(out) if os.path.isdir(out) else []
                return [pid for pid in children_of(process.pid)
                        if pid not in killed and any(n.startswith(".kv248-%s%d-" % (host, pid)) for n in names)]
            pid = tools.wait_for("a worker writing", writing, timeout=BATCH_WAIT, interval=0.002)[0]
            os.kill(pid, signal.SIGKILL)
            killed.add(pid)
    return kill


def batch_killed_workers_are_replaced_and_leave_only_finished_pictures(paths):
    """Workers killed in the middle of a batch: each model they were at is
    drawn once more by a new worker, so the batch ends as one without a kill
    (the same lines, messages, pictures and exit code), except a model whose
    second worker is killed too, which alone fails with how its worker ended.
    The output folder holds whole pictures only, none half written."""
    rows = [
        # (case, -j, kill, picture size, models, models that fail)
        ("-j 1, its worker killed", 1, kill_workers(1), "1024x1024", 40, 0),
        ("-j 1, its worker killed as it writes", 1, kill_writers(1), "1024x1024", 40, 0),
        ("-j 4, one worker killed", 4, kill_workers(1), "1024x1024", 40, 0),
        ("-j 4, two workers killed at once", 4, kill_workers(2), "1024x1024", 40, 0),
        ("-j 4, two killed one after another", 4, kill_workers(2, True), "1024x1024", 40, None),
        ("-j 4, two killed as they write", 4, kill_writers(2), "1024x1024", 40, None),
        # Giant pictures, so that the second worker is caught writing the
        # model the first was writing.
        ("-j 1, a model's worker killed and then the new one", 1, kill_writers(2), "4096x4096", 5, 1),
    ]
    unkilled = {}
    for case, jobs, kill, size, count, failures in rows:
        if (size, count) not in unkilled:
            unkilled[(size, count)] = killed_batch(paths, 4, None, size, count)
            if unkilled[(size, count)][0] != 0:
                raise Failure("%s without a kill: exit code %d" % (size, unkilled[(size, count)][0]))
        code, lines, errors, pictures = unkilled[(size, count)]
        for attempt in range(3):
            got_code, got_lines, got_errors, got_pictures = killed_batch(paths, jobs, kill, size, count)
            failed = [line for line in got_lines[:-1] if line.endswith(" failed")]
            # A worker that renamed its picture just before the kill
            # leaves nothing to try again: that attempt proves nothing.
            if failures is None or len(failed) == failures or attempt == 2:
                break
        # Only a worker killed after another at the same model fails it;
        # workers killed one after another may meet at one.
        if len(failed) > 1 or (failures is not None and len(failed) != failures):
            raise Failure("%s: failed %r" % (case, failed))
        lost_models = {line.split("] ", 1)[1].split(" -> ")[0] for line in failed}
        said = ["kv248-snapshot: cannot draw %s: its worker killed by signal %d (%s)" % (
            model, signal.SIGKILL, signal.strsignal(signal.SIGKILL)) for model in lost_models]
        lost = {line.split(" -> ")[1][:-len(" failed")].replace("OUT/", "") for line in failed}
        expected_lines = [line + " failed" if line + " failed" in failed else line for line in lines[:-1]]
        expected_lines.append("%d of %d pictures written, %d failed" % (count - len(failed), count, len(failed)))
        if got_code != (1 if failed else 0) or got_lines != expected_lines:
            raise Failure("%s: exit code %d, lines %r" % (case, got_code, [
                line for line in got_lines if line not in lines]))
        # The failed model's warnings give way to the reason it failed.
        kept = [e for e in errors if not any(e.startswith("kv248-snapshot: %s: " % m) for m in lost_models)]
        if sorted(got_errors) != sorted(kept + said):
            raise Failure("%s: standard error %r" % (case, got_errors))
        # Nothing but the pictures, each whole: the same bytes as unkilled.
        if sorted(got_pictures) != sorted(set(pictures) - lost):
            raise Failure("%s: the folder holds %r" % (case, sorted(set(got_pictures) ^ set(pictures))))
        for name, data in got_pictures.items():
            if data != pictures[name]:
                raise Failure("%s: %s is not the picture a batch without a kill draws" % (case, name))


def batch_names_that_differ_only_in_letter_case_get_a_file_each(paths):
    """Jeep.3ds and jeep.3ds from two folders: on a folder that ignores
    letter case Jeep.png and jeep.png would be one file, so the second is
    jeep-2.png, in pictures and in converted models alike (a .gltf with its
    .bin)."""
    for tool, arguments, extensions in (("snapshot", [], [".png"]), ("convert", [], [".glb"]),
                                        ("convert", ["--format", "gltf"], [".gltf", ".bin"])):
        with Scratch() as scratch:
            for folder, name in (("x", "Jeep.3ds"), ("y", "jeep.3ds"), ("z", "JEEP.3DS")):
                os.mkdir(scratch.file(folder))
                shutil.copy(paths.shared[0], os.path.join(scratch.file(folder), name))
            models = [scratch.file("x/Jeep.3ds"), scratch.file("y/jeep.3ds"), scratch.file("z/JEEP.3DS")]
            out = scratch.file("out")
            result = run([paths.program(tool)] + arguments + ["-o", out] + models)
            stems = ["Jeep", "jeep-2", "JEEP-3"]
            lines = result.stdout.decode().splitlines()
            expected = ["[%d/3] %s -> %s" % (i + 1, model, os.path.join(out, stem + extensions[0]))
                        for i, (model, stem) in enumerate(zip(models, stems))]
            if result.returncode != 0 or lines[:-1] != expected:
                raise Failure("kv248-%s %s: exit code %d, %r" % (tool, arguments, result.returncode, lines))
            files = set(written(out))
            folded = {name.lower() for name in files}
            if len(folded) != len(files) or not {stem + e for stem in stems for e in extensions} <= files:
                raise Failure("kv248-%s %s wrote %s" % (tool, arguments, sorted(files)))


SHARDS = 3


def shard_runs(paths, tool, arguments, names, out, shard=None, jobs="2"):
    """The command of one batch run into out, of one shard when shard is given."""
    return ([paths.program(tool), "-j", jobs, "-r"] + arguments + ([] if shard is None else ["--shard", shard])
            + ["-o", out] + names)


def said(result, out):
    """(exit code, standard output lines, standard error lines) with out said as OUT."""
    return (result.returncode, result.stdout.decode().replace(out, "OUT").splitlines(),
            result.stderr.decode().replace(out, "OUT").splitlines())


def batch_shards_together_write_what_one_run_writes(paths):
    """Three shards of the real models (the test data's and the shared
    folders', whose names collide, with -r, and a folder with a file that is
    not a model and two models whose text-form images ask for one name):
    each does the entries i with i mod 3 = K, with its share's lines
    numbered and counted, its share's messages and exit code; no file is
    written by two shards, and what they write, apart or run at once into
    one folder, is what one run writes, byte for byte."""
    for case, tool, arguments, noun in BATCHES:
        with Scratch() as scratch:
            # real_batch makes the folder of the odd files; the folder itself is named here.
            real_batch(paths, scratch)
            names = [paths.test_models, paths.shared_models, scratch.file("models"), paths.shared[0]]
            one_out = scratch.file("one")
            one = said(run(shard_runs(paths, tool, arguments, names, one_out)), one_out)
            one_files = written(one_out)
            entries = one[1][:-1]
            bad = sum(line.endswith(" failed") for line in entries)
            if not bad or not one[1][-1].startswith("%d of %d %s, %d failed" % (len(entries) - bad, len(entries), noun,
                                                                                 bad)):
                raise Failure("%s: the single run said %r" % (case, one[1]))
            owner = {}
            for k in range(SHARDS):
                out = scratch.file("shard-%d" % k)
                code, lines, errors = said(run(shard_runs(paths, tool, arguments, names, out, "%d/%d" % (k, SHARDS))),
                                           out)
                share = entries[k::SHARDS]
                expected = ["[%d/%d]%s" % (j + 1, len(share), line.split("]", 1)[1]) for j, line in enumerate(share)]
                failed = sum(line.endswith(" failed") for line in share)
                if lines[:-1] != expected or not lines[-1].startswith("%d of %d %s, %d failed" % (
                        len(share) - failed, len(share), noun, failed)):
                    raise Failure("%s: shard %d said %r, not %r" % (case, k, lines, expected))
                if code != (2 if failed else 0):
                    raise Failure("%s: shard %d ended with %d, %d of its entries failed" % (case, k, code, failed))
                # Its share's messages, each as the single run says it.
                if any(e not in one[2] for e in errors):
                    raise Failure("%s: shard %d said %r" % (case, k, [e for e in errors if e not in one[2]]))
                owner[k] = errors
                for name, data in written(out).items():
                    if name in owner:
                        raise Failure("%s: %s written by shards %d and %d" % (case, name, owner[name][0], k))
                    owner[name] = (k, data)
            if sorted(sum((owner[k] for k in range(SHARDS)), [])) != sorted(one[2]):
                raise Failure("%s: the shards said %r, one run %r" % (case, [owner[k] for k in range(SHARDS)], one[2]))
            files = {name: owner[name][1] for name in owner if not isinstance(name, int)}
            if sorted(files) != sorted(one_files):
                raise Failure("%s: the shards wrote %s, one run %s" % (case, sorted(files), sorted(one_files)))
            for name, data in files.items():
                if data != one_files[name]:
                    raise Failure("%s: %s differs between the shards and one run" % (case, name))
            if not any(name.endswith("-2" + name[name.rfind("."):]) for name in files):
                raise Failure("%s: no names collide in %s" % (case, sorted(files)))
            # The two images that meet are drawn by different shards: the
            # second is numbered as one run numbers it all the same.
            if case == "gltf" and owner["a_b_c.png"][0] == owner["a_b_c-2.png"][0]:
                raise Failure("gltf: a_b_c.png and a_b_c-2.png both from shard %d" % owner["a_b_c.png"][0])

            # As a job array runs them: at once, into one folder none has made.
            together = scratch.file("together")
            running = [subprocess.Popen(shard_runs(paths, tool, arguments, names, together, "%d/%d" % (k, SHARDS),
                                                   jobs="1"),
                                        env=without_display(), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
                       for k in range(SHARDS)]
            try:
                codes = [process.wait(timeout=BATCH_WAIT) for process in running]
            except subprocess.TimeoutExpired:
                for process in running:
                    process.kill()
                raise Failure("%s: the shards run at once did not end" % case)
            if written(together) != one_files or not all(c in (0, 2) for c in codes):
                raise Failure("%s: shards at once ended with %r and wrote %s, not %s" % (
                    case, codes, sorted(written(together)), sorted(one_files)))


def batch_shard_must_be_k_of_n(paths):
    expect_values_refused(paths, "--shard", ("3/3", "5/2", "0/0", "x", "1", "1/", "/2", "-1/2", "+1/2", "1/2/3", " 1/2",
                                             "1 /2", "0x1/2", "1.0/2", "", "99999999999/99999999999"),
                          "--shard: not a share of the batch (K/N: whole numbers, N from 1, K from 0 to N - 1)")


def batch_a_lone_model_is_share_zeros_and_an_empty_share_does_nothing(paths):
    """One model (not a batch) is entry 0: share 0 writes it, any other share
    ends at once with 0, writing and saying nothing. A share past the
    batch's last entry makes the folder, says 0 of 0 and ends with 0."""
    model = paths.shared[0]
    for tool in ("snapshot", "convert"):
        program = paths.program(tool)
        extension = ".png" if tool == "snapshot" else ".glb"
        noun = "pictures written" if tool == "snapshot" else "models converted"
        lone = (lambda out: [program, "--model", model, "-o", out]) if tool == "snapshot" else (
            lambda out: [program, model, out])
        with Scratch() as scratch:
            for shard, made in (("0/2", True), ("1/2", False), ("0/1", True)):
                out = scratch.file(shard.replace("/", "-") + extension)
                result = run(lone(out)[:1] + ["--shard", shard] + lone(out)[1:])
                if result.returncode != 0 or os.path.exists(out) != made or (not made and (result.stdout or
                                                                                          result.stderr)):
                    raise Failure("kv248-%s --shard %s of one model: exit code %d, %s written, %r %r" % (
                        tool, shard, result.returncode, "a file" if os.path.exists(out) else "nothing",
                        result.stdout, result.stderr))
            if tool == "snapshot":
                out = scratch.file("demo.png")
                result = run([program, "--shard", "2/3", "-o", out])
                if result.returncode != 0 or os.path.exists(out):
                    raise Failure("kv248-snapshot --shard 2/3 drew the demonstration scene")
            out = scratch.file("empty")
            result = run([program, "--shard", "5/9", "-o", out, model, model])
            if result.returncode != 0 or result.stdout.decode() != "0 of 0 %s, 0 failed\n" % noun \
                    or not os.path.isdir(out) or os.listdir(out):
                raise Failure("kv248-%s --shard 5/9 of two models: exit code %d, %r, %s" % (
                    tool, result.returncode, result.stdout, os.listdir(out) if os.path.isdir(out) else "no folder"))


def batch_every_shard_refuses_a_batch_without_a_model(paths):
    """Names that give no model at all are a mistake of the command every
    task runs: each share says every reason, as one run does, and ends with
    2, whether its share holds one of the names or none."""
    for tool in ("snapshot", "convert"):
        program = paths.program(tool)
        with Scratch() as scratch:
            os.mkdir(scratch.file("empty"))
            names = [scratch.file("empty"), scratch.file("missing.3ds")]
            one = run([program, "-o", scratch.file("one")] + names)
            if one.returncode != 2 or len(one.stderr.decode().splitlines()) != 2:
                raise Failure("kv248-%s without a model: %d, %r" % (tool, one.returncode, one.stderr))
            for shard in ("0/3", "1/3", "2/3"):
                out = scratch.file("out")
                result = run([program, "--shard", shard, "-o", out] + names)
                if (result.returncode, result.stdout, result.stderr) != (2, one.stdout, one.stderr):
                    raise Failure("kv248-%s --shard %s without a model: %d, %r, %r" % (
                        tool, shard, result.returncode, result.stdout, result.stderr))


# batch_jobs_must_be_a_whole_number_from_one is batch.jobsMustBeAWholeNumberFromOne.
if __name__ == "__main__":
    sys.exit(tools.main(globals(), {"batch_": "batch"},
                        {"--snapshot": None, "--convert": "none", "--shared-models": None, "--tools-data": None},
                        paths=Paths))
