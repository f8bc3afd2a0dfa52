"""Render a folder of models to PNG files on a Dask cluster.

Each task, a few models, is run by a worker process with GL contexts of its own,
and writes MODEL.png into the output folder through a temporary file renamed
into place (kv248.save_png): a worker killed mid-task leaves no half-written
picture, and the scheduler runs its tasks again elsewhere, so every picture
exists once, whole. The pictures are kv248-snapshot's (`kv248-snapshot -o OUT
FOLDER` with the same size, angles and background).

On this machine:

    python3 dask_render.py MODELS/ PICTURES/ --workers 4

From Python, on any cluster:

    from distributed import Client, LocalCluster
    with LocalCluster(n_workers=4, processes=True, threads_per_worker=1) as cluster, Client(cluster) as client:
        written = render_folder(client, "models/", "pictures/")

A worker process per core and one thread per worker: Mesa's llvmpipe
rasterises the contexts of one process one at a time, so processes, not
threads, are what draw side by side.
"""

import argparse
import glob
import os
import sys
import time

import kv248

MODEL_SUFFIXES = (".3ds", ".glb", ".gltf")


def list_models(folder):
    """The model files of a folder (.3ds, .glb and .gltf in any letter case), in name order."""
    names = sorted(os.listdir(folder))
    return [os.path.join(folder, name) for name in names
            if name.lower().endswith(MODEL_SUFFIXES) and os.path.isfile(os.path.join(folder, name))]


def output_names(models, out_dir):
    """MODEL.png for each model, as kv248-snapshot names them in a folder:
    MODEL-2.png, MODEL-3.png... for stems met before (letter case folded)."""
    taken, names = set(), []
    for model in models:
        stem = os.path.splitext(os.path.basename(model))[0]
        name, n = stem, 1
        while (name + ".png").lower() in taken:
            n += 1
            name = f"{stem}-{n}"
        taken.add((name + ".png").lower())
        names.append(os.path.join(out_dir, name + ".png"))
    return names


def render_one(model, out, width=256, height=256, azimuth=kv248.SNAPSHOT_AZIMUTH, elevation=20.0,
               background=kv248.SNAPSHOT_BACKGROUND, samples=4):
    """One task: the picture of `model` written whole at `out`. Returns
    (out, None), or (out, the reason) for a model that gives no picture:
    a bad model is an outcome, not a failure to retry."""
    # Workers that fill the cores leave llvmpipe's own threads nothing to
    # do but hand each small scene back and forth; a count set stays.
    os.environ.setdefault("LP_NUM_THREADS", "0")
    try:
        picture = kv248.render(model, width, height, azimuth=azimuth, elevation=elevation, background=background,
                               samples=samples)
    except kv248.Error as error:
        return out, str(error)
    # Opaque pictures are RGB files, as kv248-snapshot writes them.
    kv248.save_png(picture if background is None else picture[..., :3], out)
    return out, None


def render_some(pairs, **view):
    """One task of several models, [(model, out)]: render_one's outcomes in
    their order. Fewer, larger tasks spend less of the run on scheduling."""
    return [render_one(model, out, **view) for model, out in pairs]


def remove_temporaries(out_dir):
    """What workers killed mid-write left: the PNG writer's temporaries
    (.kv248-*), removed once no task of the run writes any more."""
    for path in glob.glob(os.path.join(glob.escape(out_dir), ".kv248-*")):
        if os.path.isfile(path) and not os.path.islink(path):
            os.remove(path)


def render_folder(client, folder, out_dir, models_a_task=8, retries=3, **view):
    """Renders every model of `folder` into `out_dir` on the cluster of
    `client` (client.map, `models_a_task` models a task), and returns
    [(model, out, reason or None)] in the models' order. `view` is
    render_one's: width, height, azimuth, elevation, background, samples.

    A task whose worker dies is run again by the scheduler (up to its
    allowed failures), rewriting whole any picture it had written; one
    that raises is retried `retries` times.
    """
    os.makedirs(out_dir, exist_ok=True)
    models = list_models(folder)
    pairs = list(zip(models, output_names(models, out_dir)))
    tasks = [pairs[i:i + models_a_task] for i in range(0, len(pairs), models_a_task)]
    # pure=False: each task is its own work, whatever its arguments.
    futures = client.map(render_some, tasks, retries=retries, pure=False, **view)
    try:
        results = [outcome for outcomes in client.gather(futures) for outcome in outcomes]
    finally:
        remove_temporaries(out_dir)
    return [(model, out, reason) for model, (out, reason) in zip(models, results)]


def main(argv=None):
    parser = argparse.ArgumentParser(description="Render a folder of models to PNG files on a local Dask cluster.")
    parser.add_argument("folder")
    parser.add_argument("out_dir")
    parser.add_argument("--workers", type=int, default=os.cpu_count() or 1)
    parser.add_argument("--scheduler", help="the address of a running scheduler, instead of a local cluster")
    arguments = parser.parse_args(argv)
    from distributed import Client, LocalCluster

    start = time.monotonic()
    if arguments.scheduler:
        cluster = None
        client = Client(arguments.scheduler)
    else:
        cluster = LocalCluster(n_workers=arguments.workers, processes=True, threads_per_worker=1)
        client = Client(cluster)
    try:
        results = render_folder(client, arguments.folder, arguments.out_dir)
    finally:
        client.close()
        if cluster is not None:
            cluster.close()
    failed = [(model, reason) for model, _, reason in results if reason]
    for model, reason in failed:
        print(f"dask_render: {reason}", file=sys.stderr)
    print(f"{len(results) - len(failed)} pictures in {time.monotonic() - start:.1f} s, {len(failed)} failed")
    return 0 if len(failed) < len(results) else 1


if __name__ == "__main__":
    sys.exit(main())
