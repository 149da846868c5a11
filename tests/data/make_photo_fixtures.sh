#!/usr/bin/env bash
# Remakes the fixtures of upright pictures, colour profiles and metadata
# (photo_*). Pillow = Debian's /usr/bin/python3 with python3-pil (its
# ImageCms is LittleCMS); exiftool = libimage-exiftool-perl; profiles from
# colord-data and libgs-common (ghostscript's).
set -euo pipefail
cd "$(dirname "$0")"
/usr/bin/python3 - <<'PY'
from PIL import Image, ImageCms
import io

# The upright picture: 40 x 24, a smooth colour ramp with a dark block near
# the top left corner, so every turn and mirror shows.
up = Image.new("RGB", (40, 24))
for y in range(24):
    for x in range(40):
        up.putpixel((x, y), (30 + 5 * x, 20 + 8 * y, 200 - 3 * x - 2 * y))
for y in range(2, 8):
    for x in range(3, 12):
        up.putpixel((x, y), (20, 20, 40))
up.save("photo_upright.png")
up.save("photo_upright.jpg", quality=95, subsampling=0)
up.save("photo_upright.tif")

# Stored pictures: the upright one moved back by each tag's inverse move.
back = {1: None, 2: Image.Transpose.FLIP_LEFT_RIGHT, 3: Image.Transpose.ROTATE_180,
        4: Image.Transpose.FLIP_TOP_BOTTOM, 5: Image.Transpose.TRANSPOSE, 6: Image.Transpose.ROTATE_90,
        7: Image.Transpose.TRANSVERSE, 8: Image.Transpose.ROTATE_270}
for tag, move in back.items():
    stored = up if move is None else up.transpose(move)
    stored.save(f"photo_orient{tag}.png")
    stored.save(f"photo_orient{tag}.jpg", quality=95, subsampling=0)
    stored.save(f"photo_orient{tag}.tif")

# Wide gamut: saturated colours tagged Adobe RGB (1998), and the same pixels
# converted to sRGB by LittleCMS (perceptual) as the reference.
adobe = ImageCms.getOpenProfile("/usr/share/color/icc/colord/AdobeRGB1998.icc")
srgb = ImageCms.createProfile("sRGB")
wide = Image.new("RGB", (32, 16))
for y in range(16):
    for x in range(32):
        wide.putpixel((x, y), ((x * 8) % 256, 255 - y * 16, (x * y * 3) % 256))
wide.save("photo_adobergb.png", icc_profile=adobe.tobytes())
ImageCms.profileToProfile(wide, adobe, srgb, renderingIntent=0).save("photo_adobergb_srgb_ref.png", icc_profile=None)

# Gray with a gray profile (ghostscript's sgray.icc): a ramp, and its sRGB
# conversion by LittleCMS.
grayProfile = ImageCms.getOpenProfile("/usr/share/color/icc/ghostscript/sgray.icc")
gray = Image.new("L", (32, 16))
for y in range(16):
    for x in range(32):
        gray.putpixel((x, y), (x * 8 + y) % 256)
gray.save("photo_gray_profile.png", icc_profile=grayProfile.tobytes())
ImageCms.profileToProfile(gray, grayProfile, srgb, renderingIntent=0, outputMode="RGB").save(
    "photo_gray_srgb_ref.png", icc_profile=None)

# CMYK: a press profile, written by Pillow as an Adobe (inverted) CMYK JPEG.
cmykProfile = ImageCms.getOpenProfile("/usr/share/color/icc/ghostscript/ps_cmyk.icc")
cmyk = Image.new("CMYK", (32, 16))
for y in range(16):
    for x in range(32):
        cmyk.putpixel((x, y), ((x * 8) % 256, y * 16, (255 - x * 8) % 256, (x * y) % 96))
cmyk.save("photo_cmyk.jpg", quality=98, icc_profile=cmykProfile.tobytes())
decoded = Image.open("photo_cmyk.jpg")
decoded.load()
ImageCms.profileToProfile(decoded, cmykProfile, srgb, renderingIntent=0, outputMode="RGB").save(
    "photo_cmyk_srgb_ref.png", icc_profile=None)
PY

# YCbCr JPEG in TIFF (what libtiff's RGBA interface decodes), by tiffcp.
for tag in 1 2 3 4 5 6 7 8; do
  tiffcp -c jpeg:95 photo_orient$tag.tif photo_orient${tag}_jpeg.tif
  for f in photo_orient$tag.png photo_orient$tag.jpg photo_orient$tag.tif photo_orient${tag}_jpeg.tif; do
    exiftool -q -overwrite_original -Orientation=$tag -n "$f"
  done
done

# A photograph's metadata: camera, author, comment and a GPS position in EXIF
# and XMP, an orientation of 1.
cp photo_upright.jpg photo_gps.jpg
exiftool -q -overwrite_original -Make=Pixcam -Model=P1 -Artist="Ann Example" -Orientation=1 -n \
  -GPSLatitude=48.8584 -GPSLatitudeRef=N -GPSLongitude=2.2945 -GPSLongitudeRef=E \
  -XMP-dc:Creator="Ann Example" -XMP-exif:GPSLatitude=48.8584 -XMP-exif:GPSLongitude=2.2945 \
  -Comment="holiday" photo_gps.jpg
