#!/usr/bin/env bash
# bench/report.sh: every benchmark beside its peer and its floor, in one go,
# written to docs/performance.md as one table.
#
# Usage: bench/report.sh [--build DIR] [--output FILE] [--repetitions N] [--runs N] [--quick] [--install-deps]
#   --build DIR        build tree to use (default build-report beside this script's
#                      repository; configured as Release when it has no cache yet)
#   --output FILE      where the report goes (default docs/performance.md)
#   --repetitions N    Google Benchmark repetitions, the median reported (default 9)
#   --runs N           hyperfine runs of each command in each of its two passes (default 10)
#   --quick            3 repetitions, 3 runs: a rough report in a few minutes
#   --install-deps     first run cmake/install-deps.sh test (asks apt for what is missing)
#   KV248_REPORT_KEEP=1 keeps the raw outputs (JSON, logs, profiles) and says where.
#
# It installs nothing unless asked (--install-deps); a peer that is missing
# (f3d, assimp, 3dsdump, hyperfine, Xvfb) leaves its rows saying so. In-process
# pairs run in one benchmark program with the repetitions interleaved at
# random; whole-process pairs run under hyperfine in two passes with the
# order of the commands swapped, the median taken over both. Too slow for
# ./test.sh, and not part of CTest.
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
repo=$(cd "$here/.." && pwd)
build="$repo/build-report"
output="$repo/docs/performance.md"
repetitions=9
runs=10
install_deps=0
while [ $# -gt 0 ]; do
  case "$1" in
    --build) build=$(realpath -m "$2"); shift 2 ;;
    --output) output=$(realpath -m "$2"); shift 2 ;;
    --repetitions) repetitions="$2"; shift 2 ;;
    --runs) runs="$2"; shift 2 ;;
    --quick) repetitions=3; runs=3; shift ;;
    --install-deps) install_deps=1; shift ;;
    -h|--help) sed -n '2,20p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) echo "report.sh: unknown argument: $1" >&2; exit 2 ;;
  esac
done

say() { echo "report.sh: $*" >&2; }
have() { command -v "$1" > /dev/null 2>&1; }

if [ "$install_deps" = 1 ]; then
  "$repo/cmake/install-deps.sh" test
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/kv248-report.XXXXXX")
xvfb_pid=
cleanup() {
  if [ -n "$xvfb_pid" ]; then kill "$xvfb_pid" 2> /dev/null || true; wait "$xvfb_pid" 2> /dev/null || true; fi
  if [ -n "${KV248_REPORT_KEEP:-}" ]; then say "kept $work"; else rm -rf "$work"; fi
}
trap cleanup EXIT

load_start=$(cut -d' ' -f1-3 /proc/loadavg)

# ---- build ----
if [ ! -f "$build/CMakeCache.txt" ]; then
  say "configuring $build (Release)"
  cmake -S "$repo" -B "$build" -DCMAKE_BUILD_TYPE=Release > "$work/configure.log" 2>&1 ||
    { cat "$work/configure.log" >&2; exit 1; }
fi
build_type=$(sed -n 's/^CMAKE_BUILD_TYPE:[A-Z]*=//p' "$build/CMakeCache.txt")
compiler=$(sed -n 's/^CMAKE_CXX_COMPILER:[A-Z]*=//p' "$build/CMakeCache.txt")
targets=(math_bench scene_bench texture_bench model_bench frame_bench kv248-view kv248-snapshot kv248-thumbnailer kv248-convert)
say "building ${targets[*]} in $build ($build_type)"
for target in "${targets[@]}"; do
  # A target this tree cannot build (a missing peer library) leaves its rows empty.
  cmake --build "$build" --parallel 4 --target "$target" >> "$work/build.log" 2>&1 || say "could not build $target (see its rows)"
done

find_program() { find "$build" -type f -perm -u+x -name "$1" -print -quit; }

