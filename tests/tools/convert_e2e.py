#!/usr/bin/env python3
"""kv248-convert end to end.

Real 3DS files, converted by the real kv248-convert, give the picture of the
3DS file in kv248-snapshot and its counts in kv248-view --info; reading a
model to convert it opens nothing of GL.

Usage: convert_e2e.py CASE --view PATH --snapshot PATH --thumbnailer PATH
                      --convert PATH --close-request PATH --send-drop PATH
                      --build DIR --data DIR --tools-data DIR
"""

import json
import os
import re
import shutil
import struct
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from e2e_fixtures import (  # noqa: E402
    Failure, ModelPicture, Scratch, Skip, converted, main, read_png, run_for_failure, shared_model,
    traced_env, without_display
)


# Reading without GL.

def opened_paths(command):
    """The paths a command opens (strace), or None when it cannot be traced here."""
    if not shutil.which("strace"):
        return None
    with tempfile.TemporaryDirectory() as scratch:
        log = os.path.join(scratch, "trace")
        result = run_for_failure(["strace", "-f", "-qq", "-e", "trace=open,openat", "-o", log] + command,
                                 traced_env())
        if result.returncode != 0 or not os.path.exists(log):
            raise Failure("%s under strace: exit code %d, %r" % (command[0], result.returncode, result.stderr))
        with open(log, errors="replace") as f:
            return re.findall(r'open(?:at)?\((?:[^,]*, )?"([^"]*)"', f.read())


def tools_reading_opens_no_gl_driver(paths):
    """Reading a model needs no GL: the converter and --info open nothing of Mesa's drivers."""
    if subprocess.run(["strace", "-qq", "-o", os.devnull, "true"], stdout=subprocess.DEVNULL,
                      stderr=subprocess.DEVNULL).returncode != 0 if shutil.which("strace") else True:
        raise Skip("strace cannot trace here")
    # Where the drivers are: the directory of what a snapshot, which draws, opens.
    with Scratch() as scratch:
        drawn = opened_paths([paths.snapshot, "--model", paths.rifle, "-o", scratch.file("a.png")])
        drivers = sorted({os.path.dirname(p) for p in drawn if p.endswith("_dri.so")})
        if not drivers:
            raise Failure("the snapshot opened no *_dri.so: the check would prove nothing")
        commands = [[paths.view, "--info", paths.rifle]]
        if paths.convert != "none":
            commands.append([paths.convert, paths.rifle, scratch.file("a.glb")])
        for command in commands:
            opened = [p for p in opened_paths(command) if any(p.startswith(d + "/") for d in drivers)]
            if opened:
                raise Failure("%s opened %s" % (" ".join(command), opened[0]))


# The converted models' pictures.

# Models whose pictures show maps of each kind (JPEG, BMP), transparency and
# a map's tiling, offset and rotation.
ROUND_TRIP_MODELS = [
    os.path.join("assimp-nonbsd", "jeep1.3ds"),
    os.path.join("assimp-nonbsd", "mar_rifle.3ds"),
    os.path.join("assimp", "cubes_with_alpha.3DS"),
    os.path.join("online3dviewer", "cube_with_texture_transformations.3ds"),
    os.path.join("glmark2", "asteroid-high.3ds"),  # faces bound to no material
]


def snapshot_gltf_converted_from_3ds_gives_the_3ds_picture(paths):
    """A 3DS model and its .glb and .gltf, as kv248-convert writes them, give
    the same picture within --ref's tolerance, seen from two sides; the
    suffix is told in any letter case."""
    with Scratch() as scratch:
        for name in ROUND_TRIP_MODELS:
            model = shared_model(name)
            stem = os.path.splitext(os.path.basename(model))[0]
            forms = [converted(paths, model, scratch.file(stem + ".glb")),
                     converted(paths, model, scratch.file(stem + ".gltf"))]
            shouting = scratch.file(stem + "-upper.GLB")
            shutil.copy(forms[0], shouting)
            forms.append(shouting)
            for angle in ("30", "210"):
                reference = scratch.file("%s-%s.png" % (stem, angle))
                shown = run_for_failure([paths.snapshot, "--model", model, "--angle", angle, "-o", reference],
                                        without_display())
                if shown.returncode != 0:
                    raise Failure("%s: exit code %d, %r" % (model, shown.returncode, shown.stderr))
                if not ModelPicture(*read_png(reference)).framed():
                    raise Failure("%s is not framed: the comparison would prove nothing" % model)
                for gltf in forms:
                    out = scratch.file("%s-%s.png" % (os.path.basename(gltf), angle))
                    result = run_for_failure([paths.snapshot, "--model", gltf, "--angle", angle, "--ref", reference,
                                              "-o", out], without_display())
                    if result.returncode != 0 or result.stdout or result.stderr:
                        raise Failure("%s at %s degrees: exit code %d, %r" % (
                            gltf, angle, result.returncode, result.stderr.decode(errors="replace")))
        # What --info and the viewer's counts tell: the objects and faces of the 3DS file.
        jeep = shared_model(ROUND_TRIP_MODELS[0])
        glb = scratch.file("jeep1.glb")
        told = {}
        for path in (jeep, glb):
            info = run_for_failure([paths.view, "--info", path], without_display())
            if info.returncode != 0 or info.stderr:
                raise Failure("kv248-view --info %s: exit code %d, %r" % (path, info.returncode, info.stderr))
            told[path] = info.stdout.decode().splitlines()
        objects = [[re.sub(r"\d+ vertices, ", "", line) for line in told[p] if line.startswith("  object ")]
                   for p in (jeep, glb)]
        if len(objects[0]) != 7 or objects[0] != objects[1] or "  missing maps: none" not in told[glb]:
            raise Failure("the .glb is told as %r, the 3DS file as %r" % (told[glb], told[jeep]))


