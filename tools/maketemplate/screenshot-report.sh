#!/usr/bin/env bash
# Renders the three sheets of a report from a seeded run to one PNG:
# screenshot-report.sh INSTALL_DIR OUT.png, on an installation that ./x made
# for it (and that the script uses up).
set -euo pipefail
inst=$(realpath "$1") out=$(realpath -m "$2")
work=$(mktemp -d /tmp/driftsort-shot-XXXXXX)
bus_pid="" prog_pid=""
cleanup() {
  [ -n "$prog_pid" ] && kill "$prog_pid" 2>/dev/null || true
  [ -n "$bus_pid" ] && kill "$bus_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
read -r DBUS_SESSION_BUS_ADDRESS bus_pid < <(dbus-daemon --session --fork --print-address=1 --print-pid=1 | paste -s -d ' ')
export DBUS_SESSION_BUS_ADDRESS QT_QPA_PLATFORM=offscreen
"$inst/DriftSort" 2>/dev/null & prog_pid=$!
for _ in $(seq 100); do gdbus introspect --session -d dde.DriftSort -o /dde >/dev/null 2>&1 && break; sleep 0.1; done
"$inst/driftsort-hostsim" --seed 1 --quiet
kill "$prog_pid"; wait "$prog_pid" 2>/dev/null || true; prog_pid=""
"$inst/driftsort-report" "$inst" "$work/report.xls"
# The office's own PDF export, with a profile of its own; first page of each sheet.
soffice=/usr/lib/libreoffice/program/soffice
"$soffice" -env:UserInstallation=file://"$work/profile" --headless --norestore \
  --convert-to pdf --outdir "$work" "$work/report.xls" >/dev/null 2>&1
pages=$(pdfinfo "$work/report.pdf" | awk '/^Pages:/ {print $2}')
pdftoppm -r 60 -png "$work/report.pdf" "$work/page"
# The report sheet fills the first pages, one page wide; the yield sheet and
# the board map take one page each. Shown: the first report page, the yield, the map.
shopt -s nullglob
files=("$work"/page-*.png)
n=${#files[@]}
montage "${files[0]}" "${files[$((n - 2))]}" "${files[$((n - 1))]}" -tile 3x1 -geometry +4+4 "$out"
echo "wrote $out ($pages pages in the PDF)" >&2
