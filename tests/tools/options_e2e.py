#!/usr/bin/env python3
"""The tools' options and ./run.sh, end to end.

Every option that takes a value, in every tool, takes exactly one, and the
model named after it is the one drawn or converted; --ref never writes
over the reference it compares with; ./run.sh DIR finds the models of
subfolders, and refuses a folder without one. The real programs on real
files. Helpers come from e2e_fixtures.py beside this file.

Usage: options_e2e.py CASE --view PATH --snapshot PATH --thumbnailer PATH --convert PATH
                       --shared-models DIR --tools-data DIR --source DIR --work DIR
"""

import glob
import os
import re
import shutil
import struct
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import e2e_fixtures as tools  # noqa: E402
from e2e_fixtures import Failure, Scratch, Skip, expect_failure, without_display  # noqa: E402

# Only bounds a program that never ends; run.sh builds the programs first.
WAIT = 300.0
BUILD_WAIT = 1200.0


def run(command, timeout=WAIT, env=None, cwd=None):
    return tools.run_for_failure(command, env, cwd, timeout)


def contents(path):
    with open(path, "rb") as f:
        return f.read()


def png_size(path):
    """(width, height) from a PNG's header."""
    data = contents(path)
    if data[:8] != b"\x89PNG\r\n\x1a\n" or data[12:16] != b"IHDR":
        raise Failure("%s is not a PNG" % path)
    return struct.unpack(">II", data[16:24])


class Paths(tools.Programs):
    def __init__(self, arguments):
        super().__init__(arguments)
        self.tools_data = arguments.tools_data
        self.source = arguments.source
        self.work = arguments.work
        self.shared = tools.shared_3ds_models(arguments.shared_models)
        if len(self.shared) < 2:
            raise Skip("no models in " + arguments.shared_models)


def options_every_value_option_takes_one_value_and_leaves_the_model(paths):
    """Each option that takes a value, given before the model: the value is
    the option's, the model the model. A repeatable option (--texture-path)
    once took every name after it; the snapshot then drew its demonstration
    scene, the converter asked for IN and OUT, --info listed the last model
    alone. Each row is checked against the same options with the model
    named unmistakably (--model, or the options after the files)."""
    model, other = paths.shared[0], paths.shared[1]
    maps = os.path.join(paths.tools_data, "maps")
    angles = [("--camera-azimuth-angle", "10"), ("--camera-elevation-angle", "10"),
              ("--camera-view-angle", "40"), ("--samples", "0"), ("--up", "+Y"), ("--bg-color", "0,0,0"),
              ("--texture-path", maps)]
    with Scratch() as scratch:
        reference = scratch.file("reference.png")
        made = run([paths.snapshot, "-o", reference, "--model", model])
        if made.returncode != 0:
            raise Failure("the reference picture: %r" % made.stderr)
        rows = [("view", [o, v]) for o, v in angles + [("--resolution", "640,480")]]
        rows += [("snapshot", [o, v]) for o, v in angles + [
            ("--size", "64x48"), ("--frames", "5"), ("--angle", "10"), ("-j", "2"), ("--ref", reference)]]
        rows += [("snapshot", ["--ref", reference, "--ref-threshold", "0.5"])]
        # --model is left out: its value is the model.
        rows += [("thumbnailer", [o, v]) for o, v in angles + [("-s", "64")]]
        rows += [("convert", [o, v]) for o, v in (("--texture-path", maps), ("-j", "2"))]
        rows += [("convert", ["-o", scratch.file("o.glb")]), ("convert", ["-o", scratch.file("dir") + "/",
                                                                         "--format", "gltf"])]
        for n, (tool, options) in enumerate(rows):
            try:
                check_option_row(paths, scratch, "%d" % n, tool, options, model, other)
            except Failure as failure:
                raise Failure("kv248-%s %s MODEL: %s" % (tool, " ".join(options), failure))


