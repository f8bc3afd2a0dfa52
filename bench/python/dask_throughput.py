#!/usr/bin/env python3
"""Pictures a second of the Dask recipe (python/examples/dask_render.py) on a
LocalCluster of 1 and of 4 worker processes, one thread each, over a folder
of N entries (gl-117's models linked again and again), 256 x 256.

    build-python/venv/bin/python bench/python/dask_throughput.py [N]
"""

import os
import shutil
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
EXAMPLES = os.path.join(HERE, "..", "..", "python", "examples")
sys.path.insert(0, EXAMPLES)
os.environ["PYTHONPATH"] = os.pathsep.join(p for p in (EXAMPLES, os.environ.get("PYTHONPATH")) if p)

import dask_render  # noqa: E402
from distributed import Client, LocalCluster  # noqa: E402

FOLDER = "/usr/share/games/gl-117/models"


def main():
    entries = int(sys.argv[1]) if len(sys.argv) > 1 else 600
    scratch = tempfile.mkdtemp()
    try:
        models = sorted(n for n in os.listdir(FOLDER) if n.lower().endswith(".3ds"))
        folder = os.path.join(scratch, "models")
        os.makedirs(folder)
        for i in range(entries):
            os.symlink(os.path.join(FOLDER, models[i % len(models)]), os.path.join(folder, "%04d-%s" % (i, models[i % len(models)])))
        for workers, models_a_task in ((1, 1), (1, 8), (4, 1), (4, 8)):
            with LocalCluster(n_workers=workers, processes=True, threads_per_worker=1, dashboard_address=None) as cluster, \
                    Client(cluster) as client:
                # A first run warms the workers (imports, GL drivers).
                dask_render.render_folder(client, folder, os.path.join(scratch, "warm"), models_a_task)
                shutil.rmtree(os.path.join(scratch, "warm"))
                start = time.perf_counter()
                out = os.path.join(scratch, "out")
                results = dask_render.render_folder(client, folder, out, models_a_task)
                shutil.rmtree(out)
                seconds = time.perf_counter() - start
            made = sum(1 for _, _, reason in results if not reason)
            print("%d worker%s, %d model%s a task: %d pictures in %.2f s, %.1f pictures/s"
                  % (workers, "" if workers == 1 else "s", models_a_task, "" if models_a_task == 1 else "s", made,
                     seconds, made / seconds))
    finally:
        shutil.rmtree(scratch)


if __name__ == "__main__":
    main()
