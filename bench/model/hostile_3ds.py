#!/usr/bin/env python3
"""Writes the hostile 3DS models whose load the one-budget-per-load work bounds,
so that their time and peak memory can be measured again:

  names/model.3ds   400 materials naming one small JPEG (t.jpg) by 400
                    different texts: t.jpg, ./t.jpg, .//t.jpg, T.JPG...
                    The JPEG (about 1.5 KB) says it is 2400 x 2400 and
                    decodes to 17 MB of pixels.
  chunks/model.3ds  one material with 20,000 map-name chunks naming one
                    512 x 512 TGA (t.tga), about 280 KB.

Both have one triangle mapped with that material, so every tool shows them.

  hostile_3ds.py DIR [--materials N] [--chunks N] [--side N]

then, for example:
  /usr/bin/time -v build/tools/view/kv248-view --info DIR/names/model.3ds
  /usr/bin/time -v build/tools/thumbnailer/kv248-thumbnailer -s 128 DIR/names/model.3ds out.png
  /usr/bin/time -v build/tools/convert/kv248-convert DIR/chunks/model.3ds -o out.glb
  /usr/bin/time -v build/bench/model/model_3ds_load DIR/chunks/model.3ds
"""
import argparse
import os
import struct


def chunk(chunk_id, *parts):
    body = b"".join(parts)
    return struct.pack("<HI", chunk_id, 6 + len(body)) + body


def name(text):
    return text.encode("latin-1") + b"\0"


def triangle_object(material):
    vertices = chunk(0x4110, struct.pack("<H", 3), struct.pack("<9f", 0, 0, 0, 1, 0, 0, 0, 1, 0))
    uv = chunk(0x4140, struct.pack("<H", 3), struct.pack("<6f", 0, 0, 1, 0, 0, 1))
    group = chunk(0x4130, name(material), struct.pack("<HH", 1, 0))
    faces = chunk(0x4120, struct.pack("<H", 1), struct.pack("<4H", 0, 1, 2, 0), group)
    return chunk(0x4000, name("tri"), chunk(0x4100, vertices, uv, faces))


def material(material_name, maps):
    colour = chunk(0xA020, chunk(0x0011, bytes([200, 200, 200])))
    texture = chunk(0xA200, *(chunk(0xA300, name(m)) for m in maps))
    return chunk(0xAFFF, chunk(0xA000, name(material_name)), colour, texture)


def model(materials, first_material):
    editor = chunk(0x3D3D, *materials, triangle_object(first_material))
    return chunk(0x4D4D, chunk(0x0002, struct.pack("<I", 3)), editor)


def flat_jpeg(side, size):
    """A baseline grey JPEG of side x side whose every block is flat (two
    bits each: DC difference 0, end of block), cut to about `size` bytes:
    what is missing decodes grey, so a small file asks for a large picture."""
    table = bytes([1] + [0] * 15) + bytes([0])  # one code of one bit, symbol 0
    parts = [b"\xff\xd8",
             b"\xff\xdb" + struct.pack(">H", 67) + b"\x00" + bytes([1] * 64),
             b"\xff\xc0" + struct.pack(">HBHHB", 11, 8, side, side, 1) + bytes([1, 0x11, 0]),
             b"\xff\xc4" + struct.pack(">H", 2 + 1 + len(table)) + b"\x00" + table,
             b"\xff\xc4" + struct.pack(">H", 2 + 1 + len(table)) + b"\x10" + table,
             b"\xff\xda" + struct.pack(">HB", 8, 1) + bytes([1, 0x00, 0, 63, 0])]
    head = b"".join(parts)
    return head + bytes(max(0, size - len(head) - 2)) + b"\xff\xd9"


def tga(side):
    header = bytes([0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0]) + struct.pack("<HHBB", side, side, 24, 0)
    row = bytes((x * 7) & 0xFF for x in range(3 * side))
    return header + row * side


def spellings(count):
    """`count` different names of t.jpg beside the model: ./ and / repeated
    before it, in four letter cases (each at most 79 characters, what a 3DS
    name keeps)."""
    names = []
    for dots in range(0, 40):
        for slashes in range(0, 40 if dots else 1):
            for base in ("t.jpg", "T.JPG", "t.JPG", "T.jpg"):
                names.append("./" * dots + "/" * slashes + base)
                if len(names) == count:
                    return names
    return names


def write(path, data):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("directory")
    parser.add_argument("--materials", type=int, default=400)
    parser.add_argument("--chunks", type=int, default=20000)
    parser.add_argument("--side", type=int, default=512, help="the TGA's side")
    args = parser.parse_args()

    names = os.path.join(args.directory, "names")
    write(os.path.join(names, "t.jpg"), flat_jpeg(2400, 1536))
    materials = [material("m%d" % i, [spelling]) for i, spelling in enumerate(spellings(args.materials))]
    write(os.path.join(names, "model.3ds"), model(materials, "m0"))

    chunks = os.path.join(args.directory, "chunks")
    write(os.path.join(chunks, "t.tga"), tga(args.side))
    write(os.path.join(chunks, "model.3ds"), model([material("m", ["t.tga"] * args.chunks)], "m"))
    for sub in (names, chunks):
        print("%s: %d bytes" % (os.path.join(sub, "model.3ds"), os.path.getsize(os.path.join(sub, "model.3ds"))))


if __name__ == "__main__":
    main()