# ---- in-process benchmarks (Google Benchmark, JSON) ----
gbench() { # NAME FILTER
  local program
  program=$(find_program "$1")
  if [ -z "$program" ]; then say "$1 is not built: its rows stay empty"; return; fi
  say "running $1 ($repetitions repetitions)"
  "$program" --benchmark_filter="$2" --benchmark_repetitions="$repetitions" \
    --benchmark_enable_random_interleaving=true --benchmark_report_aggregates_only=true \
    --benchmark_out="$work/$1.json" --benchmark_out_format=json > "$work/$1.txt" 2>&1 ||
    say "$1 failed (see $work/$1.txt)"
}
gbench math_bench '.'
gbench texture_bench '.'
gbench model_bench '^Load/'
gbench scene_bench '.'
# The rasteriser on the calling thread: the same work on both sides without
# the scheduling noise of llvmpipe's worker threads on a busy machine.
LP_NUM_THREADS=0 gbench frame_bench '.'

# ---- whole processes (hyperfine, two passes with the order swapped) ----
models=()
for m in "$repo/tests/data/3ds/assimp-nonbsd/mar_rifle.3ds" /usr/share/games/gl-117/models/gl-14.3ds \
         "$repo/../shared/models/glmark2/cat.3ds"; do
  [ -f "$m" ] && models+=("$(realpath "$m")")
done

if have Xvfb && have f3d; then
  Xvfb -displayfd 7 -screen 0 1024x768x24 -nolisten tcp 7> "$work/display" 2> "$work/xvfb.log" &
  xvfb_pid=$!
  for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
  [ -s "$work/display" ] && export DISPLAY=":$(cat "$work/display")" || say "Xvfb did not start: no f3d rows"
fi

