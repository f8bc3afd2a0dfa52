#!/usr/bin/env python3
"""What the tools' end-to-end cases share: the paths they are given, running a
tool and reading what it says, the PNGs it writes decoded (zlib and the PNG
filters, nothing else) and looked at as the model scene, scratch folders,
small 3DS files, glTF files made by the real kv248-convert, the table of
display keys and flags and how each is seen in a picture, and run_case with
its skip code. The X server and the viewer's harness are the example
viewer's test's (tests/app/viewer_e2e.py).

Each of view_e2e.py, snapshot_e2e.py, thumbnailer_e2e.py and convert_e2e.py
holds the cases of the program it tests and ends in main(globals()); a
case's CTest name comes from its function's (view_a_b is tools.e2e.view.aB).
The files of one concern across programs (batches, options, settings,
turntables, where converted files land) name their own group and arguments
to main.
"""

import argparse
import glob
import os
import re
import shutil
import struct
import subprocess
import sys
import tempfile
import zlib

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "app"))
import viewer_e2e as harness  # noqa: E402
from viewer_e2e import WAIT, Failure, XServer, wait_for  # noqa: E402


class Skip(Exception):
    """What a case needs is not installed; CTest counts it as skipped."""


SKIPPED = 77  # the exit code CTest is told to count as a skip

SIZE = harness.SIZE
PIXELS_PER_UNIT = harness.PIXELS_PER_UNIT
BACKGROUND = (107, 112, 120)  # the model scene's clear colour in 8 bits
EXIT_CODES = "Exit codes: 0 done; 1 could not render or write; 2 bad arguments or input."
NO_TRIANGLES = ": no triangles to show (not a 3DS file, or no mesh in it)\n"


# Pictures of the model scene.

class ModelPicture(harness.PixelBox):
    """An RGB picture split into background and model pixels."""

    def __init__(self, width, height, rgb):
        self.width = width
        self.height = height
        self.model = set()
        self.saturated = 0  # model pixels of a clear colour, not grey
        for y in range(height):
            row = 3 * y * width
            for x in range(width):
                r, g, b = rgb[row + 3 * x: row + 3 * x + 3]
                if (abs(r - BACKGROUND[0]) <= 2 and abs(g - BACKGROUND[1]) <= 2
                        and abs(b - BACKGROUND[2]) <= 2):
                    continue
                self.model.add((x, y))
                if max(r, g, b) - min(r, g, b) > 60:
                    self.saturated += 1

    def points(self):
        return self.model

    def framed(self):
        """Some model, and none of it on the picture's edge."""
        if len(self.model) < self.width * self.height // 100:
            return False
        left, top, right, bottom = self.box()
        return left > 0 and top > 0 and right < self.width - 1 and bottom < self.height - 1

    def describe(self):
        if not self.model:
            return "%dx%d, background only" % (self.width, self.height)
        return "%dx%d, %d model pixels (%d saturated), box %s, centre %s" % (
            self.width, self.height, len(self.model), self.saturated, self.box(), self.centre())


def framed_near(picture, x, y, tolerance=8):
    if not picture.framed():
        return False
    cx, cy = picture.centre()
    return abs(cx - x) <= tolerance and abs(cy - y) <= tolerance


class Programs:
    """The four tools as the command line names them ("none" for a
    kv248-convert that is not built)."""

    def __init__(self, arguments):
        self.view = arguments.view
        self.snapshot = arguments.snapshot
        self.thumbnailer = arguments.thumbnailer
        self.convert = arguments.convert


class Paths(Programs):
    def __init__(self, arguments):
        super().__init__(arguments)
        self.close_request = arguments.close_request
        self.send_drop = arguments.send_drop
        self.build = arguments.build
        data = arguments.data
        tools_data = arguments.tools_data
        self.rifles = os.path.join(data, "3ds", "assimp-nonbsd")
        self.rifle = os.path.join(self.rifles, "mar_rifle.3ds")
        self.cube_without_map = os.path.join(data, "3ds", "assimp", "cube_with_diffuse_texture.3DS")
        self.cubes_missing_map = os.path.join(data, "3ds", "assimp", "cubes_with_alpha.3DS")
        self.flat = os.path.join(data, "3ds", "assimp", "UVTransformTest",
                                 "UVTransform_OffsetU0.56V0.5_ScaleU10V2_Rotate45.3DS")
        self.not_3ds = os.path.join(data, "3ds", "online3dviewer", "wrong.3ds")
        self.cube_with_map = os.path.join(tools_data, "cube", "cube_with_diffuse_texture.3DS")
        self.cube_map = os.path.join(tools_data, "cube", "test.png")


