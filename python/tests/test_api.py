"""kv248.read: the model's arrays are the library's own memory, seen read-only."""

import gc
import os

import numpy as np
import pytest

import kv248
from conftest import SQUARE, gl117, shared, three_ds, write

# (model, what it is): a plain 3DS, one with maps and texture coordinates, a
# mirrored one.
MODELS = [
    lambda: gl117("gl-16.3ds"),
    lambda: gl117("hall1.3ds"),
    lambda: shared("assimp/cube_with_diffuse_texture.3DS"),
]


@pytest.fixture(params=range(len(MODELS)), ids=["gl-16", "hall1", "textured-cube"])
def model(request):
    return kv248.read(MODELS[request.param]())


def test_arrays_have_their_shapes_and_types(model):
    assert model.meshes, "no mesh"
    for mesh in model.meshes:
        n = mesh.positions.shape[0]
        assert (mesh.positions.dtype, mesh.positions.shape) == (np.float32, (n, 3))
        assert (mesh.normals.dtype, mesh.normals.shape) == (np.float32, (n, 3))
        assert mesh.texcoords.dtype == np.float32 and mesh.texcoords.shape in ((n, 2), (0, 2))
        assert mesh.indices.dtype == np.uint32 and mesh.indices.ndim == 2 and mesh.indices.shape[1] == 3
        if n:
            assert mesh.indices.max() < n
            lengths = np.linalg.norm(mesh.normals, axis=1)
            assert np.all((np.abs(lengths - 1) < 1e-3) | (lengths == 0))
        # The primitives cover the indices, in order, each a whole number of triangles.
        covered = 0
        for material, first, count in mesh.primitives:
            assert -1 <= material < len(model.materials)
            assert first == covered and count % 3 == 0
            covered += count
        assert covered == mesh.indices.size
    assert model.triangle_count == sum(m.indices.shape[0] for m in model.meshes)


def test_arrays_are_read_only_views_whose_base_is_the_model(model):
    mesh = next(m for m in model.meshes if m.positions.size)
    for name in ("positions", "normals", "texcoords", "indices"):
        array = getattr(mesh, name)
        if not array.size:
            continue
        assert array.base is model, name
        assert not array.flags.writeable, name
        # No copy: two looks see one memory.
        assert np.shares_memory(array, getattr(mesh, name)), name
        with pytest.raises(ValueError):
            array[0, 0] = 1
        with pytest.raises(ValueError):
            array.setflags(write=True)


def test_an_array_keeps_its_model_alive(model):
    mesh = next(m for m in model.meshes if m.positions.size)
    positions, expected = mesh.positions, mesh.positions.copy()
    del mesh, model
    gc.collect()
    # Memory that the model freed would have been reused by now.
    junk = [kv248.read(gl117("gl-14.3ds")) for _ in range(5)]
    assert np.array_equal(positions, expected)
    del junk


def test_bounds_are_the_box_of_every_vertex(model):
    everything = np.concatenate([m.positions for m in model.meshes if m.positions.size])
    low, high = model.bounds
    assert np.allclose(low, everything.min(axis=0), atol=1e-6)
    assert np.allclose(high, everything.max(axis=0), atol=1e-6)


def test_a_small_file_reads_as_it_was_written(tmp_path):
    path = write(tmp_path / "square.3ds",
                 three_ds(**SQUARE, materials=[("red", "paint.png")], face_material="red",
                          uv=[(0, 0), (1, 0), (1, 1), (0, 1)]))
    model = kv248.read(path)
    assert model.format == "3ds" and model.path == path
    assert model.triangle_count == 2
    (mesh,) = model.meshes
    assert mesh.name == "thing"
    # Drawn axes: the file's x, z, -y; the square lies flat, facing +Y.
    assert np.allclose(np.sort(mesh.positions[:, 1]), 0)
    assert np.allclose(mesh.normals, [0, 1, 0])
    assert mesh.texcoords.shape == (4, 2)
    assert mesh.primitives == [(0, 0, 6)]
    (material,) = model.materials
    assert material.name == "red" and material.map == "paint.png" and material.opacity == 1.0
    assert np.allclose(material.diffuse, (200 / 255, 40 / 255, 40 / 255))
    # The map is not beside it: the tools' line.
    assert model.warnings == [f'material "red": map paint.png not found in {tmp_path}/']
    assert model.bounds == ((-1.0, 0.0, -1.0), (1.0, 0.0, 1.0))


def test_maps_are_found_in_the_folders_given(tmp_path):
    maps = tmp_path / "maps"
    maps.mkdir()
    # A 1 x 1 BMP, 24 bits.
    bmp = (b"BM" + (58).to_bytes(4, "little") + bytes(4) + (54).to_bytes(4, "little") + (40).to_bytes(4, "little")
           + (1).to_bytes(4, "little") + (1).to_bytes(4, "little") + b"\x01\x00\x18\x00" + bytes(24) + b"\x10\x20\x30\x00")
    write(maps / "PAINT.BMP", bmp)
    path = write(tmp_path / "square.3ds", three_ds(**SQUARE, materials=[("red", "paint.bmp")], face_material="red",
                                                   uv=[(0, 0), (1, 0), (1, 1), (0, 1)]))
    assert kv248.read(path).warnings
    assert kv248.read(path, map_folders=[maps]).warnings == []
    assert kv248.read(path, map_folders=[str(maps)]).warnings == []
    with pytest.raises(TypeError):
        kv248.read(path, map_folders=str(maps))


def test_a_converted_model_reads_back_the_same(tmp_path):
    if not kv248.reads_gltf():
        pytest.skip("this build reads no glTF")
    source = kv248.read(gl117("gl-16.3ds"))
    for out in ("gl-16.glb", "gl-16.gltf"):
        kv248.convert(source.path, tmp_path / out)
        back = kv248.read(tmp_path / out)
        assert back.format == "gltf"
        assert back.triangle_count == source.triangle_count
        assert np.allclose(back.bounds, source.bounds, atol=1e-5)
        assert [m.name for m in back.materials][:len(source.materials)] == [m.name for m in source.materials]


def test_help_reads_as_the_documentation():
    for function, words in ((kv248.read, "one door"), (kv248.render, "kv248-snapshot"),
                            (kv248.convert, "kv248-convert")):
        assert words in function.__doc__
    assert "read-only" in kv248.Model.__doc__
    assert kv248.Error.__module__ == "kv248"
    stubs = os.path.join(os.path.dirname(kv248.__file__), "__init__.pyi")
    assert os.path.exists(stubs) and os.path.exists(os.path.join(os.path.dirname(kv248.__file__), "py.typed"))
