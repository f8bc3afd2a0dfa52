#!/usr/bin/env bash
# bench/report.sh: every benchmark beside its peer and its floor, in one go,
# written to docs/performance.md as one table.
#
# Usage: bench/report.sh [--build DIR] [--output FILE] [--repetitions N] [--runs N] [--quick] [--install-deps]
#                        [--work DIR] [--only SECTION,...]
#   --build DIR        build tree to use (default build-report beside this script's
#                      repository; configured as Release when it has no cache yet)
#   --output FILE      where the report goes (default docs/performance.md)
#   --repetitions N    Google Benchmark repetitions, the median reported (default 9)
#   --runs N           hyperfine runs of each command in each of its two passes (default 10)
#   --quick            3 repetitions, 3 runs: a rough report in a few minutes
#   --install-deps     first run cmake/install-deps.sh test (asks apt for what is missing)
#   --work DIR         keep the raw outputs in DIR (made when missing) and write the
#                      report from everything in it, earlier runs' included
#   --only SECTIONS    run these sections alone, comma-separated: micro (Google Benchmark),
#                      whole (hyperfine pairs on three models), thumbnails, batch (one
#                      worker against one a core), idle (a still viewer's CPU), perfile
#                      (kv248-snapshot against f3d, a process a file), profiles, web (the
#                      pages of build-web/, in headless Chromium), hostile (peak memory
#                      and time of the tools and Model_3DS::Load on hostile models), turntable
#                      (kv248-snapshot --turntable against its still), sgi (the maps gl-117's
#                      models show, and SGI decoding), python (the package against the
#                      library's calls, the Dask recipe against kv248-snapshot -j), shards
#                      (3 shards' times against one run's); with the --work of a full run,
#                      the other rows keep that run's figures
#   KV248_REPORT_BEFORE_VIEW=PATH  an older tree's kv248-view: the sgi section counts
#                      gl-117's maps with it too, as the figure before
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
work=
only=
while [ $# -gt 0 ]; do
  case "$1" in
    --build) build=$(realpath -m "$2"); shift 2 ;;
    --output) output=$(realpath -m "$2"); shift 2 ;;
    --repetitions) repetitions="$2"; shift 2 ;;
    --runs) runs="$2"; shift 2 ;;
    --quick) repetitions=3; runs=3; shift ;;
    --install-deps) install_deps=1; shift ;;
    --work) work=$(realpath -m "$2"); shift 2 ;;
    --only) only=",$2,"; shift 2 ;;
    -h|--help) sed -n '2,36p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) echo "report.sh: unknown argument: $1" >&2; exit 2 ;;
  esac
done

say() { echo "report.sh: $*" >&2; }
have() { command -v "$1" > /dev/null 2>&1; }

if [ "$install_deps" = 1 ]; then
  "$repo/cmake/install-deps.sh" test
fi

# section NAME: whether this run measures that section (--only).
section() { [ -z "$only" ] || [[ "$only" == *",$1,"* ]]; }

keep=${KV248_REPORT_KEEP:-}
if [ -n "$work" ]; then
  mkdir -p "$work"
  keep=1
else
  work=$(mktemp -d "${TMPDIR:-/tmp}/kv248-report.XXXXXX")
