"""kv248.render draws what the tools draw, pixel for pixel, in one thread or many."""

import concurrent.futures
import os

import numpy as np
import pytest

import kv248
from conftest import gl117, read_png, run_tool, shared, tool

# (model, size, azimuth, elevation, up, samples): the tools' defaults, turned,
# from below, another up, unsmoothed, not square.
VIEWS = [
    (lambda: gl117("gl-16.3ds"), (256, 256), 29.0, 20.0, None, 4),
    (lambda: gl117("hall1.3ds"), (200, 120), 135.0, 45.0, None, 4),
    (lambda: gl117("tank1.3ds"), (96, 160), -60.0, -30.0, "+Y", 4),
    (lambda: shared("assimp/cube_with_diffuse_texture.3DS"), (128, 128), 10.0, 20.0, None, 0),
    (lambda: shared("assimp/cubes_with_alpha.3DS"), (128, 128), 29.0, 20.0, None, 4),
]
IDS = ["defaults", "turned", "from-below-up-y", "textured-unsmoothed", "alpha"]


def snapshot(tmp_path, model, size, azimuth, elevation, up, samples, background):
    out = str(tmp_path / "snapshot.png")
    command = [tool("kv248-snapshot"), "--model", model, "-o", out, "--size", "%dx%d" % size,
               "--angle", repr(azimuth), "--camera-elevation-angle", repr(elevation), "--samples", str(samples),
               "--bg-color", ",".join(repr(c) for c in background)]
    if up:
        command += ["--up", up]
    code, err = run_tool(command)
    assert code == 0, err
    return read_png(out)


def thumbnail(tmp_path, model, side, azimuth, elevation, up, samples):
    out = str(tmp_path / "thumbnail.png")
    command = [tool("kv248-thumbnailer"), "-s", str(side), "--camera-azimuth-angle", repr(azimuth),
               "--camera-elevation-angle", repr(elevation), "--samples", str(samples), model, out]
    if up:
        command[1:1] = ["--up", up]
    code, err = run_tool(command)
    assert code == 0, err
    return read_png(out)


@pytest.mark.parametrize("view", VIEWS, ids=IDS)
def test_with_a_background_it_is_the_snapshot(tmp_path, view):
    model, size, azimuth, elevation, up, samples = view
    model = model()
    background = (0.25, 0.5, 0.75)
    expected = snapshot(tmp_path, model, size, azimuth, elevation, up, samples, background)
    for subject in (model, kv248.read(model)):
        picture = kv248.render(subject, size[0], size[1], azimuth=azimuth, elevation=elevation, up=up,
                               background=background, samples=samples)
        assert picture.shape == (size[1], size[0], 4) and picture.dtype == np.uint8
        assert np.all(picture[..., 3] == 255)
        assert np.array_equal(picture[..., :3], expected), np.count_nonzero(picture[..., :3] != expected)


@pytest.mark.parametrize("view", VIEWS, ids=IDS)
def test_without_a_background_it_is_the_thumbnail(tmp_path, view):
    model, size, azimuth, elevation, up, samples = view
    model = model()
    side = size[0]
    expected = thumbnail(tmp_path, model, side, azimuth, elevation, up, samples)
    picture = kv248.render(model, side, side, azimuth=azimuth, elevation=elevation, up=up, samples=samples)
    assert expected.shape == (side, side, 4)
    assert np.array_equal(picture, expected), np.count_nonzero(picture != expected)
    # Transparent around the model, opaque on it.
    assert picture[0, 0, 3] == 0 and picture[..., 3].max() == 255


def test_the_defaults_are_the_snapshots(tmp_path):
    model = gl117("gl-16.3ds")
    out = str(tmp_path / "default.png")
    code, err = run_tool([tool("kv248-snapshot"), "--model", model, "-o", out, "--bg-color", "0,0,0"])
    assert code == 0, err
    assert np.array_equal(kv248.render(model, background=(0, 0, 0))[..., :3], read_png(out))


def test_threads_rendering_at_once_draw_what_one_draws():
    models = [gl117(n) for n in ("gl-16.3ds", "hall1.3ds", "tank1.3ds", "gl-14.3ds")]
    read = [kv248.read(m) for m in models]
    sizes = [(64, 64), (96, 80)]
    kinds = [(m, size, background) for m in range(len(models)) for size in sizes
             for background in (None, (0.1, 0.2, 0.3))]
    alone = {kind: kv248.render(read[kind[0]], *kind[1], background=kind[2]) for kind in kinds}
    jobs = kinds * 6

    def draw(kind):
        # Half from the model read already, half read by the call itself.
        subject = read[kind[0]] if hash(kind) % 2 else models[kind[0]]
        return kind, kv248.render(subject, *kind[1], background=kind[2])

    with concurrent.futures.ThreadPoolExecutor(max_workers=8) as pool:
        for kind, picture in pool.map(draw, jobs):
            assert np.array_equal(picture, alone[kind]), kind


def test_reading_and_drawing_let_other_threads_run(tmp_path):
    """A read of a pipe waits for its writer: were the GIL held, the writer
    (this thread) could never run. In a child, so that a hang is a failure."""
    from conftest import run_python
    model = gl117("gl-16.3ds")
    code = f"""
import os, threading, kv248
fifo = {str(tmp_path / "pipe.3ds")!r}
os.mkfifo(fifo)
done = {{}}
reader = threading.Thread(target=lambda: done.setdefault("triangles", kv248.read(fifo).triangle_count))
reader.start()
with open(fifo, "wb") as pipe:
    pipe.write(open({model!r}, "rb").read())
reader.join()
print(done["triangles"] == kv248.read({model!r}).triangle_count)
"""
    status, out, err = run_python(code, timeout=120)
    assert status == 0 and out.strip() == "True", err
