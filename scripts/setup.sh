#!/usr/bin/env bash
# Installs every Debian package the project builds, tests and benchmarks with.
# Run as root on Debian 12. Safe to run again.
set -euo pipefail
export DEBIAN_FRONTEND=noninteractive
packages=(
  # build
  build-essential cmake ninja-build pkg-config clang libclang-rt-14-dev ccache
  # codecs and text
  libjpeg62-turbo-dev libpng-dev zlib1g-dev libopenjp2-7-dev libtiff-dev libgif-dev
  libfreetype-dev libfontconfig-dev fonts-liberation fonts-dejavu-core
  # colour profiles and metadata
  liblcms2-dev libexiv2-dev colord-data libgs-common libimage-exiftool-perl
  # HEIF/AVIF (libheif1 brings libde265, x265, libaom and dav1d), WebP, JPEG XL
  libheif-dev libwebp-dev libjxl-dev
  # desktop application
  qt6-base-dev qt6-base-dev-tools libgl-dev qt6-qpa-plugins
  # the translation template (lupdate)
  qt6-l10n-tools
  # tests
  googletest libgtest-dev stress-ng
  # independent decoders and encoders used by tests, fixtures and benchmarks
  imagemagick libtiff-tools libjpeg-turbo-progs libopenjp2-tools giflib-tools
  python3 python3-pil python3-numpy pngcheck liblcms2-utils
  libheif-examples webp libjxl-tools libavif-bin
  # the folder benchmark: real photographs and the reference thumbnailer
  mate-backgrounds libvips-tools
  # screenshots of the window
  xvfb xauth x11-apps openbox
  # Debian package (CPack: dpkg-shlibdeps, file) and validators of the installed files
  dpkg-dev file desktop-file-utils appstream man-db groff-base systemd bash-completion librsvg2-bin
  # the check of the package in a fresh Debian root (scripts/check-package.sh)
  debootstrap
)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
