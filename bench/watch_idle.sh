#!/usr/bin/env bash
# Idle CPU time of `pixmarsh-cli watch`: a watch on an empty folder, after its
# first run, over a quiet period (60 s unless given); prints the user and
# system CPU time the process used meanwhile, from /proc/PID/stat.
# Usage: bench/watch_idle.sh [BUILD_DIR] [SECONDS]
set -euo pipefail
build=${1:-build}
seconds=${2:-60}
cli=$(realpath "$build/pixmarsh-cli")
work=$(mktemp -d)
trap 'kill "$pid" 2>/dev/null || true; rm -rf "$work"' EXIT
mkdir -p "$work/in" "$work/sub/a" "$work/state"
printf 'directory="%s"\r\nrecursive\r\ninterval="60"\r\n' "$work/in" > "$work/p.ini"
: > "$work/log"
XDG_STATE_HOME=$work/state "$cli" watch --profile "$work/p.ini" > "$work/log" 2>&1 &
pid=$!
until grep -q "next run in" "$work/log"; do sleep 0.1; done
ticks=$(getconf CLK_TCK)
cpu() { awk '{print $14 + $15}' "/proc/$pid/stat"; }  # utime + stime, in clock ticks
wakeups() { awk '/^(voluntary|nonvoluntary)_ctxt_switches/ {n += $2} END {print n}' "/proc/$pid/status"; }
before=$(cpu); switches=$(wakeups)
sleep "$seconds"
after=$(cpu); switches_after=$(wakeups)
echo "watch idle over ${seconds} s: $(( (after - before) * 1000 / ticks )) ms CPU (user+system)," \
     "$(( switches_after - switches )) context switches"
