#!/usr/bin/env bash
# Speed of the HEIF, AVIF, WebP and JPEG XL readers and the WebP and AVIF
# writers against libvips on the same files: a 12-megapixel photograph from
# mate-backgrounds (4000 x 3000 cut from Elephants_5640x3172.jpg), encoded by
# each format's own tool. Wall time, best of three, one file at a time.
#   read:  pixmarsh-cli to BMP (an uncompressed write)  vs  vips copy to .v (its raw format)
#   write: pixmarsh-cli from BMP at quality 70          vs  vips from .v at Q 70 (AVIF at the same speed)
# Usage: bench/modern_formats.sh [BUILD_DIR]
set -euo pipefail
build=${1:-build}
cli=$(realpath "$build/pixmarsh-cli")
photo=/usr/share/backgrounds/mate/abstract/Elephants_5640x3172.jpg
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

best() {  # best of three wall times of a command, in seconds
  local t best=
  for _ in 1 2 3; do
    local start=$(date +%s.%N)
    "$@" > /dev/null 2>&1
    t=$(echo "$(date +%s.%N) - $start" | bc)
    if [ -z "$best" ] || [ "$(echo "$t < $best" | bc)" = 1 ]; then best=$t; fi
  done
  printf '%.2f' "$best"
}

pixmarsh() {  # pixmarsh() FOLDER FORMAT: converts every file of FOLDER
  rm -rf "$work/out"
  printf 'directory="%s"\r\nsavein="%s/out/"\r\nimageformat="%s"\r\nquality="70"\r\n' "$1" "$work" "$2" > "$work/p.ini"
  "$cli" run --jobs 1 --profile "$work/p.ini"
}

vips crop "$photo" "$work/photo.png" 820 86 4000 3000
vips copy "$work/photo.png" "$work/photo.v"
mkdir -p "$work/heic" "$work/avif" "$work/webp" "$work/jxl" "$work/bmp"
heif-enc -q 80 "$work/photo.png" -o "$work/heic/photo.heic" > /dev/null
avifenc -s 6 --min 10 --max 30 "$work/photo.png" "$work/avif/photo.avif" > /dev/null
cwebp -quiet -q 80 "$work/photo.png" -o "$work/webp/photo.webp"
cjxl "$work/photo.png" "$work/jxl/photo.jxl" -d 1 2> /dev/null
vips copy "$work/photo.png" "$work/bmp/photo.bmp" 2> /dev/null || convert "$work/photo.png" "$work/bmp/photo.bmp"

echo "12 MP photo, 4000 x 3000; seconds, best of 3"
printf '%-6s %-6s %9s %9s\n' what format pixmarsh vips
for f in heic avif webp jxl; do
  printf '%-6s %-6s %9s %9s\n' read "$f" "$(best pixmarsh "$work/$f" bmp)" \
    "$(best vips copy "$work/$f/photo.$f" "$work/copy.v")"
done
printf '%-6s %-6s %9s %9s\n' write webp "$(best pixmarsh "$work/bmp" webp)" \
  "$(best vips webpsave "$work/photo.v" "$work/x.webp" --Q 70)"
# Our AV1 speed 7 is vips' effort 9 - 7 = 2.
printf '%-6s %-6s %9s %9s\n' write avif "$(best pixmarsh "$work/bmp" avif)" \
  "$(best vips heifsave "$work/photo.v" "$work/x.avif" --compression av1 --Q 70 --effort 2)"
for f in webp avif; do
  pixmarsh "$work/bmp" "$f" > /dev/null
  printf '%-6s %-6s %9s %9s\n' bytes "$f" "$(stat -c %s "$work/out/photo.$f")" "$(stat -c %s "$work/x.$f")"
done
