"""The Dask recipe (python/examples/dask_render.py) on a LocalCluster of four
worker processes: kv248-snapshot's pictures, and nothing lost to a killed worker."""

import os
import signal
import sys
import threading
import time

import numpy as np
import pytest

from conftest import ROOT, gl117_models, read_png, run_tool, shared, tool

distributed = pytest.importorskip("distributed")
EXAMPLES = os.path.join(ROOT, "python", "examples")
sys.path.insert(0, EXAMPLES)
import dask_render  # noqa: E402

ENTRIES = 2000
WAIT = 240  # seconds: a generous bound on anything the cluster is waited for


@pytest.fixture(scope="module")
def folder(tmp_path_factory):
    """Two thousand entries: the real models, linked again and again under new names."""
    models = gl117_models()
    try:
        models.append(shared("assimp/cube_with_diffuse_texture.3DS"))
    except pytest.skip.Exception:
        pass
    if not models:
        pytest.skip("gl-117's models are not installed (gl-117-data)")
    folder = tmp_path_factory.mktemp("models")
    for i in range(ENTRIES):
        model = models[i % len(models)]
        os.symlink(model, folder / ("%04d-%s" % (i, os.path.basename(model))))
    return str(folder)


@pytest.fixture(scope="module")
def snapshots(folder, tmp_path_factory):
    """kv248-snapshot -o DIR over the same folder: the pictures to equal."""
    out = str(tmp_path_factory.mktemp("snapshots"))
    code, err = run_tool([tool("kv248-snapshot"), "-o", out + "/", folder])
    assert code in (0, 2), err
    return out


@pytest.fixture(scope="module")
def cluster():
    # Spawned workers find the recipe, as a cluster's would by installing it.
    os.environ["PYTHONPATH"] = os.pathsep.join(p for p in (EXAMPLES, os.environ.get("PYTHONPATH")) if p)
    with distributed.LocalCluster(n_workers=4, processes=True, threads_per_worker=1, dashboard_address=None) as cluster:
        yield cluster


def same_pictures(out_dir, snapshots, results):
    for model, out, reason in results:
        expected = os.path.join(snapshots, os.path.basename(out))
        if reason:
            assert not os.path.exists(out), out
            assert not os.path.exists(expected), (model, reason)
            continue
        # One PNG writer on both sides: the same pixels are the same bytes.
        with open(out, "rb") as mine, open(expected, "rb") as theirs:
            assert mine.read() == theirs.read(), out
    written = sorted(n for n in os.listdir(out_dir))
    assert written == sorted(os.path.basename(out) for _, out, reason in results if not reason)


def test_the_pictures_are_kv248_snapshots(cluster, folder, snapshots, tmp_path):
    out_dir = str(tmp_path / "pictures")
    with distributed.Client(cluster) as client:
        results = dask_render.render_folder(client, folder, out_dir)
    assert len(results) == ENTRIES
    assert sum(1 for _, _, reason in results if not reason) > ENTRIES // 2
    # The files decode as the snapshot's pictures do.
    first = next(out for _, out, reason in results if not reason)
    assert np.array_equal(read_png(first), read_png(os.path.join(snapshots, os.path.basename(first))))
    same_pictures(out_dir, snapshots, results)


def test_a_worker_killed_mid_run_loses_nothing(cluster, folder, snapshots, tmp_path):
    out_dir = str(tmp_path / "pictures")
    os.makedirs(out_dir)
    with distributed.Client(cluster) as client:
        client.wait_for_workers(4, timeout=WAIT)
        done = {}
        run = threading.Thread(target=lambda: done.setdefault("results", dask_render.render_folder(client, folder,
                                                                                                    out_dir)))
        run.start()
        # Once the run is under way, one worker process dies at once.
        deadline = time.monotonic() + WAIT
        while len(os.listdir(out_dir)) < 20 and time.monotonic() < deadline and run.is_alive():
            time.sleep(0.01)
        pids = client.run(os.getpid)
        victim = sorted(pids.values())[0]
        os.kill(victim, signal.SIGKILL)
        killed_mid_run = run.is_alive() and len(os.listdir(out_dir)) < ENTRIES
        run.join(WAIT)
        assert not run.is_alive(), "the run did not end"
        assert killed_mid_run, "the run was over before the worker was killed"
        client.wait_for_workers(4, timeout=WAIT)
        # The nanny put a new process in its place.
        assert victim not in client.run(os.getpid).values()
    results = done["results"]
    assert len(results) == ENTRIES
    # Each picture once, whole, and no temporary left behind.
    same_pictures(out_dir, snapshots, results)
