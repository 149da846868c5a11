#!/usr/bin/env bash
# Remakes the fixtures of TIFF and GIF files as other programs write them in
# the wild: L*a*b*, associated alpha, deep and float samples, CMYK of 16 bits
# and in JPEG, an impossible sample layout, and GIF faults. Made with
# ImageMagick, Pillow and libtiff's tools (raw2tiff, tiffcp).
set -euo pipefail
cd "$(dirname "$0")"
PY=/usr/bin/python3
IM=/usr/bin/convert
T=$(mktemp -d)
trap 'rm -rf "$T"' EXIT

# A colourful 12x8 source with pure white and black corners.
$IM rose: -crop 12x8+26+14 +repage -fill white -draw 'point 0,0' -fill black -draw 'point 11,7' -depth 8 "$T/src.ppm"
cp "$T/src.ppm" tiff_lab_source.ppm  # what the L*a*b* fixtures below must read back as

# --- CIE L*a*b* ---
$IM "$T/src.ppm" -colorspace Lab -depth 8 tiff_lab8.tif
$IM "$T/src.ppm" -colorspace Lab -depth 16 tiff_lab16.tif
# libtiff's raw2tiff over L*a*b* (D50) computed here from the sRGB source
# (Bradford adaptation): 8-bit CIELAB (a, b signed), 8-bit ICCLAB (a, b offset
# by 128), 16-bit CIELAB (L 0..65535, a and b signed in 1/256) and 8-bit
# ITULAB (default ranges a -85..85, b -75..125).
$PY - "$T" <<'PYEOF'
import sys, struct
t = sys.argv[1]
data = open(t + "/src.ppm", "rb").read()
rgb = data[-12 * 8 * 3:]
M = [[0.4360747, 0.3850649, 0.1430804], [0.2225045, 0.7168786, 0.0606169], [0.0139322, 0.0971045, 0.7141733]]
W = (0.96422, 1.0, 0.82521)
def lin(v):
    v /= 255
    return v / 12.92 if v <= 0.04045 else ((v + 0.055) / 1.055) ** 2.4
def f(t):
    return t ** (1 / 3) if t > (6 / 29) ** 3 else t / (3 * (6 / 29) ** 2) + 4 / 29
c8, i8, c16, itu = bytearray(), bytearray(), bytearray(), bytearray()
for k in range(0, len(rgb), 3):
    r, g, b = (lin(v) for v in rgb[k:k + 3])
    x, y, z = (m[0] * r + m[1] * g + m[2] * b for m in M)
    fx, fy, fz = f(x / W[0]), f(y / W[1]), f(z / W[2])
    L, A, B = 116 * fy - 16, 500 * (fx - fy), 200 * (fy - fz)
    c8 += bytes([round(L * 255 / 100), round(A) & 255, round(B) & 255])
    i8 += bytes([round(L * 255 / 100), round(A) + 128, round(B) + 128])
    c16 += struct.pack("<Hhh", round(L * 65535 / 100), round(A * 256), round(B * 256))
    itu += bytes([round(L * 255 / 100), round((A + 85) * 255 / 170), round((B + 75) * 255 / 200)])
open(t + "/cielab8.raw", "wb").write(c8)
open(t + "/icclab8.raw", "wb").write(i8)
open(t + "/cielab16.raw", "wb").write(c16)
open(t + "/itulab8.raw", "wb").write(itu)
PYEOF
raw2tiff -w 12 -l 8 -d byte -b 3 -p cielab "$T/cielab8.raw" tiff_cielab8_raw2tiff.tif
raw2tiff -w 12 -l 8 -d byte -b 3 -p icclab "$T/icclab8.raw" tiff_icclab8_raw2tiff.tif
raw2tiff -w 12 -l 8 -d short -L -b 3 -p cielab "$T/cielab16.raw" tiff_cielab16_raw2tiff.tif
raw2tiff -w 12 -l 8 -d byte -b 3 -p itulab "$T/itulab8.raw" tiff_itulab8_raw2tiff.tif

# --- Associated (premultiplied) and unassociated alpha ---
ALPHA=(-alpha set -channel A -fx '(i+j*3)/40' +channel)
$IM "$T/src.ppm" "${ALPHA[@]}" -depth 16 -define tiff:alpha=associated tiff_rgba16_assoc.tif
$IM "$T/src.ppm" "${ALPHA[@]}" -depth 8 -define tiff:alpha=associated -define tiff:tile-geometry=16x16 \
  tiff_rgba8_assoc_tiled.tif
$IM "$T/src.ppm" "${ALPHA[@]}" -depth 16 -define tiff:alpha=associated -interlace plane tiff_rgba16_assoc_planar.tif
$IM "$T/src.ppm" "${ALPHA[@]}" -depth 16 -define tiff:alpha=unassociated tiff_rgba16_unassoc.tif
$IM "$T/src.ppm" -colorspace gray "${ALPHA[@]}" -depth 8 -define tiff:alpha=associated tiff_graya8_assoc.tif

