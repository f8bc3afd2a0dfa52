#!/usr/bin/env bash
# Installs the Debian packages kv248 needs, only those that are missing.
# Usage: cmake/install-deps.sh build|test
#   build: what building and running the viewer needs
#   test:  that, plus the test, benchmark and virtual-display tools
set -euo pipefail

build_packages=(
  g++ cmake ninja-build pkg-config
  libgl-dev libglu1-mesa-dev libgl1-mesa-dri libegl-dev libegl-mesa0
  libglfw3-dev libpng-dev libstb-dev libjpeg-dev libcli11-dev libtomlplusplus-dev libtinygltf-dev nlohmann-json3-dev
  libwebp-dev help2man
  xvfb xauth xdotool imagemagick x11-utils
)
test_packages=(
  libgtest-dev libgmock-dev libbenchmark-dev
  libglm-dev libassimp-dev lib3ds-dev
  libx11-dev python3 python3-pil
  shared-mime-info xdg-utils libglib2.0-bin desktop-file-utils man-db
  g++-mingw-w64-x86-64 libz-mingw-w64-dev googletest wine wine64
  f3d assimp-utils hyperfine gl-117-data strace
  doxygen
  emscripten esbuild chromium
  pybind11-dev python3-pybind11 python3-dev python3-venv python3-setuptools
  python3-numpy python3-pytest python3-dask python3-distributed
)

# The glTF validator and puppeteer-core (the pages' tests) come from npm; a machine whose Node.js already brings
# npm keeps it (Debian's npm would replace that Node.js).
command -v npm >/dev/null || test_packages+=(nodejs npm)

case "${1:-build}" in
  build) wanted=("${build_packages[@]}") ;;
  test) wanted=("${build_packages[@]}" "${test_packages[@]}") ;;
  *) echo "usage: $0 build|test" >&2; exit 2 ;;
esac

missing=()
for package in "${wanted[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q '^install ok installed$'; then
    missing+=("$package")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
# apt's own output is kept in a log, shown only when it fails.
log=$(mktemp)
trap 'rm -f "$log"' EXIT
sudo=()
if [ "$(id -u)" -ne 0 ]; then
  command -v sudo >/dev/null || { echo "need root or sudo to install: ${missing[*]}" >&2; exit 1; }
  sudo=(sudo)
fi
export DEBIAN_FRONTEND=noninteractive
if ! { "${sudo[@]}" apt-get update -q && "${sudo[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"; } >"$log" 2>&1; then
  cat "$log" >&2
  echo "$0: installing failed" >&2
  exit 1
fi
