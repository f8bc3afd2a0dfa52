"""What the package's tests share: the real tools to compare with, the real
models, small model files made here, PNGs decoded, and a child Python to run
what could end a process."""

import os
import shutil
import struct
import subprocess
import sys
import zlib

import numpy as np
import pytest

ROOT = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
# The desktop build whose tools the pictures are compared with (./test.sh's build/).
BUILD = os.environ.get("KV248_BUILD_DIR", os.path.join(ROOT, "build"))
GL117 = "/usr/share/games/gl-117/models"
SHARED = os.path.normpath(os.path.join(ROOT, "..", "shared", "models"))


def tool(name):
    path = os.path.join(BUILD, "tools", name.split("-", 1)[1], name)
    if not os.access(path, os.X_OK):
        pytest.skip(f"{name} is not built in {BUILD} (KV248_BUILD_DIR names the desktop build)")
    return path


def gl117(name):
    path = os.path.join(GL117, name)
    if not os.path.exists(path):
        pytest.skip("gl-117's models are not installed (gl-117-data)")
    return path


def shared(name):
    path = os.path.join(SHARED, name)
    if not os.path.exists(path):
        pytest.skip("the shared sample models are not beside the repository: " + SHARED)
    return path


def gl117_models():
    if not os.path.isdir(GL117):
        return []
    return sorted(os.path.join(GL117, n) for n in os.listdir(GL117) if n.lower().endswith(".3ds"))


def run_tool(command):
    """Runs a tool without a display; its exit code and standard error."""
    env = dict(os.environ)
    env.pop("DISPLAY", None)
    result = subprocess.run(command, env=env, capture_output=True, text=True, timeout=300)
    return result.returncode, result.stderr


def read_png(path):
    """A PNG of 8-bit RGB or RGBA as a height x width x channels array, top row first."""
    with open(path, "rb") as f:
        data = f.read()
    assert data[:8] == b"\x89PNG\r\n\x1a\n", path
    pos, idat, header = 8, b"", None
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        if kind == b"IHDR":
            header = struct.unpack(">IIBBBBB", body)
        elif kind == b"IDAT":
            idat += body
        pos += 12 + length
    width, height, depth, colour, _, _, interlace = header
    assert depth == 8 and colour in (2, 6) and interlace == 0, header
    channels = 3 if colour == 2 else 4
    raw = zlib.decompress(idat)
    stride = width * channels
    out = np.zeros((height, stride), dtype=np.int32)
    previous = np.zeros(stride, dtype=np.int32)
    for y in range(height):
        kind = raw[y * (stride + 1)]
        line = np.frombuffer(raw, dtype=np.uint8, count=stride, offset=y * (stride + 1) + 1).astype(np.int32)
        if kind == 0:
            row = line
        elif kind == 2:
            row = (line + previous) & 255
        else:
            row = np.zeros(stride, dtype=np.int32)
            for x in range(stride):
                left = row[x - channels] if x >= channels else 0
                up = previous[x]
                if kind == 1:
                    row[x] = (line[x] + left) & 255
                elif kind == 3:
                    row[x] = (line[x] + (left + up) // 2) & 255
                else:
                    corner = previous[x - channels] if x >= channels else 0
                    p = left + up - corner
                    pa, pb, pc = abs(p - left), abs(p - up), abs(p - corner)
                    pred = left if pa <= pb and pa <= pc else (up if pb <= pc else corner)
                    row[x] = (line[x] + pred) & 255
        out[y] = row
        previous = row
    return out.astype(np.uint8).reshape(height, width, channels)


def chunk(ident, payload):
    return struct.pack("<HI", ident, 6 + len(payload)) + payload


def three_ds(vertices, faces, materials=(), face_material=None, uv=None):
    """A 3DS file of one object: vertices (x, y, z), faces (a, b, c), and
    materials (name, map file or None), the faces bound to face_material."""
    points = struct.pack("<H", len(vertices)) + b"".join(struct.pack("<3f", *v) for v in vertices)
    groups = b""
    if face_material is not None:
        groups = chunk(0x4130, face_material.encode() + b"\0" + struct.pack("<H", len(faces))
                       + b"".join(struct.pack("<H", i) for i in range(len(faces))))
    triangles = struct.pack("<H", len(faces)) + b"".join(struct.pack("<4H", *f, 0) for f in faces) + groups
    mapping = chunk(0x4140, struct.pack("<H", len(uv)) + b"".join(struct.pack("<2f", *t) for t in uv)) if uv else b""
    mesh = chunk(0x4100, chunk(0x4110, points) + mapping + chunk(0x4120, triangles))
    blocks = b""
    for name, map_file in materials:
        body = chunk(0xA000, name.encode() + b"\0")
        body += chunk(0xA020, chunk(0x0011, bytes([200, 40, 40])))
        if map_file:
            body += chunk(0xA200, chunk(0xA300, map_file.encode() + b"\0"))
        blocks += chunk(0xAFFF, body)
    editor = chunk(0x3D3D, blocks + chunk(0x4000, b"thing\0" + mesh))
    return chunk(0x4D4D, chunk(0x0002, struct.pack("<I", 3)) + editor)


# A square of two triangles, seen from above (3DS: z up).
SQUARE = dict(vertices=[(-1, -1, 0), (1, -1, 0), (1, 1, 0), (-1, 1, 0)], faces=[(0, 1, 2), (0, 2, 3)])


def write(path, data):
    with open(path, "wb") as f:
        f.write(data)
    return str(path)


def run_python(code, timeout=600):
    """Runs code in a child interpreter (this one): what a crash or a hang
    would end is the child, not the test run. Its exit code, output and errors."""
    result = subprocess.run([sys.executable, "-c", code], capture_output=True, text=True, timeout=timeout)
    return result.returncode, result.stdout, result.stderr


@pytest.fixture
def square_3ds(tmp_path):
    return write(tmp_path / "square.3ds", three_ds(**SQUARE))


def which(name):
    return shutil.which(name)
