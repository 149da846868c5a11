#!/usr/bin/env bash
# Builds the release tree and runs its whole test suite twice in a row while
# stress-ng keeps two cores busy: a test whose outcome hangs on timing fails
# here. Not part of CI: each pass takes several times as long as a plain one.
set -euo pipefail
cd "$(dirname "$0")/.."
export QT_QPA_PLATFORM=offscreen
if ! command -v stress-ng > /dev/null; then
  echo "stress-test: stress-ng is not installed (apt-get install stress-ng)" >&2
  exit 2
fi
scripts/build.sh build

# The load ends with this script, however it ends; the timeout is a last
# resort should the script itself be killed.
stress-ng --cpu 2 --timeout 4h --quiet &
stress=$!
stop_stress() {
  kill -TERM "$stress" 2> /dev/null || true
  wait "$stress" 2> /dev/null || true
}
trap stop_stress EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

start=$SECONDS
for pass in 1 2; do
  began=$SECONDS
  if ! (cd build && ctest --output-on-failure -j 2); then
    echo "stress-test: pass $pass failed after $((SECONDS - began)) s" >&2
    exit 1
  fi
  echo "stress-test: pass $pass passed in $((SECONDS - began)) s"
done
echo "stress-test: the suite passed twice beside stress-ng --cpu 2 in $((SECONDS - start)) s"
