"""kv248: 3DS and glTF models in Python.

Read a model into numpy arrays, draw it headless as kv248-snapshot and
kv248-thumbnailer draw it, or write it as glTF as kv248-convert does::

    import kv248
    model = kv248.read("jeep1.3ds")
    model.meshes[0].positions          # float32, n x 3, read-only, no copy
    picture = kv248.render(model)      # uint8, 256 x 256 x 4, transparent background
    kv248.convert("jeep1.3ds", "jeep1.glb")

Failures raise kv248.Error with the tools' one-line reason. Reading and
drawing release the GIL; each thread draws in a GL context of its own.
"""

import os
from typing import Iterable, Optional, Sequence, Tuple, Union

from . import _kv248
from ._kv248 import Error, Material, Mesh, Model

__all__ = ["Error", "Material", "Mesh", "Model", "read", "render", "convert", "save_png", "reads_gltf", "__version__"]
__version__ = "0.1.0"

for _type in (Error, Material, Mesh, Model):
    _type.__module__ = __name__

Error.__doc__ = """A model could not be read, drawn or written.

The message is the tools' one-line reason: "cannot open PATH: why",
"cannot read PATH: why", "cannot read PATH: too large: ...", "PATH: no
triangles to show (...)", "PATH: nothing to show (...)", "cannot write OUT: why".
"""

Model.__doc__ = """A model read by kv248.read: its meshes and materials as they are drawn.

Attributes:
    meshes: the objects of the file, in file order (kv248.Mesh).
    materials: the materials, in file order (kv248.Material); a primitive's
        material index points into this list (-1 for none).
    bounds: the box of every vertex, ((xmin, ymin, zmin), (xmax, ymax, zmax)),
        in the model's axes; None for a model without vertices.
    triangle_count: the triangles drawn.
    warnings: the load's lines for the user, as the tools say them after
        "program: PATH: " (maps missing, unreadable, or past the allowance).
    format: "3ds" or "gltf", as the bytes were read.
    path: the file as it was named to kv248.read.

The meshes' arrays are read-only numpy views on the model's own memory,
whose base is the model: they keep it alive, and a read copies no array.
"""

Mesh.__doc__ = """One object of a model, its vertices split where faces do not share
a normal or texture coordinate.

Attributes:
    name: the object's name in the file.
    positions: float32, n x 3 (a 3DS model's in its drawn axes: file x, z, -y).
    normals: float32, n x 3, unit length (zero where only faces without area meet).
    texcoords: float32, n x 2 (v = 0 at the image's bottom row), or 0 x 2.
    indices: uint32, t x 3, counter-clockwise seen from the side the normals face.
    primitives: (material index, first index, index count) per face group,
        opaque ones first; the material index is -1 for none.
    mirrored: the file's mesh matrix was mirrored and its winding turned round.
"""

Material.__doc__ = """One material of a model, as it is drawn.

Attributes:
    name: the material's name in the file.
    diffuse: (r, g, b), each 0 to 1.
    opacity: 1 - the transparency.
    two_sided: both sides of its faces are lit.
    map: the map's file name as the model names it, or None.
"""

PathLike = Union[str, "os.PathLike[str]"]

#: kv248-snapshot's view: the 30th frame of its turning (29 degrees), 20
#: degrees from above, a 60 degree field of view, 4 samples a pixel.
SNAPSHOT_AZIMUTH = 29.0
#: The tools' mid grey background, on which black and white models both show.
SNAPSHOT_BACKGROUND = (0.42, 0.44, 0.47)
#: kv248-thumbnailer's turn: a box shows two sides and its top.
THUMBNAIL_AZIMUTH = 30.0

_AXES = ("+X", "-X", "+Y", "-Y", "+Z", "-Z")


def _folders(map_folders: Iterable[PathLike]) -> list:
    if isinstance(map_folders, (str, bytes, os.PathLike)):
        raise TypeError("map_folders: a sequence of folders, not one folder")
    return [os.fspath(folder) for folder in map_folders]


def read(path: PathLike, map_folders: Sequence[PathLike] = ()) -> Model:
    """Read a 3DS, .glb or .gltf model through the library's one door.

    The format is told by the file's bytes, not its name. Maps are looked
    for beside the model, then in each of map_folders (letter case
    ignored); each map file is decoded once. The whole load is bounded by
    one budget: a file that asks for more than its bytes allow is refused.

    Raises kv248.Error with the tools' line when the file cannot be opened
    (missing, a directory, a device), cannot be read as its format, passes
    the budget, or holds no triangle to show.
    """
    return _kv248.read(os.fspath(path), _folders(map_folders))


