#!/usr/bin/env bash
# Checks the Debian package on a fresh Debian 12 root without build tools:
# debootstrap bookworm into a scratch folder, chroot into it, install the
# package with apt-get, and, as a normal user, run pixmarsh-cli with the
# per-user default profile and start the window under Xvfb.
# Usage (as root): scripts/check-package.sh [PACKAGE.deb] [MIRROR]
# Needs debootstrap and network access to the Debian mirror; takes minutes,
# so CI does not run it. Set KEEP_ROOT=1 to keep the root for a look inside.
set -euo pipefail
cd "$(dirname "$0")/.."
deb=${1:-$(ls dist/pixmarsh_*.deb 2> /dev/null | tail -n 1)}
mirror=${2:-http://deb.debian.org/debian}
[ -f "$deb" ] || { echo "no package: build it with scripts/package.sh" >&2; exit 1; }
[ "$(id -u)" = 0 ] || { echo "run as root (debootstrap and chroot)" >&2; exit 1; }
command -v debootstrap > /dev/null || { echo "debootstrap is missing: run scripts/setup.sh" >&2; exit 1; }
start=$SECONDS
step() { echo "== $* ($((SECONDS - start)) s)"; }

root=$(mktemp -d /tmp/pixmarsh-root.XXXXXX)
chmod 755 "$root"  # it becomes "/": every user must be able to enter it
cleanup() {
  for m in dev/pts dev proc; do mountpoint -q "$root/$m" && umount -l "$root/$m"; done
  [ "${KEEP_ROOT:-0}" = 1 ] && echo "root kept in $root" || rm -rf "$root"
}
trap cleanup EXIT

step "debootstrap bookworm from $mirror"
debootstrap --variant=minbase bookworm "$root" "$mirror" > "$root.debootstrap.log" 2>&1 \
  || { tail -n 20 "$root.debootstrap.log" >&2; echo "debootstrap failed: is $mirror reachable?" >&2; exit 1; }
rm -f "$root.debootstrap.log"
mount -t proc proc "$root/proc"
mount --bind /dev "$root/dev"
mount --bind /dev/pts "$root/dev/pts"
cp /etc/resolv.conf "$root/etc/resolv.conf"
cp "$deb" "$root/tmp/"
mkdir -p "$root/tmp/samples" && cp samples/images/* "$root/tmp/samples/"
in_root() { chroot "$root" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin LANG=C.UTF-8 DEBIAN_FRONTEND=noninteractive "$@"; }

step "apt-get install ./$(basename "$deb")"
in_root apt-get update -qq
in_root sh -c "cd /tmp && apt-get install -y -qq ./$(basename "$deb")" > "$root/tmp/install.log" 2>&1 \
  || { cat "$root/tmp/install.log" >&2; exit 1; }
echo "$(grep -c '^Setting up' "$root/tmp/install.log") packages set up"

step "no build tools came with it"
build_tools=$(in_root dpkg-query -W -f '${Package}\n' | grep -E -- '-dev$|^(gcc|g\+\+|cpp|clang|cmake|make|ninja-build|pkg-config|qt6-base-dev-tools)(-[0-9]+)?$' || true)
[ -z "$build_tools" ] || { echo "build packages installed: $build_tools" >&2; exit 1; }

step "a normal user converts a folder with pixmarsh-cli run (no --profile)"
in_root useradd -m -s /bin/bash marsh
as_user() { in_root runuser -u marsh -- /usr/bin/env HOME=/home/marsh USER=marsh "$@"; }
as_user pixmarsh-cli --version
as_user sh -c '
  set -e
  mkdir -p ~/in ~/.config/pixmarsh
  cp /tmp/samples/* ~/in/
  printf "%s\r\n" "directory=\"$HOME/in/\"" "resizemethod=\"downsizebypixel\"" "width=\"64\"" "height=\"64\"" \
    "keepdimensionratio=true" "textcaption=\"Pixmarsh\"" "textfont=\"Arial\"" "textsize=\"10\"" \
    "imageformat=\"png\"" "savein=\"[Source Directory]/done/\"" > ~/.config/pixmarsh/default.ini
  pixmarsh-cli run'
outputs=$(ls "$root/home/marsh/in/done/" | wc -l)
inputs=$(ls "$root/tmp/samples/" | wc -l)
echo "$outputs outputs from $inputs inputs"
[ "$outputs" -ge 1 ] || { echo "no output written" >&2; exit 1; }
for f in "$root"/home/marsh/in/done/*.png; do
  [ "$(head -c 8 "$f" | od -An -tx1 | tr -d ' ')" = 89504e470d0a1a0a ] || { echo "$f is no PNG" >&2; exit 1; }
done
as_user fc-match Arial

step "the window under Xvfb writes its profile to ~/.config/pixmarsh/ (xvfb, xauth installed for the test)"
in_root apt-get install -y -qq --no-install-recommends xvfb xauth > /dev/null 2>&1
in_root useradd -m -s /bin/bash fresh
as_fresh() { in_root runuser -u fresh -- /usr/bin/env HOME=/home/fresh USER=fresh "$@"; }
as_fresh sh -c 'xvfb-run -a pixmarsh start > /tmp/window.log 2>&1 & 
  for i in $(seq 1 150); do [ -f ~/.config/pixmarsh/default.ini ] && break; sleep 0.2; done
  pkill -u fresh -x pixmarsh || true; sleep 1'
[ -f "$root/home/fresh/.config/pixmarsh/default.ini" ] \
  || { cat "$root/tmp/window.log" >&2; echo "pixmarsh start wrote no ~/.config/pixmarsh/default.ini" >&2; exit 1; }
echo "~/.config/pixmarsh/default.ini: $(wc -l < "$root/home/fresh/.config/pixmarsh/default.ini") lines"
# The window's placement is written when it closes: the screenshot mode closes it.
as_fresh sh -c 'mkdir -p ~/shots && xvfb-run -a pixmarsh --screenshot ~/shots > /tmp/screenshot.log 2>&1'
[ -f "$root/home/fresh/.config/pixmarsh/FORM.INI" ] \
  || { cat "$root/tmp/screenshot.log" >&2; echo "no ~/.config/pixmarsh/FORM.INI" >&2; exit 1; }
echo "~/.config/pixmarsh/FORM.INI written; folder mode $(stat -c %a "$root/home/fresh/.config/pixmarsh")"
cp "$root/home/fresh/shots/pixmarsh-window.png" "${SHOT_TO:-/tmp}/pixmarsh-installed-window.png" 2> /dev/null || true

step "package checked"
