#!/usr/bin/env bash
# Checks DriftSort-setup.exe under Wine, in a folder of its own:
# - a silent installation puts the program, its data files and the logon
#   shortcut in place and lists the program with the installed programs;
# - installing again while the program runs ends it first and keeps what the
#   station changed;
# - the uninstaller, run while the program runs, ends the program the way it
#   is ended from outside, removes what the installation brought, the shortcut
#   and the entry, and keeps the station's data.
# usage: check-setup.sh SETUP.exe WORK_FOLDER
# The caller sets WINEPREFIX, PATH with wine64, and the locale of the stations.
set -euo pipefail
setup=$1 work=$2

say() { printf '%s\n' "$*" >&2; }
fail() { say "setup check: $*"; exit 1; }
win_path() { local p; p=$(realpath -m "$1"); printf 'Z:%s' "${p//\//\\}"; }
# Polls for a condition, up to $1 tenths of a second.
wait_until() {
  local tenths=$1 i
  shift
  for ((i = 0; i < tenths; i++)); do
    "$@" && return 0
    sleep 0.1
  done
  return 1
}

key='HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\DriftSort'
entry() { wine64 reg query "$key" 2>/dev/null | tr -d '\r'; }
no_entry() { ! wine64 reg query "$key" >/dev/null 2>&1; }

target="$work/setup-check"
startup="$WINEPREFIX/drive_c/users/$(id -un)/AppData/Roaming/Microsoft/Windows/Start Menu/Programs/StartUp"
rm -rf "$target"
rm -f "$startup/DriftSort.lnk"
wine64 reg delete "$key" /f >/dev/null 2>&1 || true

wine64 "$setup" /S /D="$(win_path "$target")"
for f in DriftSort.exe driftsort-dde.exe driftsort-results.exe driftsort-fleet.exe DData.mdb DDatak.mdb DReport.xls \
  NewTest_N.SPJ abc.ini installation.ini uninstall.exe; do
  [ -f "$target/$f" ] || fail "DriftSort-setup.exe did not install $f into $target"
done
[ ! -e "$target/E" ] && [ ! -e "$target/host" ] || fail "the installer brought the stand-ins for drive e: or the host"
[ -f "$startup/DriftSort.lnk" ] || fail "DriftSort-setup.exe made no Startup shortcut"
listed=$(entry) || fail "DriftSort is not in the list of installed programs ($key)"
grep -Eq 'DisplayName +REG_SZ +DriftSort$' <<<"$listed" || fail "the entry has no DisplayName: $listed"
grep -E '^ +UninstallString +REG_SZ ' <<<"$listed" | grep -Fq "\"$(win_path "$target")\\uninstall.exe\"" ||
  fail "the entry's UninstallString does not name $target/uninstall.exe: $listed"
say "setup check: installed into $target, with its logon shortcut and its entry in the installed programs"

program_pid=""
trap '[ -n "$program_pid" ] && kill "$program_pid" 2>/dev/null; true' EXIT
serving() { [ "$(wine64 "$target/driftsort-dde.exe" request shua 2>/dev/null | tr -d '\r\n')" = 0 ]; }
program_ended() { ! kill -0 "$program_pid" 2>/dev/null; }
start_program() {
  wine64 "$target/DriftSort.exe" >>"$work/setup-check-program.out" 2>&1 &
  program_pid=$!
  wait_until 300 serving || fail "the installed DriftSort.exe does not answer on its channel"
}
# Ended through its exit path, not by force: its log says so.
ended_count() { grep -c '\[exit\] ended' "$target/driftsort.log" || true; }
expect_ended() {
  wait_until 200 program_ended || fail "$1 left DriftSort.exe running"
  wait "$program_pid" || true
  program_pid=""
  [ "$(ended_count)" -eq "$2" ] || fail "$1 did not end DriftSort.exe through its exit path: $(tail -n 5 "$target/driftsort.log")"
}

# Installed again over itself while the program runs: the program is ended
# so that its files can be replaced, and what the station changed stays.
printf '[WORKING]\r\ne=7.5\r\n' >"$target/abc.ini"
start_program
cp "$target/DData.mdb" "$work/DData.mdb.before"
wine64 "$setup" /S /D="$(win_path "$target")"
expect_ended "installing again" 1
grep -q 'e=7.5' "$target/abc.ini" || fail "installing again replaced the station's abc.ini"
cmp -s "$target/DData.mdb" "$work/DData.mdb.before" || fail "installing again replaced the station's DData.mdb"
rm -f "$work/DData.mdb.before"

# The station's data, as a running station has it.
mkdir -p "$target/runs"
cp "$target/DData.mdb" "$target/runs/2024-05-07_090301.mdb"
start_program

wine64 "$target/uninstall.exe" /S
# The uninstaller runs on as a copy of itself; it is done when its file and its entry have gone.
uninstalled() { [ ! -e "$target/uninstall.exe" ] && no_entry; }
if ! wait_until 600 uninstalled; then
  [ -e "$target/uninstall.exe" ] && fail "the uninstaller did not finish within 60 s"
  fail "the uninstaller left the entry $key"
fi
expect_ended "the uninstaller" 2
[ ! -e "$startup/DriftSort.lnk" ] || fail "the uninstaller left the Startup shortcut"
for f in DriftSort.exe driftsort-dde.exe driftsort-hostsim.exe driftsort-makedb.exe driftsort-results.exe \
  driftsort-fleet.exe DDatak.mdb NewTest_N.SPJ uninstall.exe; do
  [ ! -e "$target/$f" ] || fail "the uninstaller left $f"
done
for f in DData.mdb runs/2024-05-07_090301.mdb driftsort.log DReport.xls installation.ini abc.ini; do
  [ -f "$target/$f" ] || fail "the uninstaller removed the station's $f"
done
say "setup check: the uninstaller ended the running program, removed the installation and its entry, kept the data"
