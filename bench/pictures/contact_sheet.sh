#!/usr/bin/env bash
# Renders every real 3DS file we have with kv248-snapshot and with f3d, the
# same size and from about the same place, and lays the pairs side by side
# on contact sheets, kv248 on the left of each pair, for a person to compare.
#
#   bench/pictures/contact_sheet.sh BUILD_DIR [OUT_DIR]
#
# The files: Debian's gl-117 game models (used where installed, never copied),
# the sample files in ../shared/models and those in tests/data (each file
# once, by content). OUT_DIR (default /tmp/kv248-pictures) gets kv248/ and
# f3d/ with one PNG per file (and what each tool said, in a .log beside it),
# contact-sheet.png with every pair, and sheet-N.png with 24 pairs each, small
# enough to look at whole. f3d runs once per file in one Xvfb (xvfb-run).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
build=${1:?usage: contact_sheet.sh BUILD_DIR [OUT_DIR]}
out=${2:-/tmp/kv248-pictures}
snapshot="$build/tools/snapshot/kv248-snapshot"
size=256
for tool in "$snapshot" f3d xvfb-run montage md5sum; do
  command -v "$tool" >/dev/null || { echo "contact_sheet.sh: $tool is missing" >&2; exit 1; }
done
rm -rf "$out/kv248" "$out/f3d" "$out"/sheet-*.png "$out/contact-sheet.png"
mkdir -p "$out/kv248" "$out/f3d"

# Each file once, by content; named after its folder and file.
declare -A seen
files=()
names=()
while IFS= read -r -d '' file; do
  sum=$(md5sum <"$file" | cut -d' ' -f1)
  [[ -n ${seen[$sum]:-} ]] && continue
  seen[$sum]=1
  files+=("$file")
  names+=("$(basename "$(dirname "$file")")-$(basename "$file" | sed 's/\.[^.]*$//')")
done < <(find /usr/share/games/gl-117/models "$root/../shared/models" "$root/tests/data" \
           -type f -iname '*.3ds' -print0 2>/dev/null | sort -z)
echo "contact_sheet.sh: ${#files[@]} files"

# kv248 looks from 20 degrees above, unturned: f3d is put at the same
# elevation. kv248 turns the file's z axis up; f3d is told to.
list="$out/files.txt"
: >"$list"
for i in "${!files[@]}"; do
  printf '%s\t%s\n' "${names[$i]}" "${files[$i]}" >>"$list"
  "$snapshot" --angle 0 --size "${size}x${size}" -o "$out/kv248/${names[$i]}.png" "${files[$i]}" \
    >"$out/kv248/${names[$i]}.log" 2>&1 || echo "kv248-snapshot failed on ${files[$i]} (see its .log)"
done
export out size list
xvfb-run -a -s "-screen 0 1024x768x24" bash -c '
  while IFS=$(printf "\t") read -r name file; do
    timeout 120 f3d --up=+Z --camera-elevation-angle=20 --resolution=$size,$size \
      --output="$out/f3d/$name.png" "$file" >"$out/f3d/$name.log" 2>&1 \
      || echo "f3d failed on $file (see its .log)"
  done <"$list"'

# Sheets of 24 pairs: kv248 left, f3d right, the name under both.
pairs=()
for name in "${names[@]}"; do
  pair="$out/pair-$name.png"
  for side in kv248 f3d; do
    [[ -s $out/$side/$name.png ]] || convert -size ${size}x${size} xc:magenta "$out/$side/$name.png"
  done
  montage -label "$name" "$out/kv248/$name.png" -label "f3d" "$out/f3d/$name.png" \
    -tile 2x1 -geometry +1+0 -font DejaVu-Sans -pointsize 11 "$pair"
  pairs+=("$pair")
done
montage "${pairs[@]}" -tile 4x -geometry +4+4 -background '#888' "$out/contact-sheet.png"
sheet=1
for ((i = 0; i < ${#pairs[@]}; i += 24)); do
  montage "${pairs[@]:i:24}" -tile 4x -geometry +4+4 -background '#888' "$out/sheet-$sheet.png"
  sheet=$((sheet + 1))
done
rm -f "${pairs[@]}"
ls "$out"/contact-sheet.png "$out"/sheet-*.png