def check_option_row(paths, scratch, n, tool, options, model, other):
    if tool == "view":
        result = run([paths.view, "--info"] + options + [model, other])
        listed = [line.split(": ", 1)[0] for line in result.stdout.decode().splitlines() if not line.startswith(" ")]
        if result.returncode != 0 or listed != [model, other]:
            raise Failure("exit code %d, models listed %r" % (result.returncode, listed))
        return
    if tool == "snapshot":
        got, expected = scratch.file(n + "-got.png"), scratch.file(n + "-expected.png")
        result = run([paths.snapshot, "-o", got] + options + [model])
        named = run([paths.snapshot, "-o", expected] + options + ["--model", model])
    elif tool == "thumbnailer":
        got, expected = scratch.file(n + "-got.png"), scratch.file(n + "-expected.png")
        result = run([paths.thumbnailer] + options + [model, got])
        named = run([paths.thumbnailer, model, expected] + options)
    else:
        if paths.convert == "none":
            return
        if "-o" in options:
            target = options[options.index("-o") + 1]
            got = os.path.join(target, os.path.splitext(os.path.basename(model))[0] + ".gltf") \
                if target.endswith("/") else target
            result = run([paths.convert] + options + [model])
        else:
            got = scratch.file(n + "-got.glb")
            result = run([paths.convert] + options + [model, got])
        expected = scratch.file(n + "-expected" + os.path.splitext(got)[1])
        named = run([paths.convert, model, expected] + ([] if "-o" in options else options))
    if result.returncode != 0 or not os.path.exists(got):
        raise Failure("exit code %d, %r" % (result.returncode, result.stderr.decode(errors="replace")[-300:]))
    if named.returncode != 0:
        raise Failure("with the model named first: exit code %d, %r" % (named.returncode, named.stderr))
    if got.endswith(".gltf"):
        # The text form names its .bin after itself: the buffers compare.
        got, expected = got[:-len(".gltf")] + ".bin", expected[:-len(".gltf")] + ".bin"
    if contents(got) != contents(expected):
        raise Failure("%s is not what the model gives" % got)


def options_ref_never_writes_over_the_reference(paths):
    """--ref naming the file -o writes, or the difference image beside it,
    however spelled, is refused before anything is written; a reference of
    another size says both sizes."""
    model = paths.shared[0]
    with Scratch() as scratch:
        reference = scratch.file("ref.png")
        if run([paths.snapshot, "--size", "128x64", "-o", reference, "--model", model]).returncode != 0:
            raise Failure("no reference picture")
        before = contents(reference)
        os.mkdir(scratch.file("sub"))
        os.symlink(reference, scratch.file("link.png"))
        shutil.copy(reference, scratch.file("out.diff.png"))
        refused = "kv248-snapshot: bad arguments: --ref: %s is the file %s; compare with a copy of it"
        rows = [
            # (case, --ref, -o, what the reference is to the run)
            ("the same name", reference, reference, "-o writes"),
            ("through a folder and back", scratch.file("sub/../ref.png"), reference, "-o writes"),
            ("a link to the picture", scratch.file("link.png"), reference, "-o writes"),
            ("relative to the current directory", "ref.png", reference, "-o writes"),
            ("the difference image", scratch.file("out.diff.png"), scratch.file("out.png"),
             "the difference would be written to"),
        ]
        for case, ref, out, what in rows:
            result = run([paths.snapshot, "--model", model, "--ref", ref, "-o", out], cwd=scratch.path)
            try:
                expect_failure(result, 2, [refused % (ref, what)])
            except Failure as failure:
                raise Failure("%s: %s" % (case, failure))
            if contents(reference) != before or os.path.exists(scratch.file("out.png")):
                raise Failure("%s: the reference was written over, or a picture made" % case)
        # Another size: both sizes said, exit 1; the picture is written.
        out = scratch.file("big.png")
        expect_failure(run([paths.snapshot, "--model", model, "--ref", reference, "-o", out]), 1, [
            "kv248-snapshot: %s is not %s: the picture is 256x256, the reference 128x64" % (out, reference)])
        if png_size(out) != (256, 256) or contents(reference) != before:
            raise Failure("the picture or the reference is not as it should be")


def help_entry(text, option):
    """The words --help gives an option, its lines joined."""
    entry = re.search(r"^\s+(?:-\w, ?)?%s\b(.*?)(?=^\s+-|\Z)" % re.escape(option), text, re.M | re.S)
    return " ".join(entry.group(1).split()) if entry else ""


