#!/usr/bin/env bash
# Starts the desktop application under Xvfb and writes PNG pictures into the
# folder given (default docs/):
#   pixmarsh-window.png, pixmarsh-about.png  the window and its About box
#   pixmarsh-1024x600.png  the whole screen of a 1024 x 600 display with a
#                          window manager: the window fits, title bar included
#   pixmarsh-preview.png   the window with its preview, 1280 x 1024
#   pixmarsh-preview-1024x600.png  the same on a 1024 x 600 screen with a window manager
#   pixmarsh-run.png       the window while Test Now works (progress shown)
#   pixmarsh-failed.png    the window after a timer run that failed
#   pixmarsh-2x.png        the window on a display scaled 2x
#   pixmarsh-inplace.png   the question before Test Now would replace originals
#   pixmarsh-result.png    Test Now's result box after files failed
# Build first: scripts/build.sh build
set -euo pipefail
cd "$(dirname "$0")/.."
out=${1:-docs}
mkdir -p "$out"
out=$(cd "$out" && pwd)
app=$(pwd)/build/src/app/pixmarsh
[ -x "$app" ] || { echo "no $app: build with the app on first (scripts/build.sh build)" >&2; exit 1; }
# The window writes FORM.INI and its profile to the settings folder, and the
# run log to the state folder: keep them out of the user's.
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export XDG_RUNTIME_DIR="$work/run" XDG_CONFIG_HOME="$work/config" XDG_STATE_HOME="$work/state"
mkdir -p -m 700 "$XDG_RUNTIME_DIR"
profile="$XDG_CONFIG_HOME/pixmarsh/default.ini"

# A fresh settings folder for each picture, with a default profile of the
# lines given (none: the window's initial values).
settings() {
  rm -rf "$XDG_CONFIG_HOME"
  mkdir -p "$XDG_CONFIG_HOME/pixmarsh"
  [ $# -eq 0 ] || printf '%s\r\n' "$@" > "$profile"
}

# shot SCREEN MODE [env...]: the program's own picture of its window.
shot() {
  local screen=$1 mode=$2
  shift 2
  (cd "$work" && env "$@" timeout 120 xvfb-run -a -s "-screen 0 ${screen}x24" "$app" --screenshot "$out" "$mode")
}

settings
shot 1280x1024 window

# The whole 1024 x 600 screen, as a window manager frames the window.
settings
cat > "$work/fit.sh" <<EOF
openbox & wm=\$!
sleep 1
"$app" & app=\$!
sleep 4
import -window root "$out/pixmarsh-1024x600.png"
kill \$app \$wm
EOF
(cd "$work" && timeout 60 xvfb-run -a -s "-screen 0 1024x600x24" bash "$work/fit.sh")

# The preview beside the controls, on a large screen and on a 1024 x 600 one
# as a window manager frames the window.
mkdir -p "$work/photos"
convert -size 1600x1200 plasma:fractal -quality 92 "$work/photos/meadow.jpg"
preview_settings() {
  settings "directory=\"$work/photos/\"" "resizemethod=\"downsizebypixel\"" "width=\"800\"" "height=\"800\"" \
    "keepdimensionratio=true" "resamplemethod=\"Lanczos3\"" "imageformat=\"jpg\"" "quality=\"60\"" \
    "savein=\"[Source Directory]/web/\""
}
preview_settings
shot 1280x1024 preview
preview_settings
sed -e 's/pixmarsh-1024x600.png/pixmarsh-preview-1024x600.png/' "$work/fit.sh" > "$work/fit-preview.sh"
(cd "$work" && timeout 60 xvfb-run -a -s "-screen 0 1024x600x24" bash "$work/fit-preview.sh")

# A run at work: large pictures enlarged with the sharpest filter.
mkdir -p "$work/in"
convert -size 2400x1800 plasma:fractal -quality 90 "$work/in/p00.jpg"
for i in $(seq 1 15); do cp "$work/in/p00.jpg" "$work/in/p$(printf %02d "$i").jpg"; done
settings "resizemethod=\"2x\"" "resamplemethod=\"Lanczos3\"" "imageformat=\"png\"" \
  "savein=\"[Source Directory]/done/\"" "directory=\"$work/in/\"" "searchfor=\"*.jpg\""
shot 1024x600 run

# A timer run that fails: the output folder's place is taken by a file.
rm -rf "$work/in/done"
touch "$work/in/done"
settings "imageformat=\"jpg\"" "savein=\"[Source Directory]/done/\"" "directory=\"$work/in/\"" \
  "searchfor=\"p00.jpg\"" "settleseconds=\"0\""
shot 1024x600 failed

# A fresh profile with only the folder set: the outputs would replace their originals.
rm -rf "$work/in/done"
settings "directory=\"$work/in/\"" "searchfor=\"*.jpg\""
shot 1024x600 inplace

# Test Now over a folder of photos with a subfolder of files that are no
# pictures: the folder's own files go first, the run ends at the first broken
# file, and the box lists the failures and the files not tried.
mkdir -p "$work/mixed/incoming"
for i in 1 2 3; do convert -size 1600x1200 plasma:fractal -quality 95 "$work/mixed/photo$i.jpg"; done
for n in 41 42 43 44 45 46; do echo "not a picture" > "$work/mixed/incoming/scan-00$n.jpg"; done
settings "directory=\"$work/mixed/\"" "recursive" "savein=\"[Source Directory]/converted/\"" "quality=\"60\"" \
  "resizemethod=\"downsizebypercent\"" "percentage=\"50\""
shot 1024x600 result

# Scaled 2x: a 2048 x 1200 display drawn at twice the size.
settings
mkdir -p "$work/2x"
(cd "$work" && QT_SCALE_FACTOR=2 timeout 120 xvfb-run -a -s "-screen 0 2048x1200x24" "$app" --screenshot "$work/2x" window)
mv "$work/2x/pixmarsh-window.png" "$out/pixmarsh-2x.png"

ls -l "$out"/pixmarsh-*.png
