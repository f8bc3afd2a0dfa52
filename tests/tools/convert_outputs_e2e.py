#!/usr/bin/env python3
"""Where kv248-convert's files land, end to end: the real program on a real model.

A .gltf named through a symbolic link is written whole beside the file the
link leads to (its .bin and images with it, every URI resolving there); a
link that leads to nothing is refused and left as it was; a disk that fills
up at any point of the write is reported in the system's words, with
nothing of the model left behind.

Usage: convert_outputs_e2e.py CASE --convert PATH --shared-models DIR
Exit codes: 0 passed, 1 failed, 77 skipped. Helpers come from e2e_fixtures.py beside this file.
"""

import json
import os
import subprocess
import sys
import urllib.parse

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import e2e_fixtures as tools  # noqa: E402
from e2e_fixtures import Failure, Scratch, Skip  # noqa: E402

# Bounds a program that never ends; a conversion takes well under a second.
WAIT = 120.0


def convert(program, *arguments):
    return tools.run_for_failure([program, *arguments], timeout=WAIT)


def names_in(directory):
    return sorted(os.listdir(directory))


def uris_of(gltf_path):
    with open(gltf_path, encoding="utf-8") as f:
        document = json.load(f)
    return [urllib.parse.unquote(entry["uri"]) for key in ("buffers", "images")
            for entry in document.get(key, []) if "uri" in entry]


def the_model(paths):
    model = os.path.join(paths.shared_models, "assimp-nonbsd", "jeep1.3ds")
    if not os.path.isfile(model):
        raise Skip("no shared model at %s" % model)
    return model


def outputs_a_linked_gltf_lands_whole_beside_its_target(paths):
    model = the_model(paths)
    with Scratch("kv248-convert-outputs-") as scratch:
        a = scratch.file("a")
        b = scratch.file("b")
        os.mkdir(a)
        os.mkdir(b)
        with open(os.path.join(b, "real.gltf"), "w") as f:
            f.write("old")
        link = os.path.join(a, "link.gltf")
        os.symlink("../b/real.gltf", link)
        run = convert(paths.convert, model, link)
        if run.returncode != 0:
            raise Failure("exit code %d: %s" % (run.returncode, run.err))
        if names_in(a) != ["link.gltf"] or os.readlink(link) != "../b/real.gltf":
            raise Failure("written beside the link: %r" % names_in(a))
        uris = uris_of(os.path.join(b, "real.gltf"))
        if sorted(uris + ["real.gltf"]) != names_in(b):
            raise Failure("b/ holds %r, the .gltf names %r" % (names_in(b), uris))
        if "real.bin" not in uris:
            raise Failure("the buffer is not real.bin: %r" % uris)


def outputs_a_dangling_link_is_refused_and_left_as_it_was(paths):
    model = the_model(paths)
    with Scratch("kv248-convert-outputs-") as scratch:
        for name in ("dangling.gltf", "dangling.glb"):
            link = scratch.file(name)
            os.symlink("nowhere/" + name, link)
            run = convert(paths.convert, model, link)
            said = "kv248-convert: cannot write %s: a symbolic link to nowhere/%s, which does not exist\n" % (
                link, name)
            if run.returncode != 1 or run.err != said:
                raise Failure("%s: exit code %d, said %r" % (name, run.returncode, run.err))
            if not os.path.islink(link) or os.readlink(link) != "nowhere/" + name:
                raise Failure("%s: the link was changed" % name)
        if names_in(scratch.path) != ["dangling.glb", "dangling.gltf"]:
            raise Failure("left behind: %r" % names_in(scratch.path))


def outputs_a_disk_that_fills_up_is_reported_in_the_systems_words(paths):
    model = the_model(paths)
    with Scratch("kv248-convert-outputs-") as scratch:
        disk = scratch.file("disk")
        os.mkdir(disk)
        size = 256 * 1024
        mounted = subprocess.run(["mount", "-t", "tmpfs", "-o", "size=%d" % size, "tmpfs", disk],
                                 stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
        if mounted.returncode != 0:
            raise Skip("no tmpfs can be mounted here: %s" % mounted.stderr.strip())
        try:
            outcomes = set()
            for form in ("glb", "gltf"):
                # Filled a few pages apart, from empty to full.
                for filled in range(0, size + 1, 16 * 1024):
                    for name in os.listdir(disk):
                        os.remove(os.path.join(disk, name))
                    try:
                        with open(os.path.join(disk, "filler"), "wb") as f:
                            f.write(b"f" * filled)
                    except OSError:
                        pass  # as full as it gets
                    out = os.path.join(disk, "out." + form)
                    run = convert(paths.convert, model, out)
                    where = "%s, %d bytes taken" % (form, filled)
                    if run.returncode == 0:
                        outcomes.add("written")
                        if form == "gltf" and sorted(uris_of(out) + ["filler", "out.gltf"]) != names_in(disk):
                            raise Failure("%s: %r" % (where, names_in(disk)))
                        continue
                    outcomes.add("failed")
                    lines = run.err.splitlines()
                    if run.returncode != 1 or len(lines) != 1 or not lines[0].startswith("kv248-convert: cannot write ") \
                            or not lines[0].endswith(": No space left on device"):
                        raise Failure("%s: exit code %d, said %r" % (where, run.returncode, run.err))
                    if names_in(disk) != ["filler"]:
                        raise Failure("%s: left behind %r" % (where, names_in(disk)))
            if outcomes != {"written", "failed"}:
                raise Failure("the levels did not reach from room enough to none: %r" % outcomes)
        finally:
            subprocess.run(["umount", "-l", disk], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


if __name__ == "__main__":
    sys.exit(tools.main(globals(), {"outputs_": "convertOutputs"},
                        {"--convert": None, "--shared-models": None}, paths=lambda arguments: arguments))