def render(
    model_or_path: Union[Model, PathLike],
    width: int = 256,
    height: int = 256,
    azimuth: float = SNAPSHOT_AZIMUTH,
    elevation: float = 20.0,
    up: Optional[str] = None,
    background: Optional[Tuple[float, float, float]] = None,
    samples: int = 4,
    *,
    view_angle: float = 60.0,
    map_folders: Sequence[PathLike] = (),
):
    """Draw a model headless, framed and lit as kv248-view shows it.

    Returns a uint8 numpy array, height x width x 4 (RGBA), top row first.
    The defaults are kv248-snapshot's: 256 x 256, turned by 29 degrees about
    the vertical axis (azimuth), seen from 20 degrees above (elevation, -85
    to 85), a 60 degree field of view (view_angle, 1 to 179), 4 samples a
    pixel for smooth edges (samples, 0 for none, at most 16).

    background: None for a transparent background, as kv248-thumbnailer's
    pictures have (the edges' alpha is the share of the pixel the model
    covers); a colour (r, g, b, each 0 to 1) for an opaque one, as
    kv248-snapshot --bg-color draws it.

    up: the file's axis that points up, "+X", "-X", "+Y", "-Y", "+Z" or
    "-Z"; None for the format's own (+Z for 3DS, +Y for glTF).

    model_or_path: a kv248.Model, or a path read as kv248.read reads it
    (with map_folders).

    Raises kv248.Error when the model cannot be read, no GL context can be
    made, or no face of the model covers a pixel; ValueError for an
    argument out of its range.
    """
    width, height, samples = int(width), int(height), int(samples)
    if not 1 <= width <= 4096 or not 1 <= height <= 4096:
        raise ValueError(f"size: each side 1 to 4096, not {width}x{height}")
    if not 0 <= samples <= 16:
        raise ValueError(f"samples: 0 to 16, not {samples}")
    azimuth, elevation, view_angle = float(azimuth), float(elevation), float(view_angle)
    if not -1.0e6 <= azimuth <= 1.0e6:
        raise ValueError(f"azimuth: a finite number of degrees, -1e6 to 1e6, not {azimuth}")
    if not -85.0 <= elevation <= 85.0:
        raise ValueError(f"elevation: -85 to 85 degrees, not {elevation}")
    if not 1.0 <= view_angle <= 179.0:
        raise ValueError(f"view_angle: 1 to 179 degrees, not {view_angle}")
    if up is None:
        up = ""
    elif not isinstance(up, str) or up.upper() not in _AXES:
        raise ValueError(f"up: not an axis: {up} (want +X ... -Z)")
    if background is not None:
        colour = tuple(float(c) for c in background)
        if len(colour) != 3 or not all(0.0 <= c <= 1.0 for c in colour):
            raise ValueError(f"background: not a colour: {background!r} (want (r, g, b), each 0 to 1)")
        background = colour
    if isinstance(model_or_path, Model):
        if map_folders:
            raise ValueError("map_folders: the model's maps were looked for when it was read")
        return _kv248.render_model(model_or_path, width, height, azimuth, elevation, view_angle, up,
                                   background, samples)
    return _kv248.render_path(os.fspath(model_or_path), _folders(map_folders), width, height, azimuth, elevation,
                              view_angle, up, background, samples)


def convert(path: PathLike, out: PathLike, map_folders: Sequence[PathLike] = ()) -> list:
    """Write a 3DS model as glTF 2.0, as kv248-convert does.

    out ending in .glb gives one binary file with everything inside; .gltf
    gives JSON with OUT.bin and the maps beside it. The files appear whole
    or not at all. Returns the warnings (maps missing or unreadable).

    Raises kv248.Error with kv248-convert's line: the model cannot be read,
    is glTF already ("PATH: a glTF file; only 3DS files are read here"),
    out does not end in .glb or .gltf, or cannot be written.
    """
    return _kv248.convert(os.fspath(path), os.fspath(out), _folders(map_folders), f"kv248 {__version__}")


def save_png(picture, path: PathLike) -> None:
    """Write a picture (uint8, height x width x 3 or 4, top row first, as
    kv248.render gives it) as a PNG, as the tools write theirs.

    The file appears whole or not at all: the bytes go to a temporary file
    beside it (named .kv248-XXXXXX), which is renamed over path once
    complete. Raises kv248.Error ("cannot write PATH: why") when it cannot
    be written, ValueError for an array of another shape.
    """
    _kv248.save_png(picture, os.fspath(path))


def reads_gltf() -> bool:
    """Whether this build reads glTF (the library was made with tinygltf)."""
    return _kv248.reads_gltf()
