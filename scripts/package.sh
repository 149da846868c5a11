#!/usr/bin/env bash
# Builds the Debian package pixmarsh_<version>_<arch>.deb with CPack into the
# folder given (default dist/). Its runtime dependencies are computed from the
# binaries by dpkg-shlibdeps. Extra arguments go to cmake's configure step.
set -euo pipefail
cd "$(dirname "$0")/.."
out=${1:-dist}
shift || true
dir=build-package
launcher=()
if command -v ccache > /dev/null; then
  launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
  export CCACHE_BASEDIR=$PWD
fi
cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_INSTALL_PREFIX=/usr \
  -DPIXMARSH_TESTS=OFF -DPIXMARSH_APP=ON "${launcher[@]}" "$@" > /dev/null
grep -q '^Qt6_DIR:PATH=.*-NOTFOUND' "$dir/CMakeCache.txt" && { echo "Qt 6 not found: run scripts/setup.sh" >&2; exit 1; }
cmake --build "$dir" -j "$(nproc)"
[ -x "$dir/src/app/pixmarsh" ] || { echo "the desktop application was not built" >&2; exit 1; }
(cd "$dir" && cpack -G DEB > cpack.log) || { cat "$dir/cpack.log" >&2; exit 1; }
mkdir -p "$out"
deb=$(ls "$dir"/pixmarsh_*.deb)
mv -f "$deb" "$out/"
deb=$out/$(basename "$deb")
dpkg-deb --field "$deb" Package Version Architecture Depends
echo "package: $deb"
