#!/usr/bin/env bash
# kv248-snapshot's turntable against its still on one model at 256 x 256:
# the whole program's time (hyperfine) and the files' sizes, for
# --turntable 36 lossless and at --quality 75.
# Usage: bench/tools/turntable_vs_still.sh SNAPSHOT [MODEL] [RUNS] [KEEP_DIR]
#   KEEP_DIR, when given, keeps hyperfine's JSON (hyperfine.json) and the
#   sizes (sizes.txt, a file and its bytes a line) there for a report.
set -euo pipefail
snapshot=$(realpath "${1:?usage: $0 SNAPSHOT [MODEL] [RUNS] [KEEP_DIR]}")
here=$(cd "$(dirname "$0")" && pwd)
model=$(realpath "${2:-$here/../../tests/data/3ds/assimp-nonbsd/mar_rifle.3ds}")
runs=${3:-20}
keep=${4:+$(realpath -m "$4")}
export_json=()
[ -n "$keep" ] && { mkdir -p "$keep"; export_json=(--export-json "$keep/hyperfine.json"); }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
hyperfine -N --warmup 2 --runs "$runs" "${export_json[@]}" \
  -n still "$snapshot --size 256x256 --model $model -o still.png" \
  -n turntable-36 "$snapshot --size 256x256 --turntable 36 --model $model -o turn.webp" \
  -n turntable-36-q75 "$snapshot --size 256x256 --turntable 36 --quality 75 --model $model -o turn-q75.webp"
for file in still.png turn.webp turn-q75.webp; do
  printf '%-14s %8d bytes\n' "$file" "$(stat -c %s "$file")"
done | if [ -n "$keep" ]; then tee "$keep/sizes.txt"; else cat; fi
