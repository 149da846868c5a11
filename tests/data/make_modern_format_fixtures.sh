#!/usr/bin/env bash
# Remakes the HEIF, AVIF, WebP and JPEG XL reader fixtures and the reference
# decodes of each format's own command-line tool (IM = ImageMagick convert,
# heif-enc/heif-convert from libheif-examples, avifenc from libavif-bin,
# cwebp/dwebp/img2webp from webp, cjxl/djxl from libjxl-tools).
# The reference of a HEIF or AVIF file is heif-convert's: the reader decodes
# through libheif, and that is libheif's own tool.
set -euo pipefail
cd "$(dirname "$0")"
src=$(mktemp -d)
trap 'rm -rf "$src"' EXIT
convert -seed 5 -size 24x16 plasma:fractal -depth 8 -define png:color-type=2 "$src/rgb.png"
convert -size 24x16 gradient:'#10e040-#f02080' -alpha set -channel A -fx 'i/w' +channel -depth 8 \
  -define png:color-type=6 "$src/rgba.png"
convert -seed 7 -size 24x16 plasma:fractal -depth 16 -define png:color-type=2 "$src/rgb16.png"
convert -size 24x16 gradient:'#000000-#ffffff' -depth 8 -define png:color-type=0 "$src/gray.png"
convert -size 24x16 xc:navy -define png:color-type=2 "$src/navy.png"
convert -size 24x16 xc:orange -define png:color-type=2 "$src/orange.png"
convert "$src/rgb.png" -quality 95 "$src/exif.jpg"
exiftool -q -overwrite_original -Artist="Heif Fixture" -XMP-dc:Title="Fixture title" "$src/exif.jpg"
cp "$src/exif.jpg" "$src/turned.jpg"
exiftool -q -overwrite_original -Orientation=6 -n "$src/turned.jpg"

heif-enc -q 90 "$src/rgb.png" -o heif_rgb.heic
heif-enc -q 90 "$src/rgba.png" -o heif_rgba.heic
heif-enc -q 90 -b 10 "$src/rgb16.png" -o heif_10bit.heic
heif-enc -q 80 "$src/navy.png" "$src/orange.png" -o heif_two_images.heic
heif-enc -q 90 "$src/exif.jpg" -o heif_exif.heic
avifenc -s 8 --min 10 --max 30 "$src/rgb.png" avif_rgb.avif > /dev/null
avifenc -s 8 "$src/rgba.png" avif_rgba.avif > /dev/null
avifenc -s 8 -d 10 "$src/rgb16.png" avif_10bit.avif > /dev/null
avifenc -s 8 -d 12 "$src/rgb16.png" avif_12bit.avif > /dev/null
avifenc -s 8 -y 400 "$src/gray.png" avif_gray.avif > /dev/null
cwebp -quiet -q 80 "$src/rgb.png" -o webp_lossy.webp
cwebp -quiet -q 80 -alpha_q 100 "$src/rgba.png" -o webp_lossy_rgba.webp
cwebp -quiet -lossless -exact "$src/rgba.png" -o webp_lossless_rgba.webp
cwebp -quiet -q 90 -metadata exif,xmp "$src/exif.jpg" -o webp_exif.webp
img2webp -loop 0 -lossless "$src/rgb.png" "$src/navy.png" "$src/orange.png" -o webp_three_frames.webp 2> /dev/null
convert "$src/rgba.png" -crop 10x6+8+4 +repage -define png:color-type=6 "$src/piece.png"
cwebp -quiet -lossless -exact "$src/piece.png" -o "$src/piece.webp"
cwebp -quiet -lossless "$src/navy.png" -o "$src/navy.webp"
webpmux -frame "$src/piece.webp" +100+4+2+0+b -frame "$src/navy.webp" +100+0+0+0-b -loop 0 -o webp_offset_frame.webp > /dev/null 2>&1
cjxl "$src/rgb.png" jxl_lossy.jxl -d 1 2> /dev/null
cjxl "$src/rgba.png" jxl_lossless_rgba.jxl -d 0 2> /dev/null
cjxl "$src/rgb16.png" jxl_16bit.jxl -d 0 2> /dev/null
cjxl "$src/gray.png" jxl_gray.jxl -d 0 2> /dev/null
cjxl "$src/turned.jpg" jxl_orientation6.jxl -j 0 -d 0 2> /dev/null
convert -delay 50 "$src/navy.png" "$src/orange.png" -loop 0 "$src/two.gif"
cjxl "$src/two.gif" jxl_two_frames.jxl -d 0 2> /dev/null

for f in heif_rgb heif_rgba heif_10bit; do heif-convert $f.heic ${f}_ref.png > /dev/null; done
for f in avif_rgb avif_rgba avif_10bit avif_12bit avif_gray; do heif-convert $f.avif ${f}_ref.png > /dev/null; done
for f in webp_lossy webp_lossy_rgba webp_lossless_rgba; do dwebp -quiet $f.webp -o ${f}_ref.png; done
for f in jxl_lossy jxl_lossless_rgba jxl_16bit jxl_gray jxl_orientation6; do djxl $f.jxl ${f}_ref.png 2> /dev/null; done