def options_help_gives_the_real_defaults(paths):
    """What --help says an option is without it is what the program does:
    a thumbnail is transparent without --bg-color, not grey."""
    rows = [
        (paths.thumbnailer, "--bg-color", "(default transparent)"),
        (paths.thumbnailer, "--size", "(default 256)"),
        (paths.thumbnailer, "--camera-azimuth-angle", "(default 30)"),
        (paths.snapshot, "--bg-color", "(default a mid grey"),
        (paths.snapshot, "--size", "(default 256x256)"),
        (paths.snapshot, "--samples", "the demonstration scene 0)"),
        (paths.view, "--camera-azimuth-angle", "(default 0)"),
        (paths.view, "--resolution", "(default 1000,700)"),
    ]
    for program, option, default in rows:
        result = run([program, "--help"])
        said = help_entry(result.stdout.decode(), option)
        if result.returncode != 0 or default not in said:
            raise Failure("%s --help: %s %r, not %r" % (os.path.basename(program), option, said, default))


def run_sh(paths, *arguments):
    """./run.sh with no display, building into a folder of the test tree's own."""
    env = without_display()
    env["KV248_RUN_BUILD_DIR"] = paths.work
    return run([os.path.join(paths.source, "run.sh")] + list(arguments), timeout=BUILD_WAIT, env=env)


def options_run_sh_renders_the_models_of_subfolders(paths):
    """./run.sh tests/data/3ds without a display: the models lie in
    subfolders, and each that can be drawn gets its snapshot; the five
    programs are built."""
    folder = os.path.join(paths.source, "tests", "data", "3ds")
    result = run_sh(paths, folder)
    out = result.stdout.decode()
    if result.returncode != 0:
        raise Failure("exit code %d, %r" % (result.returncode, (out + result.stderr.decode())[-800:]))
    drawn = re.findall(r"^\[\d+/\d+\] (\S+) -> (\S+\.png)$", out, re.M)
    models = [m for m in glob.glob(os.path.join(folder, "**", "*"), recursive=True)
              if m.lower().endswith(".3ds") and os.path.dirname(m) != folder]
    snapshots = os.path.join(paths.work, "snapshots")
    pictures = sorted(os.listdir(snapshots)) if os.path.isdir(snapshots) else []
    if not drawn or len(drawn) < len(models) - 1 or sorted(os.path.basename(p) for _, p in drawn) != pictures:
        raise Failure("%d of %d models drawn, pictures %r: %r" % (len(drawn), len(models), pictures, out[-800:]))
    for model, picture in drawn:
        if not model.startswith(folder + "/") or png_size(picture)[0] <= 0:
            raise Failure("%s -> %s" % (model, picture))
    for program in ("src/app/kv248-example", "tools/view/kv248-view", "tools/snapshot/kv248-snapshot",
                    "tools/thumbnailer/kv248-thumbnailer", "tools/convert/kv248-convert"):
        if not os.access(os.path.join(paths.work, program), os.X_OK):
            raise Failure("run.sh did not build %s" % program)


def options_run_sh_refuses_a_folder_without_models(paths):
    """A folder whose subfolders hold no model either: one line, exit 2,
    before anything is built."""
    with Scratch() as scratch:
        os.mkdir(scratch.file("sub"))
        with open(scratch.file("sub/notes.txt"), "w") as f:
            f.write("no model here\n")
        env = without_display()
        work = scratch.file("never-built")
        env["KV248_RUN_BUILD_DIR"] = work
        for folder in (scratch.path, scratch.file("sub")):
            result = run([os.path.join(paths.source, "run.sh"), folder], env=env)
            errors = result.stderr.decode().splitlines()
            if result.returncode != 2 or not errors or not errors[-1].endswith("run.sh: no models in " + folder):
                raise Failure("%s: exit code %d, %r" % (folder, result.returncode, errors))
            if os.path.exists(work):
                raise Failure("run.sh built for a folder without models")


if __name__ == "__main__":
    sys.exit(tools.main(globals(), {"options_": "options"},
                        {"--view": None, "--snapshot": None, "--thumbnailer": None, "--convert": "none",
                         "--shared-models": None, "--tools-data": None, "--source": None, "--work": None},
                        paths=Paths))