def run_for_failure(command, env=None, cwd=None, timeout=WAIT):
    """Runs command to its end (a failure if it outlasts timeout), with no
    display unless env says otherwise and nothing on its standard input;
    what it said is kept as bytes (stdout, stderr) and as text (out, err)."""
    try:
        result = subprocess.run(command, env=without_display() if env is None else env,
                                stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                timeout=timeout, cwd=cwd)
    except subprocess.TimeoutExpired:
        raise Failure("%s did not end" % " ".join(command))
    result.out = result.stdout.decode(errors="replace")
    result.err = result.stderr.decode(errors="replace")
    return result


def expect_failure(result, code, lines):
    """Exit code code, nothing on standard output, and exactly these lines
    on standard error (each a string, or a compiled pattern to match)."""
    errors = result.stderr.decode(errors="replace")
    got = errors.split("\n")
    if result.returncode != code or result.stdout or not errors.endswith("\n") \
            or len(got) != len(lines) + 1:
        raise Failure("expected exit code %d and %d line(s) on standard error, got %d, %r, "
                      "standard output %r" % (code, len(lines), result.returncode, errors,
                                              result.stdout))
    for line, expected in zip(got, lines):
        if not (expected.fullmatch(line) if hasattr(expected, "fullmatch") else line == expected):
            raise Failure("line %r is not %r" % (line, expected))


def without_display():
    return {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}


def bad_arguments(program):
    return re.compile(re.escape(program) + r": bad arguments: \S.*")


def traced_env():
    """The environment of a program run under strace: LeakSanitizer (in a
    sanitizer build) cannot work under ptrace and would end the program."""
    env = without_display()
    env["ASAN_OPTIONS"] = ":".join(filter(None, [env.get("ASAN_OPTIONS"), "detect_leaks=0"]))
    return env


# The pictures the tools write, and running them.

def read_png(path, channels=3):
    """(width, height, pixel rows top first) of an 8-bit RGB (channels 3) or
    RGBA (channels 4) non-interlaced PNG."""
    width, height, found, pixels = decode_png(path)
    if found != channels:
        raise Failure("%s: expected 8-bit %s, got %s" % (path, {3: "RGB", 4: "RGBA"}[channels],
                                                          {3: "RGB", 4: "RGBA"}[found]))
    return width, height, pixels