fi
xvfb_pid=
cleanup() {
  if [ -n "$xvfb_pid" ]; then kill "$xvfb_pid" 2> /dev/null || true; wait "$xvfb_pid" 2> /dev/null || true; fi
  if [ -n "$keep" ]; then say "kept $work"; else rm -rf "$work"; fi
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
targets=(math_bench scene_bench texture_bench model_bench frame_bench tools_bench model_3ds_load
         turntable_bench python_peer_bench kv248-view kv248-snapshot kv248-thumbnailer kv248-convert)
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
if section micro; then
  gbench math_bench '.'
  gbench texture_bench '.'
  gbench model_bench '^Load/'
  gbench scene_bench '.'
  # The rasteriser on the calling thread: the same work on both sides without
  # the scheduling noise of llvmpipe's worker threads on a busy machine.
  LP_NUM_THREADS=0 gbench frame_bench '.'
fi

# ---- whole processes (hyperfine, two passes with the order swapped) ----
models=()
for m in "$repo/tests/data/3ds/assimp-nonbsd/mar_rifle.3ds" /usr/share/games/gl-117/models/gl-14.3ds \
         "$repo/../shared/models/glmark2/cat.3ds"; do
  [ -f "$m" ] && models+=("$(realpath "$m")")
done
models_measured=("${models[@]}")

if have Xvfb && have f3d && { section whole || section perfile; }; then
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
section whole || models_measured=()
for m in "${models_measured[@]}"; do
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
if section thumbnails && [ -n "$snapshot" ] && [ -n "$thumbnailer" ]; then
  say "thumbnails_vs_f3d.py"
  python3 "$here/tools/thumbnails_vs_f3d.py" --snapshot "$snapshot" --thumbnailer "$thumbnailer" \
    --runs "$(( runs < 3 ? runs : 3 ))" > "$work/thumbnails.txt" 2> "$work/thumbnails.err" || say "thumbnails_vs_f3d.py failed"
fi

# ---- batches, a still viewer, a process a file ----
# The real models: the shared collection beside the repository (without its
# text file posing as a model) and gl-117's, 68 files here.
real=()
while IFS= read -r m; do real+=("$m"); done < <(
  { find "$repo/../shared/models" -iname '*.3ds' ! -name wrong.3ds 2> /dev/null; ls /usr/share/games/gl-117/models/*.3ds 2> /dev/null; } |
  xargs -r realpath | sort)
batch_size=2000
# hyperfine with fewer runs than the pairs above: a run of one worker takes
# some seconds. Each command's folder is emptied before each of its runs, so
# that every run writes new files, and the emptying is on the disk before
# the run starts (sync), not written back while it runs.
slow_pair() { # [--ignore-failure] [--all-runs] TAG NAME=OUTPUT_DIR=COMMAND...
  have hyperfine || return 0
  # A batch that names a file which is no model exits 2 after its other entries;
  # a batch of a few files is quick enough for the pairs' count of runs.
  local ignore=() slow_runs=$(( runs < 3 ? runs : 3 ))
  [ "$1" = --ignore-failure ] && { ignore=(-i); shift; }
  [ "$1" = --all-runs ] && { slow_runs=$runs; shift; }
  local tag=$1; shift
  local args=() reversed=() entry name rest dir command i
  local names=() dirs=() commands=()
  for entry in "$@"; do
    name=${entry%%=*}; rest=${entry#*=}; dir=${rest%%=*}; command=${rest#*=}
    names+=("$name"); dirs+=("$dir"); commands+=("$command")
  done
  # The folder is the emptying command's argument, quoted for hyperfine's
  # splitting of the line: a --work path with a space must not become two.
  local empty=()
  for i in "${!names[@]}"; do empty+=("sh -c 'rm -rf -- \"\$0\" && sync' $(printf %q "${dirs[$i]}")"); done
  for i in "${!names[@]}"; do args+=(--prepare "${empty[$i]}" -n "${names[$i]}" "${commands[$i]}"); done
  for (( i=${#names[@]}-1; i>=0; i-- )); do
    reversed+=(--prepare "${empty[$i]}" -n "${names[$i]}" "${commands[$i]}")
  done
  say "hyperfine $tag ($slow_runs runs)"
  hyperfine -N "${ignore[@]}" --style none --warmup 1 --runs "$slow_runs" --export-json "$work/hf-$tag-1.json" "${args[@]}" > /dev/null 2>&1 || say "hyperfine $tag failed"
  hyperfine -N "${ignore[@]}" --style none --warmup 1 --runs "$slow_runs" --export-json "$work/hf-$tag-2.json" "${reversed[@]}" > /dev/null 2>&1 || true
}
if section batch && [ ${#real[@]} -gt 0 ]; then
  # The same files over and over up to the batch's size: each a name of its own (-2, -3...).
  entries=()
  while [ ${#entries[@]} -lt $batch_size ]; do entries+=("${real[@]}"); done
  entries=("${entries[@]:0:$batch_size}")
  cores=$(nproc)
  echo "$batch_size $cores ${#real[@]} $(df --output=fstype "$work" 2> /dev/null | tail -1)" > "$work/batch-size.txt"
  # Into the work folder's file system, and into memory (tmpfs), where
  # syncing a file costs nothing: what the tools' own work scales to.
  places=("disk=$work")
  [ -d /dev/shm ] && [ -w /dev/shm ] && places+=("memory=/dev/shm")
  for place in "${places[@]}"; do
    kind=${place%%=*} dir=${place#*=}/kv248-report-batch-$$
    for tool in snapshot convert; do
      program=$snapshot; [ "$tool" = convert ] && program=$convert
      [ -n "$program" ] || continue
      tag=batch-$tool; [ "$kind" = memory ] && tag=$tag-memory
      slow_pair "$tag" "1=$dir-1=$program -j 1 -o $dir-1/ ${entries[*]}" \
        "$cores=$dir-n=$program -j $cores -o $dir-n/ ${entries[*]}"
      rm -rf "$dir-1" "$dir-n"
    done
  done
fi
if section idle && [ -n "$view" ] && have Xvfb && have xdotool; then
  say "viewer_idle.py"
  python3 "$here/tools/viewer_idle.py" --view "$view" > "$work/idle.json.tmp" 2> "$work/idle.err" &&
    mv "$work/idle.json.tmp" "$work/idle.json" || say "viewer_idle.py failed (see $work/idle.err)"
fi
if section perfile && [ -n "$snapshot" ] && [ ${#real[@]} -gt 0 ]; then
  each="$here/tools/one_process_a_file.sh"
  perfile=("kv248=$work/out/perfile-kv248=bash $each $work/out/perfile-kv248 $snapshot -o {out} {in} -- ${real[*]}")
  [ -n "${DISPLAY:-}" ] && have f3d &&
    perfile+=("f3d=$work/out/perfile-f3d=bash $each $work/out/perfile-f3d f3d --output {out} --resolution 256,256 {in} -- ${real[*]}")
  [ ${#perfile[@]} -gt 1 ] && { echo "${#real[@]}" > "$work/perfile-size.txt"; slow_pair perfile "${perfile[@]}"; }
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
if section profiles; then
  profile tga dso,symbol texture_bench '^tgaReadAndSwap$'
  profile load dso,symbol model_bench '^Load/gl-117/kv248$'
  profile_inclusive load model_bench '^Load/gl-117/kv248$'
  # The same files without GL: what stays between the walk and reading the bytes.
  profile read dso,symbol model_bench '^Load/gl-117/kv248-file$'
  profile_inclusive read model_bench '^Load/gl-117/kv248-file$'
  # Where a toolkit frame's time goes, by library: the toolkit is linked into frame_bench.
  LP_NUM_THREADS=0 profile frame-demonstration dso frame_bench '^frame/demonstration/kv248$'
  LP_NUM_THREADS=0 profile frame-gl-14 dso frame_bench '^frame/gl-117-gl-14/kv248$'
fi

# ---- the web pages (build-web/, made with emcmake cmake -S . -B build-web) ----
# Their download, a drop's first frame and a frame of gl-14 in headless
# Chromium, against the same model on the desktop.
web_tree="$repo/build-web"
gl14=/usr/share/games/gl-117/models/gl-14.3ds
if section web; then
  if [ ! -f "$web_tree/kv248-view.wasm" ] || ! have node || ! have npm || [ ! -f "$gl14" ]; then
    say "no web rows: they need build-web/ built, node, npm and $gl14"
  else
    # Each page's download gzipped: its .wasm, its .js and the page itself.
    for page in kv248-example kv248-view; do
      echo "$page $(gzip -9 < "$web_tree/$page.wasm" | wc -c) $(gzip -9 < "$web_tree/$page.js" | wc -c)" \
        "$(gzip -9 < "$web_tree/$page.html" | wc -c)"
    done > "$work/web-sizes.txt"
    # The peer: three.js's page on the same model (bench/web/threejs, pinned by
    # its lock file), bundled and minified by esbuild, beside a copy of the
    # viewer page and mar_rifle with its map, for first_picture.js.
    peer="$work/web-threejs"
    web_root="$work/web-root"
    mkdir -p "$peer" "$web_root/threejs" "$web_root/models"
    cp "$here/web/threejs/package.json" "$here/web/threejs/package-lock.json" "$here/web/threejs/viewer.js" "$peer/"
    if npm ci --prefix "$peer" --no-audit --no-fund --loglevel=error > "$work/web-threejs-npm.log" 2>&1 &&
      "$peer/node_modules/.bin/esbuild" "$peer/viewer.js" --bundle --minify --format=esm --log-level=warning \
        --outfile="$web_root/threejs/viewer.js" >> "$work/web-threejs-npm.log" 2>&1; then
      cp "$here/web/threejs/index.html" "$web_root/threejs/"
      echo "threejs 0 $(gzip -9 < "$web_root/threejs/viewer.js" | wc -c) $(gzip -9 < "$web_root/threejs/index.html" | wc -c)" \
        >> "$work/web-sizes.txt"
    else
      say "the three.js page could not be built (see $work/web-threejs-npm.log)"
    fi
    cp "$web_tree/kv248-view.html" "$web_tree/kv248-view.js" "$web_tree/kv248-view.wasm" "$web_root/"
    rifle="$repo/../shared/models/assimp-nonbsd"
    cp "$rifle/mar_rifle.3ds" "$rifle/m_rifl.bmp" "$web_root/models/" 2> /dev/null || say "no $rifle/mar_rifle.3ds"
    mkdir -p "$work/web-modules"
    cp "$repo/tests/web/package.json" "$repo/tests/web/package-lock.json" "$work/web-modules/"
    npm ci --prefix "$work/web-modules" --no-audit --no-fund --ignore-scripts --loglevel=error \
      > "$work/web-npm.log" 2>&1 || say "npm ci failed (see $work/web-npm.log)"
    python3 "$repo/tests/web/serve.py" start "$web_tree" "$work/web-server.json"
    say "web_page.js (gl-14 dropped on kv248-view.html, $runs runs)"
    NODE_PATH="$work/web-modules/node_modules" KV248_WEB_SERVER_STATE="$work/web-server.json" \
      node "$here/tools/web_page.js" "$gl14" "$runs" > "$work/web.json" 2> "$work/web.err" ||
      say "web_page.js failed (see $work/web.err)"
    python3 "$repo/tests/web/serve.py" stop "$work/web-server.json"
    if [ -f "$web_root/threejs/viewer.js" ] && [ -f "$web_root/models/mar_rifle.3ds" ]; then
      python3 "$repo/tests/web/serve.py" start "$web_root" "$work/web-root-server.json"
      say "first_picture.js (mar_rifle from a cold start: kv248-view.html and three.js, $runs runs)"
      NODE_PATH="$work/web-modules/node_modules" KV248_WEB_SERVER_STATE="$work/web-root-server.json" \
        node "$here/web/first_picture.js" models/mar_rifle.3ds "$runs" > "$work/web-first.json" \
        2> "$work/web-first.err" || say "first_picture.js failed (see $work/web-first.err)"
      python3 "$repo/tests/web/serve.py" stop "$work/web-root-server.json"
    fi
    # The desktop: the same file's Load in process, and a frame of it.
    program=$(find_program model_bench)
    if [ -n "$program" ]; then
      "$program" --benchmark_filter='^Load/gl-14/' --benchmark_repetitions="$repetitions" \
        --benchmark_report_aggregates_only=true --benchmark_out="$work/web-load_bench.json" \
        --benchmark_out_format=json > "$work/web-load.txt" 2>&1 ||
        say "model_bench gl-14 failed (see $work/web-load.txt)"
    fi
    program=$(find_program tools_bench)
    if [ -n "$program" ]; then
      LP_NUM_THREADS=0 "$program" --benchmark_filter='^modelScene/gl-14/' \
        --benchmark_repetitions="$repetitions" --benchmark_report_aggregates_only=true \
        --benchmark_out="$work/web-native_bench.json" --benchmark_out_format=json > "$work/web-native.txt" 2>&1 ||
        say "tools_bench gl-14 failed (see $work/web-native.txt)"
    fi
  fi
fi

# ---- hostile models: small files that ask for much ----
# Peak memory and time of each tool and of one Model_3DS::Load on each,
# beside the bound 256 MiB + 64 × the bytes read.
if section hostile; then
  rm -rf "$work/hostile"
  mkdir -p "$work/hostile"
  python3 "$here/model/hostile_models.py" "$work/hostile/gltf" > "$work/hostile/models.log" 2>&1 &&
    python3 "$here/model/hostile_3ds.py" "$work/hostile/3ds" >> "$work/hostile/models.log" 2>&1 ||
    say "could not write the hostile models (see $work/hostile/models.log)"
  load_peak=$(find_program model_3ds_load)
  hostile_args=()
  [ -n "$view" ] && hostile_args+=(--view "$view")
  [ -n "$thumbnailer" ] && hostile_args+=(--thumbnailer "$thumbnailer")
  [ -n "$convert" ] && hostile_args+=(--convert "$convert")
  [ -n "$load_peak" ] && hostile_args+=(--load "$load_peak")
  say "hostile_peaks.py"
  python3 "$here/tools/hostile_peaks.py" --gltf "$work/hostile/gltf" --threeds "$work/hostile/3ds" \
    "${hostile_args[@]}" --out "$work/hostile.json.tmp" 2> "$work/hostile.err" &&
    mv "$work/hostile.json.tmp" "$work/hostile.json" || say "hostile_peaks.py failed (see $work/hostile.err)"
fi

# ---- turntables: an animated WebP of 36 frames against the still PNG ----
# The whole program (hyperfine) and the files' sizes on two real models at
# 256 x 256, and where a turn's time goes in process (turntable_bench).
if section turntable && [ -n "$snapshot" ] && have hyperfine; then
  for m in "$repo/tests/data/3ds/assimp-nonbsd/mar_rifle.3ds" "$repo/../shared/models/assimp-nonbsd/jeep1.3ds"; do
    [ -f "$m" ] || { say "no turntable rows for $m: not there"; continue; }
    b=$(basename "$m" .3ds)
    say "turntable_vs_still.sh $b ($runs runs)"
    rm -rf "$work/turntable-$b"
    bash "$here/tools/turntable_vs_still.sh" "$snapshot" "$m" "$runs" "$work/turntable-$b" \
      > "$work/turntable-$b.log" 2>&1 || say "turntable_vs_still.sh $b failed (see $work/turntable-$b.log)"
  done
  gbench turntable_bench '.'
fi

# ---- SGI maps: what gl-117's models show, and the decoder beside its floors ----
gl117=/usr/share/games/gl-117
if section sgi; then
  if [ -n "$view" ] && [ -d "$gl117/models" ]; then
    say "map_counts.py over $gl117/models"
    python3 "$here/tools/map_counts.py" --view "$view" --texture-path "$gl117/textures" \
      --out "$work/sgi-maps.json" "$gl117/models" 2> "$work/sgi-maps.err" || say "map_counts.py: a model was refused"
    if [ -n "${KV248_REPORT_BEFORE_VIEW:-}" ]; then
      python3 "$here/tools/map_counts.py" --view "$KV248_REPORT_BEFORE_VIEW" --texture-path "$gl117/textures" \
        --out "$work/sgi-maps-before.json" "$gl117/models" 2>> "$work/sgi-maps.err" || true
      git -C "$(dirname "$KV248_REPORT_BEFORE_VIEW")" rev-parse --short HEAD > "$work/sgi-maps-before.txt" 2> /dev/null || true
    fi
  fi
  program=$(find_program texture_bench)
  if [ -n "$program" ]; then
    say "texture_bench SGI and PNG ($repetitions repetitions)"
    "$program" --benchmark_filter='^(sgi|png)' --benchmark_repetitions="$repetitions" \
      --benchmark_enable_random_interleaving=true --benchmark_report_aggregates_only=true \
      --benchmark_out="$work/sgi-texture_bench.json" --benchmark_out_format=json > "$work/sgi-texture.txt" 2>&1 ||
      say "texture_bench SGI failed (see $work/sgi-texture.txt)"
  fi
fi

# ---- the Python package (build-python/venv, built as test.sh builds it) ----
venv="$repo/build-python/venv"
if section python; then
  if [ ! -x "$venv/bin/python" ]; then
    say "making $venv"
    /usr/bin/python3 -m venv --system-site-packages "$venv"
  fi
  say "building the Python package into $venv"
  (cd "$repo" && CMAKE_BUILD_PARALLEL_LEVEL=4 "$venv/bin/pip" install --quiet --no-build-isolation --no-index .) \
    > "$work/python-build.log" 2>&1 || say "the Python package did not build (see $work/python-build.log)"
  peer=$(find_program python_peer_bench)
  if [ -n "$peer" ]; then
    # llvmpipe drawing on the calling thread: both sides alike, steadier on a busy machine.
    say "python_vs_library.py"
    LP_NUM_THREADS=0 "$venv/bin/python" "$here/python/python_vs_library.py" "$peer" > "$work/python-vs-library.txt" \
      2> "$work/python-vs-library.err" || say "python_vs_library.py failed (see $work/python-vs-library.err)"
  fi
  python_entries=600
  say "dask_throughput.py ($python_entries entries)"
  "$venv/bin/python" "$here/python/dask_throughput.py" "$python_entries" > "$work/python-dask.txt" \
    2> "$work/python-dask.err" || say "dask_throughput.py failed (see $work/python-dask.err)"
  # kv248-snapshot over the same folder: gl-117's models linked again and again, as the Dask run makes it.
  if [ -n "$snapshot" ] && [ -d "$gl117/models" ]; then
    folder="$work/python-models"
    rm -rf "$folder"; mkdir -p "$folder"
    mapfile -t gl117_models < <(ls "$gl117/models" | grep -i '\.3ds$' | sort)
    for (( i=0; i<python_entries; i++ )); do
      name=${gl117_models[$(( i % ${#gl117_models[@]} ))]}
      ln -s "$gl117/models/$name" "$folder/$(printf %04d "$i")-$name"
    done
    echo "$python_entries" > "$work/python-size.txt"
    dir=$work/out/python-snapshot
    slow_pair python-snapshot "1=$dir-1=$snapshot -j 1 -o $dir-1/ $folder" "4=$dir-4=$snapshot -j 4 -o $dir-4/ $folder"
    rm -rf "$dir-1" "$dir-4"
  fi
fi

# ---- shards: --shard K/3 one after another against the single run ----
# Each with one worker, over the test data's and the shared collection's
# models (their text file posing as a model fails in both, as it should).
if section shards && [ -d "$repo/../shared/models" ]; then
  sources=(-r "$repo/tests/data/3ds" "$(realpath -m "$repo/../shared/models")")
  for tool in snapshot convert convert-gltf; do
    program=$snapshot; extra=""
    [ "$tool" != snapshot ] && program=$convert
    [ "$tool" = convert-gltf ] && extra="--format gltf "
    [ -n "$program" ] || continue
    dir=$work/out/shards-$tool
    slow_pair --ignore-failure --all-runs "shards-$tool" "single=$dir-single=$program -j 1 $extra-o $dir-single/ ${sources[*]}" \
      "0/3=$dir-0=$program --shard 0/3 -j 1 $extra-o $dir-0/ ${sources[*]}" \
      "1/3=$dir-1=$program --shard 1/3 -j 1 $extra-o $dir-1/ ${sources[*]}" \
      "2/3=$dir-2=$program --shard 2/3 -j 1 $extra-o $dir-2/ ${sources[*]}"
    rm -rf "$dir-single" "$dir-0" "$dir-1" "$dir-2"
  done
fi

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
