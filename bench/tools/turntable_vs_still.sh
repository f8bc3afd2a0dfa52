#!/usr/bin/env bash
# kv248-snapshot's turntable against its still on one model at 256 x 256:
# the whole program's time (hyperfine) and the files' sizes, for
# --turntable 36 lossless and at --quality 75.
# Usage: bench/tools/turntable_vs_still.sh SNAPSHOT [MODEL] [RUNS]
set -euo pipefail
snapshot=$(realpath "${1:?usage: $0 SNAPSHOT [MODEL] [RUNS]}")
here=$(cd "$(dirname "$0")" && pwd)
model=$(realpath "${2:-$here/../../tests/data/3ds/assimp-nonbsd/mar_rifle.3ds}")
runs=${3:-20}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
hyperfine -N --warmup 2 --runs "$runs" \
  -n still "$snapshot --size 256x256 --model $model -o still.png" \
  -n turntable-36 "$snapshot --size 256x256 --turntable 36 --model $model -o turn.webp" \
  -n turntable-36-q75 "$snapshot --size 256x256 --turntable 36 --quality 75 --model $model -o turn-q75.webp"
for file in still.png turn.webp turn-q75.webp; do
  printf '%-14s %8d bytes\n' "$file" "$(stat -c %s "$file")"
done
