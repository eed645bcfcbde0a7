#!/usr/bin/env bash
# tools/screenshot.sh BUILD_DIR OUT.png: a fresh installation under a private
# X server with a notification area and a private session bus, filled with a
# sample run (passing, failing, implausible and incomplete components), the
# results window shown, and a PNG of the whole screen.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=$(cd "${1:?usage: tools/screenshot.sh BUILD_DIR OUT.png}" && pwd)
out=${2:?usage: tools/screenshot.sh BUILD_DIR OUT.png}
case "$out" in /*) ;; *) out="$PWD/$out" ;; esac
dde="$build/tools/driftsort-dde"

say() { printf 'screenshot: %s\n' "$*" >&2; }
fail() { say "$*"; exit 1; }

work=$(mktemp -d /tmp/driftsort-shot-XXXXXX)
xvfb_pid="" trayer_pid="" bus_pid="" program_pid=""
cleanup() {
  for pid in "$program_pid" "$trayer_pid" "$xvfb_pid" "$bus_pid"; do
    [ -n "$pid" ] && kill "$pid" 2>/dev/null || true
  done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

wait_until() {  # seconds command...: true once the command succeeds
  local limit=$1; shift
  for _ in $(seq $((limit * 10))); do "$@" >/dev/null 2>&1 && return 0; sleep 0.1; done
  return 1
}

"$here/x" install "$work/install" >/dev/null 2>&1 || fail "./x install $work/install failed"

n=$(( 100 + RANDOM % 400 ))
while [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ]; do n=$((n + 1)); done
Xvfb ":$n" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
xvfb_pid=$!
wait_until 5 test -e "/tmp/.X11-unix/X$n" || fail "Xvfb :$n did not start"
export DISPLAY=":$n"
trayer --edge top --align right --widthtype pixel --width 200 --height 24 >/dev/null 2>&1 &
trayer_pid=$!
wait_until 5 xdotool search --class trayer || fail "trayer did not start"

dbus-daemon --session --nofork --nopidfile --print-address=1 >"$work/bus" 2>/dev/null &
bus_pid=$!
wait_until 5 test -s "$work/bus" || fail "dbus-daemon printed no address"
export DBUS_SESSION_BUS_ADDRESS=$(head -n 1 "$work/bus")

( cd "$work/install" && exec env QT_QPA_PLATFORM=xcb ./DriftSort ) >"$work/program.log" 2>&1 &
program_pid=$!
wait_until 10 "$dde" request shua || { cat "$work/program.log" >&2; fail "the program does not serve its channel"; }
# The icon docks asynchronously.
wait_until 5 sh -c 'xwininfo -root -tree | grep -q "(\"DriftSort\" \"DriftSort\")  22x22"' || say "no tray icon seen"

# Waits until the poll took the code, i.e. shua reads 0 again.
run_code() {
  "$dde" poke shua "$1"
  wait_until 10 sh -c "[ \"\$('$dde' request shua | tr -d '\r\n')\" = 0 ]" || fail "code $1 was not taken"
}

# Readings of component h (1-based) at tag 25, 45 or 85, in mV. Batches 1 and
# 3 are complete; batch 2 only has its room readings. A few components drift
# beyond 11.2 mV, a few read implausibly (8000 mV and beyond).
reading() {
  awk -v h="$1" -v t="$2" 'BEGIN {
    a = 0.5 + (h * 37 % 23) / 10 - 1.1
    d = ((h * 13) % 17 - 8) / 2.0
    if (t == 25) v = a
    else if (t == 45) v = a + d
    else v = a - d / 2 + 0.8
    if ((h == 5 || h == 38) && t == 45) v = a + 14.6
    if (h == 12 && t == 85) v = a - 12.3
    if (h == 9) v = 8000.2
    if (h == 41) v = (t == 25 ? -8000 : t == 45 ? -8000.5 : -7999.8)
    printf "%.1f", v
  }'
}

"$dde" poke sss "768,11.2,25,-45,85"
for batch in 1 2 3; do
  for tag in 25 45 85; do
    [ "$batch" = 2 ] && [ "$tag" != 25 ] && continue
    line="$tag,$batch"
    for k in $(seq 1 16); do line="$line,$(reading $(( (batch - 1) * 16 + k )) "$tag")"; done
    "$dde" poke ddd "$line"
    run_code 1
  done
done
run_code 3
wait_until 5 sh -c 'xwininfo -name 试验报告 | grep -q IsViewable' || fail "the results window is not shown"
xdotool mousemove 1279 1023 >/dev/null 2>&1 || true
sleep 1
mkdir -p "$(dirname "$out")"
import -window root "$out"
say "wrote $out"
