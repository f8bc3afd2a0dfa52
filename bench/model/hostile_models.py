#!/usr/bin/env python3
"""Writes the hostile glTF models that the glTF reader's bounds are measured on.

Usage: hostile_models.py OUTPUT_DIR [--measure TOOL]

Each model is small on disk and asks for much: many images on one view of one
small picture, one sparse accessor shared by many primitives, a .gltf that
names itself as a buffer many times, and a buffer outside the model's folder.
With --measure TOOL (a kv248-view, run as `TOOL --info MODEL`), each model is
read under /usr/bin/time -v and its peak memory and time are printed.
"""
import argparse
import base64
import json
import os
import struct
import subprocess
import sys
import zlib

TRIANGLE = struct.pack("<9f", 1, 0, 0, 0, 1, 0, 0, 0, 1)


def grey_png(side):
    """A side x side 8-bit grey PNG of one colour: a few KB that decode to side² x 3 bytes."""
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)
    rows = (b"\0" + b"\x80" * side) * side
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", side, side, 8, 0, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(rows, 9)) + chunk(b"IEND", b""))


def glb(document, binary):
    binary += b"\0" * (-len(binary) % 4)
    document["buffers"] = [{"byteLength": len(binary)}]
    text = json.dumps(document, separators=(",", ":")).encode()
    text += b" " * (-len(text) % 4)
    length = 12 + 8 + len(text) + 8 + len(binary)
    return (struct.pack("<III", 0x46546C67, 2, length) + struct.pack("<II", len(text), 0x4E4F534A) + text
            + struct.pack("<II", len(binary), 0x004E4942) + binary)


def one_triangle(document, view):
    document["accessors"] = [{"bufferView": view, "componentType": 5126, "type": "VEC3", "count": 3,
                              "min": [0, 0, 0], "max": [1, 1, 1]}]
    document["meshes"] = [{"primitives": [{"attributes": {"POSITION": 0}, "material": 0}]}]
    document["nodes"] = [{"mesh": 0}]
    document["scenes"] = [{"nodes": [0]}]
    document["scene"] = 0


def many_images(count):
    """`count` images, materials and textures on one bufferView of one picture."""
    picture = grey_png(2048)
    document = {"asset": {"version": "2.0"}}
    binary = TRIANGLE + picture
    document["bufferViews"] = [{"buffer": 0, "byteOffset": 0, "byteLength": len(TRIANGLE)},
                               {"buffer": 0, "byteOffset": len(TRIANGLE), "byteLength": len(picture)}]
    one_triangle(document, 0)
    document["images"] = [{"bufferView": 1, "mimeType": "image/png"} for _ in range(count)]
    document["textures"] = [{"source": i} for i in range(count)]
    document["materials"] = [{"name": "m%d" % i, "pbrMetallicRoughness": {"baseColorTexture": {"index": i}}}
                             for i in range(count)]
    return glb(document, binary)


def shared_sparse(primitives, entries, indexed=False):
    """`primitives` primitives of one accessor whose sparse block replaces `entries` elements.

    Indexed, each primitive draws one triangle of the accessor's first three
    vertices, with normals (one accessor of zeros): the vertices are shared,
    so the file is within its allowance and only the sparse walk is large.
    """
    document = {"asset": {"version": "2.0"}, "extensionsUsed": ["KHR_mesh_quantization"],
                "extensionsRequired": ["KHR_mesh_quantization"]}
    values = b"\0" * (3 * entries)
    # The indices (bytes, all 0) are the first bytes of the values' view.
    document["bufferViews"] = [{"buffer": 0, "byteOffset": 0, "byteLength": len(values)}]
    document["accessors"] = [{"componentType": 5121, "type": "VEC3", "count": entries,
                              "sparse": {"count": entries,
                                         "indices": {"bufferView": 0, "componentType": 5121},
                                         "values": {"bufferView": 0}}}]
    primitive = {"attributes": {"POSITION": 0}}
    if indexed:
        # Indices 0, 1, 2: the first three bytes of the values (zeros) read as unsigned bytes are 0, 0, 0.
        document["accessors"] += [{"componentType": 5126, "type": "VEC3", "count": entries},
                                  {"bufferView": 0, "componentType": 5121, "type": "SCALAR", "count": 3}]
        primitive = {"attributes": {"POSITION": 0, "NORMAL": 1}, "indices": 2}
    document["meshes"] = [{"primitives": [primitive] * primitives}]
    document["nodes"] = [{"mesh": 0}]
    document["scenes"] = [{"nodes": [0]}]
    return glb(document, values)


