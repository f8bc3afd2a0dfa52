"""Failures raise kv248.Error with the tools' line; bad input never ends the interpreter."""

import base64
import json
import os
import re
import struct

import pytest

import kv248
from conftest import SQUARE, gl117, run_python, three_ds, write


def damaged_files(tmp_path):
    """(path, the line kv248.Error says: a string, or a pattern)."""
    good = gl117("gl-16.3ds")
    with open(good, "rb") as f:
        data = f.read()
    os.mkfifo(tmp_path / "fifo.gltf")
    cases = [
        (str(tmp_path / "missing.3ds"), "cannot open {p}: No such file or directory"),
        (str(tmp_path), "cannot open {p}: is a directory"),
        ("/dev/null", "cannot open {p}: is a device"),
        (write(tmp_path / "empty.3ds", b""), "{p}: no triangles to show (not a 3DS file, or no mesh in it)"),
        (write(tmp_path / "text.3ds", b"hello, world\n" * 20),
         "{p}: no triangles to show (not a 3DS file, or no mesh in it)"),
        # Cut short inside its first object: what precedes the cut holds no face.
        (write(tmp_path / "cut.3ds", data[:40]), "{p}: no triangles to show (not a 3DS file, or no mesh in it)"),
        (write(tmp_path / "not-json.gltf", b'{"asset": ['), re.compile(r"cannot read {p}: \S.*")),
        (write(tmp_path / "no-mesh.gltf", b'{"asset": {"version": "2.0"}}'),
         "{p}: no triangles to show (no triangle mesh in its scene)"),
        (write(tmp_path / "header-only.glb", b"glTF" + struct.pack("<II", 2, 12)), re.compile(r"cannot read {p}: \S.*")),
    ]
    return [(path, expected) for path, expected in cases]


def matches(message, expected, path):
    if isinstance(expected, str):
        return message == expected.format(p=path)
    return re.fullmatch(expected.pattern.replace("{p}", re.escape(path)), message) is not None


@pytest.mark.parametrize("call", ["read", "render", "convert"])
def test_what_gives_no_model_raises_the_tools_line(tmp_path, call):
    for path, expected in damaged_files(tmp_path):
        if not kv248.reads_gltf() and path.endswith((".gltf", ".glb")):
            continue
        with pytest.raises(kv248.Error) as raised:
            if call == "read":
                kv248.read(path)
            elif call == "render":
                kv248.render(path, 32, 32)
            else:
                kv248.convert(path, tmp_path / "out.glb")
        message = str(raised.value)
        if call == "convert":
            message = message.replace("no triangles to convert", "no triangles to show")
        assert matches(message, expected, path), (path, message)
        assert "\n" not in message
    # Nothing is written by a conversion that failed.
    assert not (tmp_path / "out.glb").exists()


def test_a_model_that_covers_no_pixel_says_so(tmp_path):
    # Every face without area: framed, it still draws nothing.
    path = write(tmp_path / "flat.3ds", three_ds([(0, 0, 0), (1, 0, 0), (2, 0, 0)], [(0, 1, 2)]))
    model = kv248.read(path)
    for subject in (path, model):
        with pytest.raises(kv248.Error, match=re.escape(f"{path}: nothing to show (no face of the model covers a pixel)")):
            kv248.render(subject, 32, 32, background=(0, 0, 0))


def test_convert_refuses_what_kv248_convert_refuses(tmp_path, square_3ds):
    if kv248.reads_gltf():
        glb = tmp_path / "square.glb"
        kv248.convert(square_3ds, glb)
        with pytest.raises(kv248.Error, match=re.escape(f"{glb}: a glTF file; only 3DS files are read here")):
            kv248.convert(glb, tmp_path / "again.glb")
    with pytest.raises(kv248.Error, match="the output must end in .glb or .gltf"):
        kv248.convert(square_3ds, tmp_path / "square.obj")
    with pytest.raises(kv248.Error, match=re.escape(f"cannot write {tmp_path}/no/such/folder/x.glb: ")):
        kv248.convert(square_3ds, tmp_path / "no" / "such" / "folder" / "x.glb")


BAD_ARGUMENTS = [
    (dict(width=0), "size"),
    (dict(height=4097), "size"),
    (dict(samples=17), "samples"),
    (dict(samples=-1), "samples"),
    (dict(elevation=86), "elevation"),
    (dict(azimuth=float("nan")), "azimuth"),
    (dict(azimuth=float("inf")), "azimuth"),
    (dict(view_angle=0), "view_angle"),
    (dict(up="+W"), "up"),
    (dict(up="Z"), "up"),
    (dict(background=(1, 1)), "background"),
    (dict(background=(0, 0, 1.5)), "background"),
    (dict(background=(0, float("nan"), 0)), "background"),
]


