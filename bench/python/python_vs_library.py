#!/usr/bin/env python3
"""kv248.read and kv248.render against the library's own calls for the same
work (python_peer_bench): the door's read of every gl-117 model, and one
256 x 256 picture of a model read already.

    build-python/venv/bin/python bench/python/python_vs_library.py build/bench/python/python_peer_bench

Prints each figure, and Python's time over C++'s. On a busy machine,
LP_NUM_THREADS=0 (llvmpipe drawing in the calling thread) gives steadier
figures for both.
"""

import json
import os
import statistics
import subprocess
import sys
import time

import kv248

FOLDER = os.environ.get("KV248_BENCH_MODELS", "/usr/share/games/gl-117/models")


def median_of(runs, work):
    """The median of `runs` timings, as Google Benchmark's median aggregate."""
    times = []
    for _ in range(runs):
        start = time.perf_counter()
        work()
        times.append(time.perf_counter() - start)
    return statistics.median(times)


def main():
    bench = sys.argv[1]
    paths = sorted(os.path.join(FOLDER, n) for n in os.listdir(FOLDER) if n.lower().endswith(".3ds"))
    measured = json.loads(subprocess.run([bench, "--benchmark_format=json", "--benchmark_repetitions=5",
                                          "--benchmark_report_aggregates_only=true"],
                                         check=True, capture_output=True, text=True).stdout)
    cxx = {b["run_name"]: b["real_time"] / 1000.0 for b in measured["benchmarks"] if b["aggregate_name"] == "median"}

    def read_all():
        for path in paths:
            try:
                kv248.read(path)
            except kv248.Error:
                pass

    read_all()
    python_read = median_of(20, read_all)
    model = kv248.read(os.path.join(FOLDER, "gl-16.3ds"))
    kv248.render(model)
    python_render = median_of(10, lambda: [kv248.render(model) for _ in range(50)]) / 50
    rows = [("read of %d models" % len(paths), python_read, cxx["readEveryModel"]),
            ("picture of a model read", python_render, cxx["pictureOfAModelRead"])]
    for name, py, cc in rows:
        print("%-28s Python %8.3f ms   C++ %8.3f ms   %.2fx" % (name, py * 1e3, cc * 1e3, py / cc))


if __name__ == "__main__":
    main()
