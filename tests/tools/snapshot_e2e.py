#!/usr/bin/env python3
"""kv248-snapshot end to end.

The snapshot runs without any display; its PNGs are decoded and looked at.
Here too are the cases that hold the thumbnailer's pictures to the
snapshot's (display flags, --up, --bg-color, texture folders) and the order
in which the tools name a mistake.

Usage: snapshot_e2e.py CASE --view PATH --snapshot PATH --thumbnailer PATH
                       --convert PATH --close-request PATH --send-drop PATH
                       --build DIR --data DIR --tools-data DIR
"""

import os
import re
import shutil
import stat
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from e2e_fixtures import harness  # noqa: E402
from e2e_fixtures import (  # noqa: E402
    Change, DISPLAY, Failure, MISSING_MAP, ModelPicture, NO_TRIANGLES, SIDE_ON, SIZE, Scene,
    Scratch, Silhouette, Skip, WAIT, XServer, bad_arguments, composited, converted, damaged_gltf_files,
    expect_failure, framed_near, main, model_tree, on_the_model, read_png, refusal, run_for_failure, snapshot,
    steps_3ds, three_ds, traced_env, without_display
)


# The order in which the tools name a mistake.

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


# The snapshot.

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


# glTF in the tools, and the listing of folders with -r.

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


def snapshot_models_are_read_by_their_content(paths):
    """The bytes choose the reader, not the name: a 3DS file named .glb and
    a .glb named .3ds or .dat are drawn as the rifle, in the snapshot and
    the thumbnailer, and kv248-view --info lists them."""
    with Scratch() as scratch:
        glb = converted(paths, paths.rifle, scratch.file("rifle.glb"))
        renamed = [scratch.file("3ds-inside.glb"), scratch.file("glb-inside.3ds"), scratch.file("glb-inside.dat")]
        shutil.copy(paths.rifle, renamed[0])
        # Its map beside it, as beside the rifle.
        rifle_folder = os.path.dirname(paths.rifle)
        for name in os.listdir(rifle_folder):
            if name.lower().endswith(".bmp"):
                shutil.copy(os.path.join(rifle_folder, name), scratch.file(name))
        shutil.copy(glb, renamed[1])
        shutil.copy(glb, renamed[2])
        for path in renamed:
            for command, out, channels in (
                    ([paths.snapshot, "--model", path, "-o", scratch.file("shot.png")], "shot.png", 3),
                    ([paths.thumbnailer, "-s", "64", path, scratch.file("thumb.png")], "thumb.png", 4)):
                result = run_for_failure(command, without_display())
                if result.returncode != 0:
                    raise Failure("%s: exit code %d, %r" % (" ".join(command), result.returncode, result.stderr))
                picture = read_png(scratch.file(out), channels)
                shown = ModelPicture(*(composited(*picture) if channels == 4 else picture))
                if not shown.framed():
                    raise Failure("%s: the model is not in the picture" % " ".join(command))
                os.remove(scratch.file(out))
            result = run_for_failure([paths.view, "--info", path], without_display())
            if result.returncode != 0 or b"object" not in result.stdout:
                raise Failure("kv248-view --info %s: exit code %d, %r" % (path, result.returncode, result.stdout))
        # Framed in the axes of what was read, whatever the name: the same
        # picture as the file under its own name, an --up given included
        # (the file's +Z is the model's +Y in a 3DS file, its +Z in glTF).
        for renamed_path, own in ((renamed[0], paths.rifle), (renamed[1], glb), (renamed[2], glb)):
            pictures = []
            for model in (renamed_path, own):
                out = scratch.file("same.png")
                result = run_for_failure([paths.snapshot, "--up", "+Z", "--model", model, "-o", out],
                                         without_display())
                if result.returncode != 0:
                    raise Failure("kv248-snapshot --model %s: exit code %d, %r" % (model, result.returncode, result.stderr))
                with open(out, "rb") as f:
                    pictures.append(f.read())
                os.remove(out)
            if pictures[0] != pictures[1]:
                raise Failure("%s is not drawn as %s is" % (renamed_path, own))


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


# Display flags: the snapshot's and the thumbnailer's pictures changed as the
# viewer's keys change its picture.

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


# The camera: which way the azimuth turns it, how high the elevation takes
# it, and a view given by position, focal point and view-up.

# The side of the steps model the camera sees from each azimuth (+Z up,
# level): the tall box on the right seen from the front (the file's -Y), from
# +X (90) and from the left turned round (-90, 180) on the left.
AZIMUTH_SIDES = [(0, "right"), (90, "right"), (-90, "left"), (180, "left")]