@pytest.mark.parametrize("arguments,named", BAD_ARGUMENTS, ids=[f"{k}" for k, _ in BAD_ARGUMENTS])
def test_bad_arguments_raise_value_error_naming_them(square_3ds, arguments, named):
    with pytest.raises(ValueError, match=f"^{named}: "):
        kv248.render(square_3ds, **{"width": 16, "height": 16, **arguments})


def sparse_gltf(accessors, primitives, count):
    """A .gltf whose accessors of `count` sparse entries share one buffer
    held in it: far more geometry than its bytes allow."""
    values = bytes(3 * count)
    uri = "data:application/octet-stream;base64," + base64.b64encode(values).decode()
    document = {
        "asset": {"version": "2.0"},
        "buffers": [{"uri": uri, "byteLength": len(values)}],
        "bufferViews": [{"buffer": 0, "byteLength": len(values)}],
        "accessors": [{"componentType": 5121, "type": "VEC3", "count": count,
                       "sparse": {"count": count, "indices": {"bufferView": 0, "componentType": 5121},
                                  "values": {"bufferView": 0}}} for _ in range(accessors)],
        "meshes": [{"primitives": [{"attributes": {"POSITION": p % accessors}} for p in range(primitives)]}],
        "nodes": [{"mesh": 0}],
        "scenes": [{"nodes": [0]}],
    }
    return json.dumps(document).encode()


def hostile_files(folder):
    """(path, the line's pattern, or None for a model that reads): files
    that ask for more than their bytes allow, as the door's own tests make them."""
    files = []
    if kv248.reads_gltf():
        files.append((write(folder / "sparse.gltf", sparse_gltf(100, 100, 100000)),
                      r"cannot read {p}: its geometry needs more than the [0-9,]+ vertices, triangles and accessor elements its [0-9,]+ KB allow"))
    # A face list that claims 65535 faces over a handful of bytes: the
    # reader keeps the faces its chunk holds, and allocates for no more.
    body = three_ds(**SQUARE)
    claimed = body.replace(struct.pack("<H", 2) + struct.pack("<4H", 0, 1, 2, 0), struct.pack("<H", 65535)
                           + struct.pack("<4H", 0, 1, 2, 0))
    files.append((write(folder / "claims.3ds", claimed), "ok"))
    return files


def test_budget_refusals_raise_and_never_crash(tmp_path):
    cases = hostile_files(tmp_path)
    code = f"""
import re, kv248
for path, pattern in {cases!r}:
    for call in (kv248.read, lambda p: kv248.render(p, 32, 32)):
        try:
            call(path)
            said = "ok"
        except kv248.Error as error:
            said = str(error)
        assert re.fullmatch(pattern.replace("{{p}}", re.escape(path)), said), (path, said)
print("survived")
"""
    status, out, err = run_python(code)
    assert status == 0 and out.strip() == "survived", err


def test_damaged_real_files_raise_or_read_and_never_crash(tmp_path):
    """Real files with bytes changed, cut short or repeated: each reads, or
    raises kv248.Error; the interpreter goes on."""
    sources = [gl117("gl-16.3ds"), gl117("hall1.3ds")]
    if kv248.reads_gltf():
        kv248.convert(sources[0], tmp_path / "gl-16.glb")
        sources.append(str(tmp_path / "gl-16.glb"))
    code = f"""
import random, kv248
sources = {sources!r}
folder = {str(tmp_path)!r}
random.seed(248)
outcomes = {{"read": 0, "refused": 0}}
for source in sources:
    data = open(source, "rb").read()
    for i in range(120):
        damaged = bytearray(data)
        kind = i % 4
        if kind == 0:
            for _ in range(random.randint(1, 16)):
                damaged[random.randrange(len(damaged))] = random.randrange(256)
        elif kind == 1:
            damaged = damaged[:random.randrange(len(damaged))]
        elif kind == 2:
            at = random.randrange(len(damaged) - 4)
            damaged[at:at + 4] = random.choice([b"\\xff\\xff\\xff\\x7f", b"\\x00\\x00\\x00\\x00", b"\\xff\\xff\\xff\\xff"])
        else:
            at = random.randrange(len(damaged))
            damaged = damaged[:at] + damaged[at:at + 64] * 20 + damaged[at:]
        path = folder + "/damaged" + source[source.rfind("."):]
        open(path, "wb").write(damaged)
        try:
            model = kv248.read(path)
            for mesh in model.meshes:
                if mesh.indices.size:
                    assert mesh.indices.max() < mesh.positions.shape[0]
            if i % 10 == 0:
                kv248.render(model, 24, 24)
            outcomes["read"] += 1
        except kv248.Error as error:
            assert str(error) and "\\n" not in str(error)
            outcomes["refused"] += 1
print(outcomes)
"""
    status, out, err = run_python(code)
    assert status == 0, err[-2000:]
    assert "'read'" in out