# Maps under another suffix.

GL117 = "/usr/share/games/gl-117"


def glb_parts(path):
    """(the JSON document, the binary chunk) of a .glb file."""
    with open(path, "rb") as f:
        data = f.read()
    magic, version, length = struct.unpack("<4sII", data[:12])
    if magic != b"glTF" or version != 2 or length != len(data):
        raise Failure("%s is not a whole glTF 2 binary file" % path)
    document, binary, at = None, b"", 12
    while at < len(data):
        size, kind = struct.unpack("<I4s", data[at:at + 8])
        body = data[at + 8:at + 8 + size]
        if kind == b"JSON":
            document = json.loads(body.decode())
        elif kind == b"BIN\0":
            binary = body
        at += 8 + size
    return document, binary


def tools_converter_writes_the_picture_that_stands_in_for_a_map(paths):
    """gl-117's tank names PANZER1_.RGB, shipped as panzer1_.tga: converted
    with the textures folder, its .glb holds that picture as the image of the
    materials that name the map, and the converter says which file stood in."""
    model = os.path.join(GL117, "models", "tank1.3ds")
    if not os.path.exists(model):
        raise Skip("gl-117-data is not installed")
    if paths.convert == "none":
        raise Skip("kv248-convert is not built")
    tga = os.path.join(GL117, "textures", "panzer1_.tga")
    with open(tga, "rb") as f:
        data = f.read()
    width, height, bits, descriptor = struct.unpack("<HHBB", data[12:18])
    if data[2] != 2 or bits != 24 or descriptor & 0x20:
        raise Failure("panzer1_.tga is no longer an uncompressed 24-bit TGA stored bottom row first")
    pixels = data[18 + data[0]:]

    # Top row first, red, green, blue, as the PNG gives them.
    def pixel(x, y):
        return reversed(pixels[3 * (y * width + x):3 * (y * width + x) + 3])
    expected = b"".join(bytes(b for x in range(width) for b in pixel(x, y)) for y in reversed(range(height)))
    with Scratch() as scratch:
        glb = scratch.file("tank1.glb")
        result = run_for_failure([paths.convert, "--texture-path", os.path.join(GL117, "textures"), model, glb],
                                 without_display())
        said = result.stderr.decode().splitlines()
        if result.returncode != 0 or not said \
                or not all(line.endswith("map PANZER1_.RGB not found; drawn with panzer1_.tga") for line in said):
            raise Failure("exit code %d, %r" % (result.returncode, said))
        document, binary = glb_parts(glb)
        images = document.get("images", [])
        if len(images) != 1 or images[0].get("mimeType") != "image/png":
            raise Failure("one PNG image expected for the one file drawn, got %r" % images)
        view = document["bufferViews"][images[0]["bufferView"]]
        start = view.get("byteOffset", 0)
        picture = scratch.file("image.png")
        with open(picture, "wb") as f:
            f.write(binary[start:start + view["byteLength"]])
        drawn = read_png(picture)
        if drawn[:2] != (width, height) or drawn[2] != expected:
            raise Failure("the image is not panzer1_.tga's picture: %dx%d" % drawn[:2])
        mapped = sorted(m["name"] for m in document["materials"]
                        if "baseColorTexture" in m.get("pbrMetallicRoughness", {}))
        if mapped != ["VMtl01", "VMtl04", "VMtl08"]:
            raise Failure("the materials that name PANZER1_.RGB are not mapped: %r" % mapped)


if __name__ == "__main__":
    sys.exit(main(globals()))