def snapshot_azimuth_turns_the_camera_as_f3d_does(paths):
    """f3d 1.3.1 and kv248-snapshot, given the same --up and azimuth, show
    the same side of a model whose sides all differ."""
    if shutil.which("f3d") is None:
        raise Skip("f3d is not installed")
    with Scratch() as scratch:
        model = scratch.file("steps.3ds")
        with open(model, "wb") as f:
            f.write(steps_3ds())
        server = XServer()
        try:
            for azimuth, side in AZIMUTH_SIDES:
                theirs = scratch.file("f3d-%d.png" % azimuth)
                try:
                    run = subprocess.run(["f3d", "--dry-run", "--output", theirs, "--up", "+Z",
                                          "--camera-azimuth-angle", str(azimuth), "--resolution", "128,128",
                                          model], env=server.env, stdout=subprocess.PIPE,
                                         stderr=subprocess.PIPE, timeout=WAIT)
                except subprocess.TimeoutExpired:
                    raise Skip("f3d did not finish in %d s here" % WAIT)
                if run.returncode != 0 or not os.path.exists(theirs):
                    raise Skip("f3d cannot render here: exit code %d, %r"
                               % (run.returncode, run.stderr.decode(errors="replace")[-200:]))
                f3d = Silhouette(*read_png(theirs))
                ours = Silhouette(*snapshot(paths, scratch.file("kv248-%d.png" % azimuth), "--model", model,
                                            "--size", "128x128", "--up", "+Z", "--camera-azimuth-angle",
                                            str(azimuth), "--camera-elevation-angle", "0"))
                if (f3d.tall_side(), ours.tall_side()) != (side, side):
                    raise Failure("azimuth %d: f3d shows the tall box on the %s (%s), kv248 on the %s (%s), "
                                  "the model's geometry on the %s" % (azimuth, f3d.tall_side(), f3d.describe(),
                                                                       ours.tall_side(), ours.describe(), side))
        finally:
            server.stop()


def snapshot_elevation_reaches_plan_views_with_a_stated_up(paths):
    """Straight above, the file's +Y (the model's back) is up on screen, so
    the low wide box in front is at the bottom; straight below, at the top.
    Level, each azimuth shows its side."""
    with Scratch() as scratch:
        model = scratch.file("steps.3ds")
        with open(model, "wb") as f:
            f.write(steps_3ds())
        rows = [(["--camera-elevation-angle", "90"], "bottom", None),
                (["--camera-elevation-angle", "-90"], "top", None)]
        rows += [(["--camera-elevation-angle", "0", "--camera-azimuth-angle", str(azimuth)], None, side)
                 for azimuth, side in AZIMUTH_SIDES]
        for arguments, half, side in rows:
            seen = Silhouette(*snapshot(paths, scratch.file("plan.png"), "--model", model, "--size", "128x128",
                                        *arguments))
            if (half and seen.wide_half() != half) or (side and seen.tall_side() != side):
                raise Failure("%s: the wide box in the %s half, the tall on the %s (%s)"
                              % (" ".join(arguments), seen.wide_half(), seen.tall_side(), seen.describe()))


def snapshot_a_given_view_is_the_turned_one(paths):
    """A position, focal point and view-up in the file's axes draw what the
    framed camera turned to the same place draws; the azimuth and elevation
    then turn the given view, and the zoom factor brings it nearer."""
    with Scratch() as scratch:
        model = scratch.file("steps.3ds")
        with open(model, "wb") as f:
            f.write(steps_3ds())
        # The framing puts the box's centre (0, 0, 1.5) at the origin with a
        # scale of 4.5 / radius; 10 framed units away is 10 / scale file units.
        radius = (3.0 ** 2 + 3.0 ** 2 + 3.0 ** 2) ** 0.5 / 2
        away = 10.0 * radius / 4.5
        side = "--camera-position=%r,0,1.5" % away
        rows = [
            # From +X, level: the framed camera turned 90 degrees.
            ([side, "--camera-focal-point=0,0,1.5", "--camera-view-up=0,0,1"],
             ["--camera-azimuth-angle", "90", "--camera-elevation-angle", "0"]),
            # The focal point and view-up from the framing, the azimuth turning the given position.
            ([side, "--camera-azimuth-angle=90"], ["--camera-azimuth-angle", "180", "--camera-elevation-angle", "0"]),
            # Straight above, the file's +Y up: the elevation's plan view.
            (["--camera-position=0,0,%r" % (1.5 + away), "--camera-view-up=0,1,0"],
             ["--camera-azimuth-angle", "0", "--camera-elevation-angle", "90"]),
            ([side, "--camera-elevation-angle=30", "--camera-zoom-factor=2"],
             ["--camera-azimuth-angle", "90", "--camera-elevation-angle", "30", "--camera-zoom-factor", "2"]),
        ]
        for given, turned in rows:
            reference = scratch.file("turned.png")
            snapshot(paths, reference, "--model", model, *turned)
            result = run_for_failure([paths.snapshot, "--model", model, "--ref", reference, "-o",
                                      scratch.file("given.png")] + given, without_display())
            if result.returncode != 0:
                raise Failure("%s is not %s: exit code %d, %r" % (" ".join(given), " ".join(turned),
                                                                   result.returncode, result.stderr))


if __name__ == "__main__":
    sys.exit(main(globals()))
