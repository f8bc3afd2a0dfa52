#!/usr/bin/env bash
# Installs what is missing, builds the five programs (kv248-example,
# kv248-view, kv248-snapshot, kv248-thumbnailer, kv248-convert) and runs the
# viewer.
#
#   ./run.sh                    the demonstration scene in kv248-example
#   ./run.sh MODEL|DIR...       those models in kv248-view (a directory: its
#                               .3ds, .glb and .gltf files, its subfolders' too)
#
# With a display, the window stays open until you quit it (Escape or the
# window's close button). Without one, the demonstration runs in a private
# virtual X server: after about two seconds a screenshot is saved, then
# Escape ends the viewer and its exit code is reported; models are rendered
# by kv248-snapshot instead, into PNGs whose places are reported. A
# directory without a model in it is refused (exit code 2) before anything is
# built. The build's output goes to build-run/build.log and is shown only
# when the build fails; KV248_RUN_BUILD_DIR names another build directory
# (the tests give it one of their own).
set -euo pipefail

usage="usage: $0 [MODEL.3ds|MODEL.glb|MODEL.gltf|DIRECTORY]..."
if [ "${1:-}" = "-h" ] || [ "${1:-}" = "--help" ]; then
  echo "$usage"
  exit 0
fi
models=()
for name in "$@"; do
  # Resolved before moving to the repository, so a relative name still works.
  if [ ! -r "$name" ] || { [ ! -f "$name" ] && [ ! -d "$name" ]; }; then
    echo "$0: cannot read $name" >&2
    echo "$usage" >&2
    exit 2
  fi
  # Found as the programs' -r finds them: in subfolders too, through links.
  if [ -d "$name" ] && [ -z "$(find -L "$name" -type f \( -iname '*.3ds' -o -iname '*.glb' -o -iname '*.gltf' \) \
      -print -quit 2>/dev/null)" ]; then
    echo "$0: no models in $name" >&2
    exit 2
  fi
  models+=("$(cd "$(dirname -- "$name")" && pwd)/$(basename -- "$name")")
done
cd "$(dirname "$0")"
build=${KV248_RUN_BUILD_DIR:-build-run}

echo "Checking the packages the build needs."
cmake/install-deps.sh build

mkdir -p "$build"
build=$(cd "$build" && pwd)
log=$build/build.log
: >"$log"
# Runs a build step with its output in the log; on failure shows the log.
quietly() {
  if ! "$@" >>"$log" 2>&1; then
    cat "$log" >&2
    echo "$0: the build failed (log: $log)" >&2
    exit 1
  fi
}
generator=()
command -v ninja >/dev/null && generator=(-G Ninja)
echo "Configuring $build/ (log: $log)."
quietly cmake -S . -B "$build" "${generator[@]}" -DCMAKE_BUILD_TYPE=Release \
  -DKV248_BUILD_TESTS=OFF -DKV248_BUILD_BENCHMARKS=OFF
programs=(kv248-example kv248-view kv248-snapshot kv248-thumbnailer kv248-convert)
echo "Building ${programs[*]}."
quietly cmake --build "$build" --parallel "$(nproc)" --target "${programs[@]}"

if [ ${#models[@]} -gt 0 ]; then
  if [ -n "${DISPLAY:-}" ] && xdpyinfo >/dev/null 2>&1; then
    echo "Running kv248-view on $DISPLAY (press h in the window for the bindings; Escape quits)."
    status=0
    "$build"/tools/view/kv248-view -r -- "${models[@]}" || status=$?
    echo "kv248-view ended with exit code $status."
    exit "$status"
  fi
  echo "No display reachable: rendering the models with kv248-snapshot."
  # One batch, as -r lists the models: a picture each, MODEL.png (MODEL-2.png
  # for a second model of that name), and a line each saying which model
  # went where. The folder holds this run's pictures alone.
  snapshots=$build/snapshots
  rm -rf "$snapshots"
  status=0
  "$build"/tools/snapshot/kv248-snapshot -r -o "$snapshots/" -- "${models[@]}" || status=$?
  written=$(find "$snapshots" -maxdepth 1 -type f -name '*.png' 2>/dev/null | wc -l)
  if [ "$written" -eq 0 ]; then
    echo "No snapshot could be rendered (kv248-snapshot ended with exit code $status)." >&2
    exit "$status"
  fi
  # As the viewer shows the others when some files cannot be shown, the
  # pictures that were rendered are the run's result; the lines above name
  # the models that failed and why.
  echo "$written snapshots saved in $snapshots (kv248-snapshot ended with exit code $status)."
  exit 0
fi

program=$build/src/app/kv248-example

if [ -n "${DISPLAY:-}" ] && xdpyinfo >/dev/null 2>&1; then
  echo "Running kv248-example on $DISPLAY: arrows or left drag pan, 'a'/'s' zoom, right click resets, Escape quits."
  status=0
  "$program" || status=$?
  echo "kv248-example ended with exit code $status."
  exit "$status"
fi

echo "No display reachable: running kv248-example in a virtual X server."
work=$(mktemp -d)
xvfb_pid=""
viewer_pid=""
cleanup() {
  [ -n "$viewer_pid" ] && kill "$viewer_pid" 2>/dev/null || true
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# Xvfb chooses a free display number and writes it to descriptor 3.
Xvfb -displayfd 3 -screen 0 800x600x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
xvfb_pid=$!
for _ in $(seq 300); do
  [ -s "$work/display" ] && break
  kill -0 "$xvfb_pid" 2>/dev/null || { cat "$work/xvfb.log" >&2; echo "Xvfb did not start." >&2; exit 1; }
  sleep 0.1
done
[ -s "$work/display" ] || { echo "Xvfb reported no display." >&2; exit 1; }
export DISPLAY=":$(tr -d '[:space:]' <"$work/display")"

"$program" &
viewer_pid=$!

window=""
for _ in $(seq 300); do
  window=$(xdotool search --onlyvisible --classname KV248GLExample 2>/dev/null | head -n 1 || true)
  [ -n "$window" ] && break
  if ! kill -0 "$viewer_pid" 2>/dev/null; then
    status=0
    wait "$viewer_pid" || status=$?
    viewer_pid=""
    echo "kv248-example ended before its window appeared, exit code $status." >&2
    exit "$status"
  fi
  sleep 0.1
done
[ -n "$window" ] || { echo "kv248-example opened no window." >&2; exit 1; }

sleep 2
screenshot=$build/kv248-example.png
import -window "$window" "$screenshot"
echo "Window title: $(xdotool getwindowname "$window")"
echo "Screenshot saved to $screenshot"

xdotool windowfocus --sync "$window" key Escape
status=0
wait "$viewer_pid" || status=$?
viewer_pid=""
echo "Sent Escape: kv248-example ended with exit code $status."
exit "$status"
