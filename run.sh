#!/usr/bin/env bash
# Installs what is missing, builds the viewer and runs it.
#
# With a display, the window stays open until you quit it (Escape or the
# window's close button). Without one, the viewer runs in a private virtual
# X server: after about two seconds a screenshot is saved, then Escape ends
# the viewer and its exit code is reported.
set -euo pipefail
cd "$(dirname "$0")"

cmake/install-deps.sh build

generator=()
command -v ninja >/dev/null && generator=(-G Ninja)
cmake -S . -B build-run "${generator[@]}" -DCMAKE_BUILD_TYPE=Release \
  -DKV248_BUILD_TESTS=OFF -DKV248_BUILD_BENCHMARKS=OFF
cmake --build build-run --parallel "$(nproc)" --target kv248-example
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
