#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: once in build/ and
# once in build-asan/ under AddressSanitizer and UndefinedBehaviorSanitizer,
# whose GL suites run again with one and with all llvmpipe threads; then the
# Python package in build-python/, its tests against build/'s tools; then the
# Windows build in build-win32/, under Wine; then the web build in
# build-web/, its pages driven by headless Chromium.
set -euo pipefail
cd "$(dirname "$0")"

cmake/install-deps.sh test

generator=()
command -v ninja >/dev/null && generator=(-G Ninja)
jobs=$(nproc)

run_suite() {
  local dir=$1; shift
  cmake -S . -B "$dir" "${generator[@]}" "$@"
  cmake --build "$dir" --parallel "$jobs"
  (cd "$dir" && ctest --output-on-failure --no-tests=error --parallel "$jobs" --timeout 300)
}

echo "== build and test =="
run_suite build -DCMAKE_BUILD_TYPE=RelWithDebInfo

echo "== build and test with AddressSanitizer and UndefinedBehaviorSanitizer =="
# The sanitizer options and leak suppressions are built into every program
# of this tree (cmake/Kv248Sanitize.cmake), so none is set here.
run_suite build-asan -DCMAKE_BUILD_TYPE=Debug -DKV248_BUILD_BENCHMARKS=OFF -DKV248_SANITIZE=ON

# Mesa's llvmpipe starts one rasterizer thread per core by default, which
# changes the driver's allocations and timing: the GL suites run again with
# one thread and with one per core of this machine, whatever the default.
for threads in 1 "$jobs"; do
  echo "== GL suites of the sanitizer build with LP_NUM_THREADS=$threads =="
  (cd build-asan && LP_NUM_THREADS=$threads ctest --output-on-failure --no-tests=error --parallel "$jobs" --timeout 300 -L gl)
done

# The Python package: built by pip (setuptools driving this CMake project,
# KV248_PYTHON=ON) into a venv of Debian's python3 that sees Debian's numpy,
# pytest and dask, and tested against build/'s tools. Another python3 may
# come first on the PATH, so Debian's is named. pytest's exit 5, no test
# collected, is a failure here.
echo "== Python package (build-python/), tested with pytest =="
[ -x build-python/venv/bin/python ] || /usr/bin/python3 -m venv --system-site-packages build-python/venv
CMAKE_BUILD_PARALLEL_LEVEL=$jobs build-python/venv/bin/pip install --quiet --no-build-isolation --no-index .
python_status=0
KV248_BUILD_DIR="$PWD/build" build-python/venv/bin/python -m pytest -p no:cacheprovider python/tests || python_status=$?
if [ "$python_status" -eq 5 ]; then
  echo "test.sh: pytest collected no Python test" >&2
  exit 1
elif [ "$python_status" -ne 0 ]; then
  exit "$python_status"
fi

# The Windows build: cross-built with MinGW-w64 (cmake/mingw-w64.cmake), its
# suites, resource and end-to-end tests run under Wine in Xvfb. A fresh Wine
# prefix for each run, made once in the build tree by the first program
# that runs (listing the tests); a fixture starts the wineserver and the
# Xvfb of the suites.
echo "== Windows build (MinGW-w64), tested under Wine =="
if [ -d build-win32/wine/prefix ]; then
  WINEPREFIX="$PWD/build-win32/wine/prefix" wineserver -k 2>/dev/null || true
fi
rm -rf build-win32/wine
cmake -S . -B build-win32 "${generator[@]}" -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake
cmake --build build-win32 --parallel "$jobs"
(cd build-win32 && ctest --output-on-failure --no-tests=error --parallel "$jobs" --timeout 300)

# The web build: the pages (Emscripten), their tests in headless Chromium,
# the viewer's pictures compared with build/'s kv248-snapshot.
echo "== web build (Emscripten), tested in headless Chromium =="
emcmake cmake -S . -B build-web "${generator[@]}" -DKV248_DESKTOP_TREE="$PWD/build"
cmake --build build-web --parallel "$jobs"
(cd build-web && ctest --output-on-failure --no-tests=error --parallel "$jobs" --timeout 300)

echo "All tests passed: sanitizer build, Python package, Windows build and web build included."