pair() { # TAG NAME=COMMAND...   (commands are run without a shell)
  local tag=$1; shift
  have hyperfine || return 0
  local names=() commands=() entry
  for entry in "$@"; do names+=("${entry%%=*}"); commands+=("${entry#*=}"); done
  local args=() reversed=() i
  for i in "${!names[@]}"; do args+=(-n "${names[$i]}" "${commands[$i]}"); done
  for (( i=${#names[@]}-1; i>=0; i-- )); do reversed+=(-n "${names[$i]}" "${commands[$i]}"); done
  say "hyperfine $tag"
  hyperfine -N --style none --warmup 2 --runs "$runs" --export-json "$work/hf-$tag-1.json" "${args[@]}" > /dev/null 2>&1 || say "hyperfine $tag failed"
  hyperfine -N --style none --warmup 2 --runs "$runs" --export-json "$work/hf-$tag-2.json" "${reversed[@]}" > /dev/null 2>&1 || true
}

view=$(find_program kv248-view); snapshot=$(find_program kv248-snapshot)
thumbnailer=$(find_program kv248-thumbnailer); convert=$(find_program kv248-convert)
mkdir -p "$work/out"
for m in "${models[@]}"; do
  b=$(basename "$m" .3ds)
  load=(); [ -n "$view" ] && load+=("kv248=$view --info $m")
  have assimp && load+=("assimp=assimp info $m")
  have 3dsdump && load+=("lib3ds=3dsdump $m")
  [ ${#load[@]} -gt 1 ] && pair "load-$b" "${load[@]}"
  pictures=()
  [ -n "$snapshot" ] && pictures+=("snapshot=$snapshot -o $work/out/$b-snapshot.png $m")
  [ -n "$thumbnailer" ] && pictures+=("thumbnailer=$thumbnailer -s 256 $m $work/out/$b-thumbnail.png")
  [ -n "${DISPLAY:-}" ] && have f3d && pictures+=("f3d=f3d --output $work/out/$b-f3d.png --resolution 256,256 $m")
  [ ${#pictures[@]} -gt 1 ] && pair "picture-$b" "${pictures[@]}"
  conversion=()
  [ -n "$convert" ] && conversion+=("kv248=$convert $m $work/out/$b-kv248.glb")
  have assimp && conversion+=("assimp=assimp export $m $work/out/$b-assimp.glb")
  [ ${#conversion[@]} -gt 1 ] && pair "convert-$b" "${conversion[@]}"
done

# Many thumbnails: all the real models, one kv248-snapshot against one process a file.
if [ -n "$snapshot" ] && [ -n "$thumbnailer" ]; then
  say "thumbnails_vs_f3d.py"
  python3 "$here/tools/thumbnails_vs_f3d.py" --snapshot "$snapshot" --thumbnailer "$thumbnailer" \
    --runs "$(( runs < 3 ? runs : 3 ))" > "$work/thumbnails.txt" 2> "$work/thumbnails.err" || say "thumbnails_vs_f3d.py failed"
fi

# ---- profiles of what stays off its floor ----
profile() { # TAG SORT PROGRAM FILTER
  have perf || return 0
  local program
  program=$(find_program "$3")
  [ -n "$program" ] || return 0
  perf record -q -o "$work/$1.perf" -- "$program" --benchmark_filter="$4" --benchmark_min_time=3 > /dev/null 2>&1 || return 0
  local limit=1
  [ "$2" = dso ] && limit=0.1 # by library the toolkit's own small share must show
  perf report -q -i "$work/$1.perf" --no-children --sort "$2" --percent-limit "$limit" 2> /dev/null |
    grep '%' | sed -e 's/ *- *- *$//' -e 's/  \{2,\}/  /g' | head -14 > "$work/profile-$1.txt" || true
}
# Time including callees: where a whole operation goes (the toolkit's own
# functions, GLU and the file system calls they make), not only what is hot.
profile_inclusive() { # TAG PROGRAM FILTER
  have perf || return 0
  local program
  program=$(find_program "$2")
  [ -n "$program" ] || return 0
  perf record -q --call-graph dwarf,16384 -o "$work/$1-inclusive.perf" -- "$program" --benchmark_filter="$3" --benchmark_min_time=1 > /dev/null 2>&1 || return 0
  # By comm as well: by symbol alone perf splits one function's samples in
  # two rows. Demangled with their parameters, so that overloads (the two
  # Model3dsFile::read) can be told apart; a destructor still shows twice,
  # its complete and its deleting form.
  local demangle=(cat) names=()
  have c++filt && { demangle=(c++filt); names=(--no-demangle); }
  perf report -q -i "$work/$1-inclusive.perf" --children --sort comm,symbol -g none --percent-limit 1.5 "${names[@]}" 2> /dev/null |
    "${demangle[@]}" | grep '%' | grep -E 'kv248::|glu|filesystem' | sed -e 's/ *- *- *$//' -e 's/  \{2,\}/  /g' |
    sed -E -e 's/^( *[0-9.]+%  [0-9.]+%)  [^ []+  \[/\1  [/' -e 's/\(anonymous namespace\):://g' \
      -e 's/std::__cxx11::basic_string<char, std::char_traits<char>, std::allocator<char> >/std::string/g' \
      -e 's/, std::allocator<[^<>]*> >/>/g' -e 's/ \[clone [^]]*\]//g' -e 's/::__cxx11::/::/g' \
      -e 's/WalkChunks<[A-Za-z_:]*::([A-Za-z]+)\(.*$/WalkChunks (under \1)/' |
    head -24 > "$work/profile-$1-inclusive.txt" || true
}
profile tga dso,symbol texture_bench '^tgaReadAndSwap$'
profile load dso,symbol model_bench '^Load/gl-117/kv248$'
profile_inclusive load model_bench '^Load/gl-117/kv248$'
# The same files without GL: what stays between the walk and reading the bytes.
profile read dso,symbol model_bench '^Load/gl-117/kv248-file$'
profile_inclusive read model_bench '^Load/gl-117/kv248-file$'
# Where a toolkit frame's time goes, by library: the toolkit is linked into frame_bench.
LP_NUM_THREADS=0 profile frame-demonstration dso frame_bench '^frame/demonstration/kv248$'
LP_NUM_THREADS=0 profile frame-gl-14 dso frame_bench '^frame/gl-117-gl-14/kv248$'

load_end=$(cut -d' ' -f1-3 /proc/loadavg)

# ---- machine ----
cpu=$(lscpu | sed -n 's/^Model name: *//p' | head -1)
os=$(. /etc/os-release && echo "$PRETTY_NAME")
compiler_version=$("$compiler" --version | head -1)
mesa=$(dpkg-query -W -f '${Version}' libgl1-mesa-dri 2> /dev/null || echo unknown)
machine="$cpu, $(nproc) cores, $os (Linux $(uname -r)), $compiler_version, Mesa $mesa (llvmpipe); build $build_type; load average $load_start at the start, $load_end at the end"

say "writing $output"
mkdir -p "$(dirname "$output")"
python3 "$here/report_table.py" --work "$work" --machine "$machine" --repetitions "$repetitions" --runs "$runs" \
  --models "${models[@]:-}" > "$output.tmp"
mv "$output.tmp" "$output"
say "done: $output"