# --- Deep, float and CMYK samples ---
$IM -size 12x8 gradient:black-white -rotate 90 -colorspace gray -depth 12 tiff_gray12.tif
$IM "$T/src.ppm" -colorspace gray -depth 16 -compress zip tiff_gray16.tif
$IM "$T/src.ppm" -colorspace gray -depth 32 tiff_gray32.tif
$IM "$T/src.ppm" -depth 32 tiff_rgb32.tif
$IM "$T/src.ppm" -depth 32 -define quantum:format=floating-point tiff_rgb_float.tif 2> /dev/null \
  || test -s tiff_rgb_float.tif  # IM warns about its own tag 317 and exits 1
$IM "$T/src.ppm" -colorspace cmyk -depth 16 -compress zip tiff_cmyk16.tif
$IM "$T/src.ppm" -colorspace cmyk -depth 8 -compress jpeg -quality 95 tiff_cmyk_jpeg.tif
$IM "$T/src.ppm" -depth 12 -colorspace gray "$T/g12.tif"
tiffcp -t -w 16 -l 16 -c lzw "$T/g12.tif" tiff_gray12_tiled.tif

# --- An impossible layout: 65535 samples per pixel on rows 65535 wide ---
$PY - <<'PYEOF'
import struct
tags = [(256, 3, 65535), (257, 3, 1), (258, 3, 8), (259, 3, 1), (262, 3, 2), (273, 4, 256),
        (277, 3, 65535), (278, 3, 1), (279, 4, 6)]
d = b"II*\0" + struct.pack("<I", 8) + struct.pack("<H", len(tags))
for tag, typ, val in tags:
    d += struct.pack("<HHI", tag, typ, 1) + (struct.pack("<HH", val, 0) if typ == 3 else struct.pack("<I", val))
d += struct.pack("<I", 0)
d += bytes(256 - len(d)) + bytes(range(6))
open("tiff_spp65535.tif", "wb").write(d)
PYEOF

# --- Pages whose data cannot hold what they state (refused before allocating) ---
$PY - <<'PYEOF'
import struct, random
random.seed(1)
junk = bytes(random.getrandbits(8) for _ in range(2000))
def tiff(name, w, h, comp, tile=None):
    tags = [(256, 4, w), (257, 4, h), (258, 3, 8), (259, 3, comp), (262, 3, 2), (277, 3, 3)]
    if tile:
        tags += [(322, 4, tile[0]), (323, 4, tile[1]), (324, 4, 512), (325, 4, len(junk))]
    else:
        tags += [(273, 4, 512), (278, 4, h), (279, 4, len(junk))]
    d = b"II*\0" + struct.pack("<IH", 8, len(tags))
    for t, ty, v in sorted(tags):
        d += struct.pack("<HHI", t, ty, 1) + (struct.pack("<HH", v, 0) if ty == 3 else struct.pack("<I", v))
    d += struct.pack("<I", 0)
    open(name, "wb").write(d + bytes(512 - len(d)) + junk)
tiff("tiff_deflate_too_short.tif", 16384, 16384, 8)           # 2000 bytes of deflate cannot give 805 MB
tiff("tiff_tile_beyond_image.tif", 1, 1, 8, tile=(65536, 65536))  # one 12 GB tile for one pixel
tiff("tiff_zstd_not_data.tif", 2048, 2048, 50000)            # 2000 bytes that are no zstd stream
PYEOF

# --- GIF faults ---
$PY - <<'PYEOF'
import struct
def gif(w, h, code_size, data, sw=None, sh=None):
    d = b"GIF89a" + struct.pack("<HHBBB", sw if sw is not None else w, sh if sh is not None else h, 0x80, 0, 0)
    d += bytes([0, 0, 0, 255, 255, 255])
    d += bytes([0x2C]) + struct.pack("<HHHHB", 0, 0, w, h, 0)
    d += bytes([code_size]) + data + b";"
    return d
# A 4x2 image whose codes are 12 bits wide (minimum code size 11).
def lzw_plain(indices, min_size):
    size = min_size + 1
    codes = [1 << min_size] + indices + [(1 << min_size) + 1]
    bits = 0; n = 0; out = bytearray()
    for c in codes:
        bits |= c << n; n += size
        while n >= 8: out.append(bits & 255); bits >>= 8; n -= 8
    if n: out.append(bits & 255)
    return bytes([len(out)]) + bytes(out) + b"\0"
open("gif_code_size_11.gif", "wb").write(gif(4, 2, 11, lzw_plain([0, 1, 1, 0, 1, 0, 0, 1], 11)))
open("gif_zero_width.gif", "wb").write(gif(0, 2, 2, lzw_plain([0, 1], 2), sw=4))
open("gif_size_beyond_data.gif", "wb").write(gif(10000, 10000, 2, lzw_plain([0, 1, 1, 0], 2)))
PYEOF