def self_buffers(count, name):
    """A .gltf that names itself as `count` buffers, and draws a triangle of its own."""
    triangle = "data:application/octet-stream;base64," + base64.b64encode(TRIANGLE).decode()
    document = {"asset": {"version": "2.0"}, "bufferViews": [{"buffer": 0, "byteLength": len(TRIANGLE)}]}
    one_triangle(document, 0)
    del document["meshes"][0]["primitives"][0]["material"]
    size = 0
    while True:
        document["buffers"] = [{"uri": triangle, "byteLength": len(TRIANGLE)}] + [
            {"uri": name, "byteLength": size}] * count
        text = json.dumps(document, separators=(",", ":")).encode()
        if len(text) <= size:
            return text + b" " * (size - len(text))
        size = len(text) + 16


def outside_buffer(folder):
    """A .gltf in `folder`/model whose buffer is ../secret.bin; the secret lies beside the folder."""
    os.makedirs(os.path.join(folder, "model"), exist_ok=True)
    with open(os.path.join(folder, "secret.bin"), "wb") as out:
        out.write(TRIANGLE)
    document = {"asset": {"version": "2.0"}, "buffers": [{"uri": "../secret.bin", "byteLength": len(TRIANGLE)}],
                "bufferViews": [{"buffer": 0, "byteLength": len(TRIANGLE)}]}
    one_triangle(document, 0)
    del document["meshes"][0]["primitives"][0]["material"]
    return os.path.join("model", "outside.gltf"), json.dumps(document).encode()


def write_all(folder):
    os.makedirs(folder, exist_ok=True)
    models = [("many-images-100.glb", many_images(100)), ("many-images-400.glb", many_images(400)),
              ("shared-sparse.glb", shared_sparse(40000, 1000000)),
              ("shared-sparse-indexed.glb", shared_sparse(40000, 1000000, indexed=True)),
              ("self-buffers.gltf", self_buffers(10000, "self-buffers.gltf")), outside_buffer(folder)]
    paths = []
    for name, data in models:
        path = os.path.join(folder, name)
        with open(path, "wb") as out:
            out.write(data)
        paths.append(path)
    return paths


def measure(tool, path):
    run = subprocess.run(["/usr/bin/time", "-v", tool, "--info", path], capture_output=True, text=True)
    fields = {}
    for line in run.stderr.splitlines():
        key, _, value = line.strip().rpartition(": ")
        fields[key] = value
    peak = int(fields.get("Maximum resident set size (kbytes)", "0")) / 1024
    said = [line for line in run.stderr.splitlines() if not line.startswith("\t")]
    print("%-22s %9d bytes  exit %d  peak %8.1f MiB  %s s  %s" % (
        os.path.basename(path), os.path.getsize(path), run.returncode, peak,
        fields.get("Elapsed (wall clock) time (h:mm:ss or m:ss)", "?"), " | ".join(said)[:200]))


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("folder")
    parser.add_argument("--measure", metavar="TOOL")
    arguments = parser.parse_args()
    paths = write_all(arguments.folder)
    if arguments.measure:
        for path in paths:
            measure(arguments.measure, path)
    return 0


if __name__ == "__main__":
    sys.exit(main())