def decode_png(path):
    """(width, height, channels, pixel rows top first) of an 8-bit RGB
    (channels 3) or RGBA (channels 4) non-interlaced PNG, whichever it is."""
    with open(path, "rb") as f:
        data = f.read()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise Failure("%s is not a PNG" % path)
    pos = 8
    header = None
    compressed = b""
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        crc, = struct.unpack(">I", data[pos + 8 + length:pos + 12 + length])
        if zlib.crc32(kind + body) & 0xffffffff != crc:
            raise Failure("bad CRC in chunk %r" % kind)
        if kind == b"IHDR":
            header = struct.unpack(">IIBBBBB", body)
        elif kind == b"IDAT":
            compressed += body
        elif kind == b"IEND":
            break
        pos += 12 + length
    if header is None:
        raise Failure("%s has no IHDR chunk" % path)
    width, height, depth, colour, _, _, interlace = header
    if depth != 8 or colour not in (2, 6) or interlace != 0:
        raise Failure("%s: expected 8-bit RGB or RGBA without interlace, got %s" % (path, header))
    raw = zlib.decompress(compressed)
    n = 3 if colour == 2 else 4
    stride = n * width
    rows = []
    previous = bytearray(stride)
    for y in range(height):
        kind = raw[y * (stride + 1)]
        line = bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            left = line[i - n] if i >= n else 0
            up = previous[i]
            corner = previous[i - n] if i >= n else 0
            if kind == 1:
                line[i] = (line[i] + left) & 0xff
            elif kind == 2:
                line[i] = (line[i] + up) & 0xff
            elif kind == 3:
                line[i] = (line[i] + (left + up) // 2) & 0xff
            elif kind == 4:
                p = left + up - corner
                pa, pb, pc = abs(p - left), abs(p - up), abs(p - corner)
                predictor = left if pa <= pb and pa <= pc else up if pb <= pc else corner
                line[i] = (line[i] + predictor) & 0xff
            elif kind != 0:
                raise Failure("unknown PNG filter %d" % kind)
        rows.append(bytes(line))
        previous = line
    return width, height, n, b"".join(rows)


class Scratch:
    """A private directory for the pictures of one case; kept, and said
    where, when the case ends in an exception and keep_on_failure asks for it."""

    def __init__(self, prefix="kv248-tools-e2e-", keep_on_failure=False):
        self.prefix = prefix
        self.keep_on_failure = keep_on_failure

    def __enter__(self):
        self.path = tempfile.mkdtemp(prefix=self.prefix)
        return self

    def __exit__(self, kind, value, trace):
        if self.keep_on_failure and kind is not None:
            print("files kept in " + self.path, file=sys.stderr)
            return
        shutil.rmtree(self.path, ignore_errors=True)

    def file(self, name):
        return os.path.join(self.path, name)


MISSING_MAP = re.compile(r"kv248-snapshot: .*: .*\bmap\b.*")


def snapshot(paths, out, *arguments):
    """Runs kv248-snapshot; a failure unless it ends with 0 and says
    nothing but the warnings of maps that are missing."""
    result = run_for_failure([paths.snapshot] + list(arguments) + ["-o", out], without_display())
    warnings = result.stderr.decode(errors="replace").splitlines()
    if result.returncode != 0 or result.stdout or not all(MISSING_MAP.fullmatch(w) for w in warnings):
        raise Failure("kv248-snapshot %s: exit code %d, %r" % (
            " ".join(arguments), result.returncode, result.stderr.decode(errors="replace")))
    return read_png(out)


def three_ds(vertices, faces, version=True):
    """A 3DS file of one object: the vertices (x, y, z) and faces (a, b, c),
    with a version chunk first unless told otherwise."""
    def chunk(ident, payload):
        return struct.pack("<HI", ident, 6 + len(payload)) + payload
    points = struct.pack("<H", len(vertices)) + b"".join(struct.pack("<3f", *v) for v in vertices)
    triangles = struct.pack("<H", len(faces)) + b"".join(struct.pack("<4H", *f, 0) for f in faces)
    mesh = chunk(0x4100, chunk(0x4110, points) + chunk(0x4120, triangles))
    editor = chunk(0x3D3D, chunk(0x4000, b"thing\0" + mesh))
    return chunk(0x4D4D, (chunk(0x0002, struct.pack("<I", 3)) if version else b"") + editor)


def steps_3ds():
    """A 3DS file (its z up) of two boxes that tell each side of the model
    from the others: a tall narrow one at the back right (x 0.5 to 1.5, y 0.5
    to 1.5, z 0 to 3) and a low wide one in front (x -1.5 to 1.5, y -1.5 to
    -0.5, z 0 to 1)."""
    def box(x0, x1, y0, y1, z0, z1, first):
        vertices = [(x, y, z) for z in (z0, z1) for y in (y0, y1) for x in (x0, x1)]
        faces = [(0, 2, 1), (1, 2, 3), (4, 5, 6), (5, 7, 6), (0, 1, 4), (1, 5, 4),
                 (2, 6, 3), (3, 6, 7), (0, 4, 2), (2, 4, 6), (1, 3, 5), (3, 7, 5)]
        return vertices, [(a + first, b + first, c + first) for a, b, c in faces]
    tall, tall_faces = box(0.5, 1.5, 0.5, 1.5, 0.0, 3.0, 0)
    low, low_faces = box(-1.5, 1.5, -1.5, -0.5, 0.0, 1.0, 8)
    return three_ds(tall + low, tall_faces + low_faces)


class Silhouette:
    """What of an RGB picture differs from its top left pixel (the
    background, whatever program drew it), counted by column and by row."""

    def __init__(self, width, height, rgb):
        self.width = width
        self.height = height
        background = rgb[0:3]
        self.columns = [0] * width
        self.rows = [0] * height
        for y in range(height):
            for x in range(width):
                pixel = rgb[3 * (y * width + x): 3 * (y * width + x) + 3]
                if max(abs(a - b) for a, b in zip(pixel, background)) > 12:
                    self.columns[x] += 1
                    self.rows[y] += 1

    def tall_side(self):
        """"left" or "right": the half where the tallest columns are."""
        peak = max(self.columns)
        tall = [x for x, n in enumerate(self.columns) if peak and n >= 0.8 * peak]
        return "left" if sum(tall) / max(len(tall), 1) < self.width / 2 else "right"

    def wide_half(self):
        """"top" or "bottom": the half where the widest rows are."""
        peak = max(self.rows)
        wide = [y for y, n in enumerate(self.rows) if peak and n >= 0.8 * peak]
        return "top" if sum(wide) / max(len(wide), 1) < self.height / 2 else "bottom"

    def describe(self):
        return "%dx%d, %d pixels, tallest %d, widest %d" % (
            self.width, self.height, sum(self.columns), max(self.columns), max(self.rows))


def exec_line(entry):
    with open(entry) as f:
        for line in f:
            if line.startswith("Exec="):
                return line[len("Exec="):].strip()
    raise Failure("no Exec line in " + entry)


# glTF in the tools, and the listing of folders with -r.
#
# Real 3DS files from the shared sample models, converted by the real
# kv248-convert, are the glTF files these cases read.

SHARED_MODELS = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)),
                                              "..", "..", "..", "shared", "models"))


