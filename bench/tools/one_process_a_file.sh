#!/usr/bin/env bash
# bench/tools/one_process_a_file.sh: one process of a program for each model,
# one after the other, as a script or a file manager would run a tool that
# takes one file; hyperfine times the whole loop (bench/report.sh).
#
# Usage: one_process_a_file.sh OUT_DIR PROGRAM [ARGUMENT...] -- MODEL...
#   In the arguments, {in} stands for the model and {out} for OUT_DIR/N.png
#   (N the model's place in the list). A model that fails is counted on
#   standard error; the loop goes on, as the other side's does.
set -uo pipefail
out=$1; shift
command=()
while [ $# -gt 0 ] && [ "$1" != "--" ]; do command+=("$1"); shift; done
shift
mkdir -p "$out"
n=0 failed=0
for model in "$@"; do
  n=$((n + 1))
  run=()
  for argument in "${command[@]}"; do
    argument=${argument//\{in\}/$model}
    run+=("${argument//\{out\}/$out/$n.png}")
  done
  "${run[@]}" > /dev/null 2>&1 || failed=$((failed + 1))
done
[ "$failed" = 0 ] || echo "one_process_a_file.sh: $failed of $n failed: ${command[0]}" >&2
exit 0
