#!/usr/bin/env bash
# Installs a build (cmake --install into a scratch DESTDIR) and checks the
# installed files with their own validators: the desktop entry, the AppStream
# data, both manual pages, the systemd user unit, the icons and the shell
# completion; then starts the installed programs as a user would.
# Usage: scripts/check-install.sh BUILD-FOLDER
# Exit status 0: all passed; 1: something failed; 77: nothing failed but a
# validator is not installed (scripts/setup.sh installs them all).
set -euo pipefail
build=$(cd "${1:?usage: $0 BUILD-FOLDER}" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
dest=$work/dest
DESTDIR=$dest cmake --install "$build" > "$work/install.log"
prefix=$(sed -n 's/^CMAKE_INSTALL_PREFIX:PATH=//p' "$build/CMakeCache.txt")
root=$dest$prefix

failed=0 skipped=0
pass() { echo "ok:   $*"; }
fail() { echo "FAIL: $*"; failed=1; }
skip() { echo "SKIP: $* (not installed; scripts/setup.sh installs it)"; skipped=1; }
have() { command -v "$1" > /dev/null; }

expect_file() { [ -f "$root/$1" ] || fail "not installed: $prefix/$1"; }
expect_file bin/pixmarsh-cli
expect_file share/applications/org.pixmarsh.pixmarsh.desktop
expect_file share/metainfo/org.pixmarsh.pixmarsh.metainfo.xml
expect_file share/man/man1/pixmarsh.1.gz
expect_file share/man/man1/pixmarsh-cli.1.gz
expect_file share/bash-completion/completions/pixmarsh-cli
expect_file share/icons/hicolor/scalable/apps/pixmarsh.svg
expect_file lib/systemd/user/pixmarsh-watch.service
expect_file lib/systemd/user/pixmarsh-watch@.service
app_built=0
if grep -q '^PIXMARSH_APP:BOOL=ON' "$build/CMakeCache.txt" && [ -x "$build/src/app/pixmarsh" ]; then
  app_built=1
  expect_file bin/pixmarsh
  expect_file share/pixmarsh/pixmarsh.html
fi

if have desktop-file-validate; then
  out=$(desktop-file-validate "$root/share/applications/org.pixmarsh.pixmarsh.desktop" 2>&1) && [ -z "$out" ] \
    && pass "desktop-file-validate" || fail "desktop-file-validate: $out"
else skip desktop-file-validate; fi

if have appstreamcli; then
  out=$(appstreamcli validate --no-net --pedantic "$root/share/metainfo/org.pixmarsh.pixmarsh.metainfo.xml" 2>&1) \
    && pass "appstreamcli validate" || fail "appstreamcli validate: $out"
else skip appstreamcli; fi

if have man; then
  for page in pixmarsh pixmarsh-cli; do
    # --warnings makes groff report every malformed request.
    if out=$(MANWIDTH=80 man --warnings -l "$root/share/man/man1/$page.1.gz" 2>&1 > "$work/$page.txt") \
        && [ -z "$out" ] && grep -q "^PROFILE" "$work/$page.txt" && grep -q "processonce" "$work/$page.txt"; then
      pass "man -l $page.1"
    else
      fail "man -l $page.1: ${out:-no PROFILE section with every key}"
    fi
  done
else skip man; fi

if have systemd-analyze; then
  # Verified as it will be at its place: its ExecStart names the installed
  # program, here under DESTDIR; man: references resolve in the installed pages.
  unit=$work/unit/pixmarsh-watch.service
  mkdir -p "$work/unit" "$work/runtime"
  sed "s|ExecStart=$prefix/bin/|ExecStart=$root/bin/|" "$root/lib/systemd/user/pixmarsh-watch.service" > "$unit"
  grep -q "^ExecStart=$root/bin/pixmarsh-cli watch$" "$unit" || fail "pixmarsh-watch.service: ExecStart is not $prefix/bin/pixmarsh-cli watch"
  grep -q '^Restart=on-failure$' "$unit" || fail "pixmarsh-watch.service: no Restart=on-failure"
  if out=$(XDG_RUNTIME_DIR=$work/runtime MANPATH=$root/share/man systemd-analyze --user verify "$unit" 2>&1); then
    pass "systemd-analyze --user verify"
  else
    fail "systemd-analyze --user verify: $out"
  fi
  # The template unit, verified as an instance of it.
  instance=$work/unit/pixmarsh-watch@photos.service
  sed "s|ExecStart=$prefix/bin/|ExecStart=$root/bin/|" "$root/lib/systemd/user/pixmarsh-watch@.service" > "$instance"
  grep -q "^ExecStart=$root/bin/pixmarsh-cli watch --profile %E/pixmarsh/%i.ini$" "$instance" \
    || fail "pixmarsh-watch@.service: ExecStart does not watch %E/pixmarsh/%i.ini"
  grep -q '^ConditionPathExists=%E/pixmarsh/%i.ini$' "$instance" \
    || fail "pixmarsh-watch@.service: no condition on its profile"
  if out=$(XDG_RUNTIME_DIR=$work/runtime MANPATH=$root/share/man systemd-analyze --user verify "$instance" 2>&1); then
    pass "systemd-analyze --user verify (template)"
  else
    fail "systemd-analyze --user verify pixmarsh-watch@photos.service: $out"
  fi
else skip systemd-analyze; fi

# Every PNG icon is as large as its folder says.
for png in "$root"/share/icons/hicolor/*x*/apps/pixmarsh.png; do
  size=$(basename "$(dirname "$(dirname "$png")")")
  got=$(python3 -c 'import struct,sys; d=open(sys.argv[1],"rb").read(24); print("%dx%d" % struct.unpack(">II", d[16:24]))' "$png")
  [ "$got" = "$size" ] || fail "icon $png is $got"
done
[ "$(ls "$root"/share/icons/hicolor/*x*/apps/pixmarsh.png | wc -l)" -ge 4 ] && pass "icons" || fail "icons: too few PNG sizes"

if [ -f /usr/share/bash-completion/bash_completion ]; then
  got=$(bash -c '
    source /usr/share/bash-completion/bash_completion
    source "$1"
    COMP_LINE="pixmarsh-cli run --pro"; COMP_POINT=${#COMP_LINE}
    COMP_WORDS=(pixmarsh-cli run --pro); COMP_CWORD=2
    _pixmarsh_cli; echo "${COMPREPLY[*]}"' _ "$root/share/bash-completion/completions/pixmarsh-cli")
  [ "$got" = "--profile --profile=" ] && pass "bash completion" || fail "bash completion offers '$got'"
else skip bash-completion; fi

# The installed programs as a user runs them: settings go to the user's folder.
out=$("$root/bin/pixmarsh-cli" --version) && [ -n "$out" ] && pass "pixmarsh-cli --version: $out" \
  || fail "pixmarsh-cli --version"
if [ $app_built = 1 ]; then
  config=$work/config
  HOME=$work/home XDG_CONFIG_HOME=$config XDG_RUNTIME_DIR=$work/runtime QT_QPA_PLATFORM=offscreen \
    "$root/bin/pixmarsh" start > "$work/app.log" 2>&1 &
  app=$!
  for _ in $(seq 1 100); do [ -f "$config/pixmarsh/default.ini" ] && break; sleep 0.2; done
  kill "$app" 2> /dev/null || true
  wait "$app" 2> /dev/null || true
  if [ -f "$config/pixmarsh/default.ini" ] && [ "$(stat -c %a "$config/pixmarsh")" = 700 ]; then
    pass "pixmarsh start writes \$XDG_CONFIG_HOME/pixmarsh/default.ini"
  else
    fail "pixmarsh start wrote no $config/pixmarsh/default.ini (or the folder is not private): $(cat "$work/app.log")"
  fi
fi

[ $failed = 0 ] || exit 1
[ $skipped = 0 ] || exit 77
echo "installed files pass"
