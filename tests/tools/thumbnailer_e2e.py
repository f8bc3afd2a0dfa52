#!/usr/bin/env python3
"""kv248-thumbnailer end to end, as a desktop finds and runs it.

The thumbnailer is run as a file manager runs it, from the Exec line of its
installed entry on a private prefix, and the MIME types of models are asked
of xdg-mime there, with the system's own MIME database.

Usage: thumbnailer_e2e.py CASE --view PATH --snapshot PATH --thumbnailer PATH
                          --convert PATH --close-request PATH --send-drop PATH
                          --build DIR --data DIR --tools-data DIR
"""

import os
import shlex
import shutil
import struct
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from e2e_fixtures import (  # noqa: E402
    Failure, NO_TRIANGLES, Scratch, Silhouette, bad_arguments, converted, exec_line, expect_failure, main,
    read_png, run_for_failure, shared_model, steps_3ds, three_ds, without_display
)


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


def thumbnailer_camera_options_are_the_snapshots(paths):
    """The thumbnailer's camera options draw what the snapshot's draw: a
    view given in the file's axes (its azimuth 0, not the thumbnail's 30),
    a plan view, a zoom; and the printed form of a view, --name=value."""
    with Scratch() as scratch:
        model = scratch.file("steps.3ds")
        with open(model, "wb") as f:
            f.write(steps_3ds())
        rows = [
            ["--camera-position=6,-9,5", "--camera-focal-point=0.5,0,1", "--camera-view-up=0,0.2,1"],
            ["--camera-position", "-8,0,1.5", "--camera-elevation-angle", "40", "--camera-zoom-factor", "1.5"],
            ["--camera-azimuth-angle=0", "--camera-elevation-angle=90"],
            ["--camera-azimuth-angle=90", "--camera-elevation-angle=0", "--camera-view-angle=30"],
        ]
        colour = ["--bg-color", "0.2,0.3,0.4", "--samples", "0"]
        pictures = set()
        for arguments in rows:
            thumbnail = scratch.file("thumbnail.png")
            result = run_for_failure([paths.thumbnailer, "-s", "128"] + colour + arguments + [model, thumbnail],
                                     without_display())
            if result.returncode != 0:
                raise Failure("%s: exit code %d, %r" % (" ".join(arguments), result.returncode, result.stderr))
            same = run_for_failure([paths.snapshot, "--size", "128x128", "--model", model, "--ref", thumbnail,
                                    "-o", scratch.file("snapshot.png")] + colour + arguments, without_display())
            if same.returncode != 0:
                raise Failure("%s: the snapshot differs: %r" % (" ".join(arguments), same.stderr))
            seen = Silhouette(*read_png(thumbnail))
            pictures.add(tuple(seen.columns + seen.rows))
        if len(pictures) != len(rows):
            raise Failure("the views are not all different: the options were not all taken")


if __name__ == "__main__":
    sys.exit(main(globals()))
