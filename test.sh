#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: once in build/ and
# once in build-asan/ under AddressSanitizer and UndefinedBehaviorSanitizer,
# whose GL suites run again with one and with all llvmpipe threads.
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
  (cd "$dir" && ctest --output-on-failure --parallel "$jobs" --timeout 300)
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
  (cd build-asan && LP_NUM_THREADS=$threads ctest --output-on-failure --parallel "$jobs" --timeout 300 -L gl)
done

echo "All tests passed, sanitizer build included."