def shared_3ds_models(folder):
    """The 3DS files anywhere below folder, sorted, but for the one that is
    not a 3DS file inside."""
    return sorted(f for f in glob.glob(os.path.join(folder, "**", "*"), recursive=True)
                  if f.lower().endswith(".3ds") and not f.endswith("wrong.3ds"))


def shared_model(name):
    path = os.path.join(SHARED_MODELS, name)
    if not os.path.exists(path):
        raise Skip("the shared sample models are not beside the repository: " + SHARED_MODELS)
    return path


def converted(paths, model, out):
    """out, written from model by the real kv248-convert."""
    if paths.convert == "none":
        raise Skip("kv248-convert is not built")
    result = run_for_failure([paths.convert, model, out], without_display())
    if result.returncode != 0 or not os.path.exists(out):
        raise Failure("kv248-convert %s %s: exit code %d, %r" % (model, out, result.returncode, result.stderr))
    return out


def damaged_gltf_files(paths, scratch):
    """(file, the reason after "PATH: ", or None for "cannot read PATH: ...")
    for files named as glTF that hold none to show."""
    rifle = converted(paths, paths.rifle, scratch.file("rifle.glb"))
    with open(rifle, "rb") as f:
        good = f.read()
    text = converted(paths, paths.rifle, scratch.file("lost.gltf"))
    os.remove(scratch.file("lost.bin"))
    contents = [
        ("truncated.glb", good[:len(good) // 2], None),
        ("header-only.GLB", good[:12], None),
        # The JSON chunk says it is longer than the file.
        ("long-chunk.glb", good[:12] + struct.pack("<I", 0x7FFFFFF0) + good[16:64], None),
        ("empty.gltf", b"", None),
        ("not-json.gltf", b"{\"asset\": [", None),
        ("no-mesh.gltf", b'{"asset": {"version": "2.0"}}', "no triangles to show (no triangle mesh in its scene)"),
    ]
    files = []
    for name, data, reason in contents:
        with open(scratch.file(name), "wb") as f:
            f.write(data)
        files.append((scratch.file(name), reason))
    files.append((text, None))  # its buffer is missing
    return files


def refusal(program, path, reason):
    if reason:
        return program + ": " + path + ": " + reason
    return re.compile(re.escape(program + ": cannot read " + path + ": ") + r"\S.*")


def model_tree(paths, scratch):
    """models/a.3ds, models/sub/B.GLB (made by kv248-convert) and
    models/sub/deeper/c.3DS: a folder with a nested one, two levels deep."""
    top = scratch.file("models")
    os.makedirs(os.path.join(top, "sub", "deeper"))
    shutil.copy(paths.rifle, os.path.join(top, "a.3ds"))
    shutil.copy(os.path.join(os.path.dirname(paths.rifle), "m_rifl.bmp"), top)
    converted(paths, paths.rifle, os.path.join(top, "sub", "B.GLB"))
    shutil.copy(paths.cube_without_map, os.path.join(top, "sub", "deeper", "c.3DS"))
    return top


# ---------------------------------------------------------------------------
# Display keys and flags: what each key of the viewer and each display flag
# of the pictures shows, told from the picture by where it changes and in
# what colour, so that a key or a flag that does another's job is caught too.

TENTH = 25  # a channel that moves by more than this has changed, as --ref counts it
SIDE_ON = ["--camera-azimuth-angle", "90"]  # the rifle's length across the picture
LIGHT = (0.86, 0.87, 0.89)  # the light background d gives from a dark one
DARK = (41, 46, 56)  # the dark one in 8 bits


class Scene(harness.PixelBox):
    """An RGB picture of the model scene; its model is every pixel unlike the
    top left corner, the background whatever its colour."""

    def __init__(self, width, height, rgb):
        self.width = width
        self.height = height
        self.rgb = rgb
        corner = rgb[0:3]
        self.model = set()
        for i in range(0, len(rgb), 3):
            if rgb[i:i + 3] != corner and max(abs(rgb[i + k] - corner[k]) for k in range(3)) > 2:
                self.model.add(((i // 3) % width, (i // 3) // width))

    def points(self):
        return self.model

    def pixel(self, x, y):
        i = 3 * (y * self.width + x)
        return tuple(self.rgb[i:i + 3])

    def tolerance(self):
        """The suite's tolerance: a hundredth of the model's pixels."""
        return len(self.model) // 100

    def framed(self):
        return ModelPicture.framed(self)

    def describe(self):
        return "%dx%d, corner %s, %d model pixels, box %s" % (
            self.width, self.height, self.pixel(0, 0), len(self.model), self.box())


def composited(width, height, rgba):
    """An RGBA picture over the model scene's grey, as RGB."""
    rgb = bytearray(3 * width * height)
    for i in range(width * height):
        alpha = rgba[4 * i + 3]
        for k in range(3):
            rgb[3 * i + k] = (rgba[4 * i + k] * alpha + BACKGROUND[k] * (255 - alpha) + 127) // 255
    return width, height, bytes(rgb)


def hue(rgb):
    """The hue of a clear colour in degrees; None for a grey."""
    r, g, b = rgb
    high, low = max(rgb), min(rgb)
    if high - low < 40:
        return None
    if high == r:
        return 60.0 * (g - b) / (high - low) % 360
    if high == g:
        return 60.0 * (b - r) / (high - low) + 120
    return 60.0 * (r - g) / (high - low) + 240


def hue_near(rgb, *centres):
    h = hue(rgb)
    return h is not None and any(abs((h - c + 180) % 360 - 180) <= 25 for c in centres)


class Change:
    """The pixels of `after` that differ from `before` by more than a tenth in a channel."""

    def __init__(self, before, after):
        self.before = before
        self.after = after
        self.pixels = []
        if (before.width, before.height) != (after.width, after.height):
            raise Failure("%s, then %s: not one size" % (before.describe(), after.describe()))
        a, b = before.rgb, after.rgb
        for i in range(0, len(a), 3):
            if a[i:i + 3] != b[i:i + 3] and max(abs(a[i + k] - b[i + k]) for k in range(3)) > TENTH:
                self.pixels.append(((i // 3) % before.width, (i // 3) // before.width))

    def beyond_tolerance(self):
        return len(self.pixels) > self.before.tolerance()

    def share(self, holds):
        """The share of the changed pixels at which holds(x, y) is true."""
        return sum(1 for x, y in self.pixels if holds(x, y)) / max(len(self.pixels), 1)

    def colour_share(self, holds):
        return self.share(lambda x, y: holds(self.after.pixel(x, y)))

    def box(self):
        xs = [x for x, _ in self.pixels]
        ys = [y for _, y in self.pixels]
        return min(xs), min(ys), max(xs), max(ys)

    def uncovered(self):
        """Model pixels that are background now."""
        return len(self.before.model - self.after.model)

    def describe(self):
        if not self.pixels:
            return "nothing changed (%s)" % self.before.describe()
        return "%d pixels changed in %s (tolerance %d), %d uncovered; before %s; after %s" % (
            len(self.pixels), self.box(), self.before.tolerance(), self.uncovered(),
            self.before.describe(), self.after.describe())


# What a change shows. Each takes a Change beyond the tolerance.

def edges_over_faces(change):
    # Lines on the faces, those of the outline reaching a little past it;
    # nothing of the model turns to background.
    before = change.before
    return change.share(lambda x, y: (x, y) in before.model) >= 0.75 \
        and len(change.after.model - before.model) > before.tolerance() and change.uncovered() <= before.tolerance()


def edges_alone(change):
    # Background inside the outline, not only at it, as smoothing would leave.
    model = change.before.model
    inside = [(x, y) for x, y in model - change.after.model
              if all(p in model for p in ((x - 1, y), (x + 1, y), (x, y - 1), (x, y + 1)))]
    return len(inside) > change.before.tolerance()


def axes(change):
    # The up axis green among them; normals are blue alone.
    return change.colour_share(lambda rgb: hue_near(rgb, 0, 120, 240)) >= 0.5 \
        and change.colour_share(lambda rgb: hue_near(rgb, 120)) >= 0.2


def grid(change):
    # Grey lines, most of them below the model's middle: on its ground.
    middle = change.before.centre()[1]
    return change.colour_share(lambda rgb: hue(rgb) is None) >= 0.9 \
        and change.share(lambda x, y: y > middle) >= 0.66 and change.box()[3] > change.before.box()[3] + 10


def bounding_box(change):
    return change.colour_share(lambda rgb: hue_near(rgb, 39)) >= 0.5  # BoundsNode's orange


def normals(change):
    return change.colour_share(lambda rgb: hue_near(rgb, 240)) >= 0.5


def shaded_otherwise(change):
    # The same outline, other colours inside it.
    return len(change.before.model ^ change.after.model) <= change.before.tolerance() \
        and change.share(lambda x, y: (x, y) in change.before.model) >= 0.95


def on_the_model(change):
    def near_model(x, y):
        return any((x + dx, y + dy) in change.before.model for dx in (-1, 0, 1) for dy in (-1, 0, 1))
    return change.share(near_model) == 1.0


DISPLAY = [
    # key, flag, model, what it shows, how that is seen
    ("e", "--edges", "rifle", "edges over the faces", edges_over_faces),
    ("w", "--wireframe", "rifle", "the edges alone", edges_alone),
    ("x", "--axis", "rifle", "red, green and blue axes", axes),
    ("g", "--grid", "rifle", "a grey grid on the ground", grid),
    ("b", "--bbox", "rifle", "an orange box", bounding_box),
    ("n", "--normals", "rifle", "blue normals", normals),
    # The rifle's dark map looks much the same lit and unlit; the grey cube does not.
    ("l", "--no-lighting", "cube_without_map", "the cube unlit, in its outline", shaded_otherwise),
    ("t", "--no-textures", "rifle", "the rifle without its map, in its outline", shaded_otherwise),
]


TOOL_GROUPS = {"view_": "view", "snapshot_": "snapshot", "thumbnailer_": "thumbnailer", "tools_": "tools"}

# The arguments of the per-program files: None for one that must be given.
TOOL_ARGUMENTS = {"--view": None, "--snapshot": None, "--thumbnailer": None, "--convert": "none",
                  "--close-request": None, "--send-drop": None, "--build": None, "--data": None,
                  "--tools-data": None}


def cases_of(module_globals, groups=TOOL_GROUPS):
    """The cases a file defines, by their CTest names: each function whose
    name starts with a prefix of groups is a case of that prefix's group,
    view_left_arrow_pans_and_escape_quits is view.leftArrowPansAndEscapeQuits."""
    cases = {}
    for name, function in list(module_globals.items()):
        for prefix, group in groups.items():
            if name.startswith(prefix) and callable(function):
                cases[group + "." + harness.camel_case(name[len(prefix):])] = function
    return cases


def main(module_globals, groups=TOOL_GROUPS, arguments=TOOL_ARGUMENTS, paths=Paths):
    """Runs the case named on the command line among those of the calling
    file, with what paths makes of the arguments (each a default, or None
    for one that must be given)."""
    cases = cases_of(module_globals, groups)
    parser = argparse.ArgumentParser()
    parser.add_argument("case", choices=sorted(cases))
    for option, default in arguments.items():
        if default is None:
            parser.add_argument(option, required=True)
        else:
            parser.add_argument(option, default=default)
    given = parser.parse_args()
    return run_case(given.case, lambda: cases[given.case](paths(given)))


def run_case(name, case):
    """Runs one case (its paths made inside, where a missing one is a skip):
    its exit code for CTest, and what came of it said."""
    try:
        case()
    except Failure as failure:
        print("FAILED: %s" % failure, file=sys.stderr)
        return 1
    except Skip as skip:
        print("skipped: %s" % skip)
        return SKIPPED
    print("passed: " + name)
    return 0
