#!/usr/bin/env bash
# Installs what is missing, builds the viewer and runs it.
#
#   ./run.sh                    the demonstration scene in kv248-example
#   ./run.sh MODEL.3ds|DIR...   those models in kv248-view (a directory: its .3ds files)
#
# With a display, the window stays open until you quit it (Escape or the
# window's close button). Without one, the demonstration runs in a private
# virtual X server: after about two seconds a screenshot is saved, then
# Escape ends the viewer and its exit code is reported; models are rendered
# by kv248-snapshot instead, into PNGs whose places are reported. The build's
# output goes to build-run/build.log and is shown only when the build fails.
set -euo pipefail

usage="usage: $0 [MODEL.3ds|DIRECTORY]..."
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
  models+=("$(cd "$(dirname -- "$name")" && pwd)/$(basename -- "$name")")
done
cd "$(dirname "$0")"

echo "Checking the packages the build needs."
cmake/install-deps.sh build

mkdir -p build-run
log=$PWD/build-run/build.log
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
echo "Configuring build-run/ (log: build-run/build.log)."
quietly cmake -S . -B build-run "${generator[@]}" -DCMAKE_BUILD_TYPE=Release \
  -DKV248_BUILD_TESTS=OFF -DKV248_BUILD_BENCHMARKS=OFF

if [ ${#models[@]} -gt 0 ]; then
  echo "Building kv248-view and kv248-snapshot."
  quietly cmake --build build-run --parallel "$(nproc)" --target kv248-view kv248-snapshot
  if [ -n "${DISPLAY:-}" ] && xdpyinfo >/dev/null 2>&1; then
    echo "Running kv248-view on $DISPLAY (press h in the window for the bindings; Escape quits)."
    status=0
    build-run/tools/view/kv248-view -- "${models[@]}" || status=$?
    echo "kv248-view ended with exit code $status."
    exit "$status"
  fi
  echo "No display reachable: rendering the models with kv248-snapshot."
  mkdir -p build-run/snapshots
  status=0
  for model in "${models[@]}"; do
    files=("$model")
    if [ -d "$model" ]; then
      mapfile -t files < <(find "$model" -maxdepth 1 -type f -iname '*.3ds' | LC_ALL=C sort)
    fi
    for file in "${files[@]}"; do
      # Named after the file and where it lies: another model of the same
      # file name gets a picture of its own; the same model again, the same one.
      stem=$(basename -- "$file")
      stem=${stem%.*}
      picture=$PWD/build-run/snapshots/$stem-$(printf '%s' "$file" | cksum | cut -d' ' -f1).png
      if build-run/tools/snapshot/kv248-snapshot -o "$picture" -- "$file"; then
        echo "Snapshot of $file saved to $picture"
      else
        status=$?
      fi
    done
  done
  exit "$status"
fi

echo "Building kv248-example."
quietly cmake --build build-run --parallel "$(nproc)" --target kv248-example
program=$PWD/build-run/src/app/kv248-example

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
screenshot=$PWD/build-run/kv248-example.png
import -window "$window" "$screenshot"
echo "Window title: $(xdotool getwindowname "$window")"
echo "Screenshot saved to $screenshot"

xdotool windowfocus --sync "$window" key Escape
status=0
wait "$viewer_pid" || status=$?
viewer_pid=""
echo "Sent Escape: kv248-example ended with exit code $status."
exit "$status"
