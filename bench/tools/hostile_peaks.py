#!/usr/bin/env python3
"""Peak memory (maximum resident set, /usr/bin/time -v) and wall time of the
tools and of one Model_3DS::Load on the hostile models, beside the bound a
model must keep: 256 MiB plus 64 times the bytes of the files it reads.

  hostile_peaks.py --gltf DIR --threeds DIR --view V --thumbnailer T --convert C --load L --out FILE.json

DIR are the folders bench/model/hostile_models.py and bench/model/hostile_3ds.py
wrote. Each command runs once, in a scratch folder, with a generous timeout.
"""
import argparse
import json
import os
import re
import subprocess
import tempfile

MIB = 1 << 20
TIMEOUT = 900


def models(gltf, threeds):
    """(label, path, the files it reads: the model and those it names)."""
    out = []
    for name, label in (("many-images-100.glb", "100 images on one bufferView (.glb)"),
                        ("many-images-400.glb", "400 images on one bufferView (.glb)"),
                        ("shared-sparse.glb", "40,000 primitives sharing a sparse accessor of 1 M entries (.glb)"),
                        ("shared-sparse-indexed.glb", "… the same, indexed, with normals (.glb)"),
                        ("self-buffers.gltf", "a .gltf naming itself as a buffer 10,000 times"),
                        (os.path.join("model", "outside.gltf"), "a .gltf whose buffer is outside its folder")):
        path = os.path.join(gltf, name)
        if os.path.exists(path):
            out.append((label, path, [path]))
    for sub, label, maps in (("names", "400 names of one JPEG (.3ds)", ["t.jpg"]),
                             ("chunks", "20,000 map-name chunks of one 512² TGA (.3ds)", ["t.tga"])):
        path = os.path.join(threeds, sub, "model.3ds")
        if os.path.exists(path):
            out.append((label, path, [path] + [os.path.join(threeds, sub, m) for m in maps]))
    return out


def measure(command, cwd, folders):
    try:
        run = subprocess.run(["/usr/bin/time", "-v"] + command, capture_output=True, text=True, cwd=cwd,
                             timeout=TIMEOUT)
    except subprocess.TimeoutExpired:
        return {"status": "timeout after %d s" % TIMEOUT}
    peak = re.search(r"Maximum resident set size \(kbytes\): (\d+)", run.stderr)
    wall = re.search(r"Elapsed \(wall clock\) time \(h:mm:ss or m:ss\): ([0-9:.]+)", run.stderr)
    seconds = None
    if wall:
        seconds = 0.0
        for part in wall.group(1).split(":"):
            seconds = seconds * 60 + float(part)
    # The tool's own last line before time's report: why it refused a file.
    said = [l for l in run.stderr.splitlines() if l.strip() and not l.startswith("\t")
            and not l.startswith("Command exited")]
    return {"status": "exit %d" % run.returncode, "peak_bytes": int(peak.group(1)) * 1024 if peak else None,
            "seconds": seconds, "said": shorter(said[-1], folders) if said and run.returncode != 0 else ""}


def shorter(line, folders):
    """The line with the scratch folders' paths left out: what stays is the tools' own words."""
    for folder in sorted(folders, key=len, reverse=True):
        line = line.replace(os.path.abspath(folder) + os.sep, "").replace(os.path.abspath(folder), ".")
    return line


def main():
    p = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    p.add_argument("--gltf", required=True)
    p.add_argument("--threeds", required=True)
    p.add_argument("--view")
    p.add_argument("--thumbnailer")
    p.add_argument("--convert")
    p.add_argument("--load")
    p.add_argument("--out", required=True)
    a = p.parse_args()
    rows = []
    with tempfile.TemporaryDirectory() as scratch:
        for label, path, files in models(a.gltf, a.threeds):
            read = sum(os.path.getsize(f) for f in files)
            tools = []
            if a.view:
                tools.append(("kv248-view --info", [a.view, "--no-config", "--info", path]))
            if a.thumbnailer:
                tools.append(("kv248-thumbnailer -s 128",
                              [a.thumbnailer, "--no-config", "-s", "128", path, os.path.join(scratch, "t.png")]))
            if a.convert:
                tools.append(("kv248-convert", [a.convert, "--no-config", path, os.path.join(scratch, "c.glb")]))
            if a.load and path.endswith(".3ds"):
                tools.append(("Model_3DS::Load", [a.load, path]))
            for tool, command in tools:
                row = {"model": label, "bytes": read, "bound": 256 * MIB + 64 * read, "tool": tool}
                row.update(measure(command, scratch, [a.gltf, a.threeds, scratch]))
                rows.append(row)
    with open(a.out, "w") as f:
        json.dump(rows, f, indent=1)


if __name__ == "__main__":
    main()
