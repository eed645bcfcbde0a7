#!/usr/bin/env bash
# The Win32 results window under Wine on a seeded database, as a picture:
#   tests/win32/screenshot.sh BUILD_DIR OUT.png
# BUILD_DIR is a MinGW build with the adapters (win32_seeded_window.exe built).
# Uses the display in DISPLAY, or a private Xvfb.
set -euo pipefail
build=$(cd "${1:?usage: screenshot.sh BUILD_DIR OUT.png}" && pwd)
out=${2:?usage: screenshot.sh BUILD_DIR OUT.png}
export PATH="/usr/lib/wine:$PATH" WINEDEBUG=-all WINEPREFIX="$build/screenshot-prefix"
xvfb=""; program=""
trap '[ -n "$program" ] && kill "$program" 2>/dev/null; [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null; true' EXIT
if [ -z "${DISPLAY:-}" ]; then
  n=$((90 + RANDOM % 400))
  while [ -e "/tmp/.X11-unix/X$n" ]; do n=$((n + 1)); done
  Xvfb ":$n" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
  xvfb=$!
  export DISPLAY=":$n"
  for _ in $(seq 50); do [ -e "/tmp/.X11-unix/X$n" ] && break; sleep 0.1; done
fi
mkdir -p "$WINEPREFIX"
# A station's Chinese Windows links its dialog fonts to a font with the
# glyphs; here that is WenQuanYi Micro Hei.
for face in "MS Sans Serif" "Tahoma" "MS Shell Dlg"; do
  wine64 reg add 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\FontLink\SystemLink' /v "$face" \
    /t REG_MULTI_SZ /d 'wqy-microhei.ttc,WenQuanYi Micro Hei' /f >/dev/null 2>&1
done
wine64 "$build/tests/win32/win32_seeded_window.exe" >/dev/null 2>&1 &
program=$!
id=""
for _ in $(seq 100); do
  id=$(xwininfo -root -tree | awk '/"试验报告"/ {print $1; exit}')
  [ -n "$id" ] && break
  sleep 0.2
done
[ -n "$id" ] || { echo "the window did not appear" >&2; exit 1; }
sleep 1.5 # drawn
import -window "$id" "$out"
echo "wrote $out"
