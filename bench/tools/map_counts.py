#!/usr/bin/env python3
"""How many of a folder's mapped materials show their map: `kv248-view --info`
on each model in turn, its material lines read.

    bench/tools/map_counts.py --view KV248_VIEW [--texture-path DIR] [--out FILE] FOLDER

A material line "material NAME: diffuse R G B, map FILE" names a map; it is
shown unless the line ends "(missing)", and drawn with a picture of another
suffix when it says "(drawn with OTHER)". Writes one JSON object: the models,
the mapped materials, those showing their map, those through a stand-in, the
models with at least one stand-in, and the models --info refused.
"""

import argparse
import json
import os
import re
import subprocess
import sys

MAP = re.compile(r'^  material ".*": diffuse [0-9]+ [0-9]+ [0-9]+, map (.+)$')


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--view", required=True)
    parser.add_argument("--texture-path")
    parser.add_argument("--out")
    parser.add_argument("folder")
    a = parser.parse_args()
    models = sorted(os.path.join(a.folder, n) for n in os.listdir(a.folder) if n.lower().endswith(".3ds"))
    counts = {"models": len(models), "mapped": 0, "shown": 0, "stand_ins": 0, "models_with_stand_in": 0,
              "refused": []}
    for model in models:
        command = [a.view, "--info"] + (["--texture-path", a.texture_path] if a.texture_path else []) + [model]
        run = subprocess.run(command, capture_output=True, text=True)
        if run.returncode != 0:
            counts["refused"].append(os.path.basename(model))
            continue
        stand_ins = 0
        for line in run.stdout.splitlines():
            m = MAP.match(line)
            if not m:
                continue
            counts["mapped"] += 1
            if not m.group(1).endswith("(missing)"):
                counts["shown"] += 1
            if re.search(r"\(drawn with [^()]+\)$", m.group(1)):
                stand_ins += 1
        counts["stand_ins"] += stand_ins
        counts["models_with_stand_in"] += stand_ins > 0
    text = json.dumps(counts, indent=1)
    if a.out:
        with open(a.out, "w") as f:
            f.write(text + "\n")
    else:
        print(text)
    return 0 if not counts["refused"] else 1


if __name__ == "__main__":
    sys.exit(main())
