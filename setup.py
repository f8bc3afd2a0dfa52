"""Builds kv248's compiled module with the repository's own CMake project.

setuptools is the build backend (pyproject.toml); this step configures the
project with KV248_PYTHON=ON, which builds only the library and the module,
in build-python/cmake (KV248_PYTHON_BUILD_DIR to choose another), for the
interpreter that runs it, and copies the module into the wheel.
"""

import os
import shutil
import subprocess
import sys
from pathlib import Path

from setuptools import Extension, setup
from setuptools.command.build_ext import build_ext

ROOT = Path(__file__).resolve().parent


class CMakeExtension(Extension):
    """The module CMake builds: no sources of setuptools' own."""

    def __init__(self, name):
        super().__init__(name, sources=[])


class CMakeBuild(build_ext):
    def build_extension(self, ext):
        build_dir = Path(os.environ.get("KV248_PYTHON_BUILD_DIR", ROOT / "build-python" / "cmake"))
        configure = [
            "cmake", "-S", str(ROOT), "-B", str(build_dir),
            "-DKV248_PYTHON=ON",
            # Another python3 may come first on the PATH: this interpreter's
            # headers and suffix are the ones the module needs.
            f"-DPython3_EXECUTABLE={sys.executable}",
            # The tools' optimisation (RelWithDebInfo's -O2) without their
            # debugging information, so that pictures match theirs.
            "-DCMAKE_BUILD_TYPE=Release",
            "-DCMAKE_CXX_FLAGS_RELEASE=-O2 -DNDEBUG",
            "-DCMAKE_C_FLAGS_RELEASE=-O2 -DNDEBUG",
        ]
        if not (build_dir / "CMakeCache.txt").exists() and shutil.which("ninja"):
            configure += ["-G", "Ninja"]
        subprocess.check_call(configure)
        jobs = os.environ.get("CMAKE_BUILD_PARALLEL_LEVEL", str(os.cpu_count() or 1))
        subprocess.check_call(["cmake", "--build", str(build_dir), "--target", "_kv248", "--parallel", jobs])
        built = sorted((build_dir / "python" / "kv248").glob("_kv248*"))
        if not built:
            raise RuntimeError(f"the module was not built in {build_dir / 'python' / 'kv248'}")
        target = Path(self.get_ext_fullpath(ext.name))
        target.parent.mkdir(parents=True, exist_ok=True)
        shutil.copy2(built[0], target)


setup(ext_modules=[CMakeExtension("kv248._kv248")], cmdclass={"build_ext": CMakeBuild})
