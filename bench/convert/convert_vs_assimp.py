#!/usr/bin/env python3
"""kv248-convert against `assimp export IN OUT.glb` on the same 3DS files.

For every file, both tools write a .glb; the Khronos glTF-Validator (npm
gltf-validator, as the tests install it) counts the errors and warnings of
each output, resolving what a file names beside it the way a viewer would.
Then hyperfine times both whole processes side by side on each file, in two
passes with the order swapped (kv248 first, then assimp first), so that
neither always runs on a warmer cache; the figure per file is the mean of
both passes.

Files: the real models at hand, the shared collection beside the repository
(without its text file posing as a model) and gl-117's installed models, or
the files given.

Usage: convert_vs_assimp.py --convert PATH [--validator DIR] [--runs N] [--no-timing] [FILE...]
  --validator DIR: where node_modules/gltf-validator is, or is installed
                   with `npm ci` from tests/convert's lock file.
"""

import argparse
import collections
import glob
import json
import os
import shutil
import statistics
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
REPO = os.path.normpath(os.path.join(HERE, "..", ".."))
TESTS = os.path.join(REPO, "tests", "convert")


def default_files():
    shared = os.path.join(REPO, "..", "shared", "models")
    files = [f for f in glob.glob(os.path.join(shared, "**", "*"), recursive=True)
             if f.lower().endswith(".3ds") and not f.endswith("wrong.3ds")]
    files += glob.glob("/usr/share/games/gl-117/models/*.3ds")
    return sorted(os.path.normpath(f) for f in files)


def ensure_validator(directory):
    if os.path.isdir(os.path.join(directory, "node_modules", "gltf-validator")):
        return
    os.makedirs(directory, exist_ok=True)
    for name in ("package.json", "package-lock.json"):
        shutil.copy(os.path.join(TESTS, name), directory)
    subprocess.run(["npm", "ci", "--prefix", directory, "--no-audit", "--no-fund", "--ignore-scripts",
                    "--loglevel=error"], check=True)


def validate(files, validator):
    """{file: report line} from one node process."""
    env = dict(os.environ, KV248_GLTF_VALIDATOR=os.path.join(validator, "node_modules", "gltf-validator"))
    result = subprocess.run(["node", os.path.join(TESTS, "validate.js")] + files, env=env,
                            capture_output=True, text=True)
    reports = {}
    for line in result.stdout.splitlines():
        report = json.loads(line)
        reports[report["file"]] = report
    return reports


def convert_all(files, out_dir, command):
    """{input: output .glb} for the files the tool converted (exit 0 and a file)."""
    outputs = {}
    os.makedirs(out_dir, exist_ok=True)
    for i, model in enumerate(files):
        out = os.path.join(out_dir, "%02d-%s.glb" % (i, os.path.splitext(os.path.basename(model))[0]))
        done = subprocess.run(command(model, out), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        if done.returncode == 0 and os.path.exists(out):
            outputs[model] = out
    return outputs


def summarise(name, files, outputs, reports):
    errors = warnings = with_errors = 0
    codes = collections.Counter()
    for model in files:
        if model not in outputs:
            continue
        report = reports.get(outputs[model], {"errors": -1, "warnings": 0, "codes": {}})
        errors += max(report["errors"], 0)
        warnings += report.get("warnings", 0)
        with_errors += report["errors"] != 0
        codes.update(report.get("codes", {}))
    print("%s: %d of %d files converted; validator: %d errors, %d warnings in all, %d files with errors"
          % (name, len(outputs), len(files), errors, warnings, with_errors))
    if codes:
        print("  codes: " + ", ".join("%s %d" % item for item in codes.most_common()))


def time_pair(first, second, runs, scratch):
    """{label: mean seconds} of one hyperfine run over both commands."""
    export = os.path.join(scratch, "hyperfine.json")
    subprocess.run(["hyperfine", "-N", "--warmup", "2", "--runs", str(runs), "--export-json", export,
                    "--command-name", first[0], first[1], "--command-name", second[0], second[1]],
                   check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    with open(export) as f:
        results = json.load(f)["results"]
    return {r["command"]: r["mean"] for r in results}


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--convert", required=True)
    parser.add_argument("--validator", default=os.path.join(tempfile.gettempdir(), "kv248-gltf-validator"))
    parser.add_argument("--runs", type=int, default=10)
    parser.add_argument("--no-timing", action="store_true")
    parser.add_argument("files", nargs="*")
    args = parser.parse_args()
    files = args.files or default_files()
    for tool in ("assimp", "node", "hyperfine"):
        if not shutil.which(tool):
            sys.exit("%s is needed" % tool)
    ensure_validator(args.validator)

    with tempfile.TemporaryDirectory(prefix="kv248-convert-bench-") as scratch:
        ours = convert_all(files, os.path.join(scratch, "kv248"), lambda i, o: [args.convert, i, o])
        theirs = convert_all(files, os.path.join(scratch, "assimp"), lambda i, o: ["assimp", "export", i, o])
        reports = validate(list(ours.values()) + list(theirs.values()), args.validator)
        print("%d files" % len(files))
        summarise("kv248-convert", files, ours, reports)
        summarise("assimp export", files, theirs, reports)
        if args.no_timing:
            return

        print("\nwhole-process time, mean of %d runs in each of two passes (order swapped), ms:" % args.runs)
        print("%-44s %10s %10s %7s" % ("file", "kv248", "assimp", "ratio"))
        total = {"kv248": 0.0, "assimp": 0.0}
        ratios = []
        for model in files:
            a = ("kv248", "%s %s %s" % (args.convert, model, os.path.join(scratch, "t-kv248.glb")))
            b = ("assimp", "assimp export %s %s" % (model, os.path.join(scratch, "t-assimp.glb")))
            first = time_pair(a, b, args.runs, scratch)
            second = time_pair(b, a, args.runs, scratch)
            mean = {k: (first[k] + second[k]) / 2 for k in first}
            for k in mean:
                total[k] += mean[k]
            ratios.append(mean["assimp"] / mean["kv248"])
            print("%-44s %10.1f %10.1f %6.2fx" % (os.path.basename(model)[:44], 1000 * mean["kv248"],
                                                  1000 * mean["assimp"], ratios[-1]))
        print("all %d files: kv248-convert %.2f s, assimp export %.2f s (%.2fx); per file, assimp/kv248: "
              "median %.2fx, range %.2fx to %.2fx"
              % (len(files), total["kv248"], total["assimp"], total["assimp"] / total["kv248"],
                 statistics.median(ratios), min(ratios), max(ratios)))


if __name__ == "__main__":
    main()
