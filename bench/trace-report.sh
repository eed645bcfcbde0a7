#!/usr/bin/env bash
# The report figure read a second way: kernel tracepoints of the installed
# program's system calls and its children's (perf record; a tracepoint does
# not stop the process, where strace -f slows the office threefold) while
# code 5 is sent to it over a private session bus. Each report from the exec
# of the office to the program's rename that puts the copy into the day
# folder.
#   bench/trace-report.sh INSTALL [REPORTS] [COMPONENTS]
# INSTALL is made by ./x install; its DData.mdb is replaced by a run of the
# host simulator (COMPONENTS, 768 by default), and one untimed report goes
# first (the module is opened then, the office profile made).
set -euo pipefail
inst=$(cd "${1:?usage: bench/trace-report.sh INSTALL [REPORTS] [COMPONENTS]}" && pwd)
reports=${2:-8}
components=${3:-768}
if [ -z "${DRIFTSORT_TRACE_BUS:-}" ]; then
  DRIFTSORT_TRACE_BUS=1 exec dbus-run-session -- "$0" "$inst" "$reports" "$components"
fi
command -v perf >/dev/null || { echo "trace-report: perf is not installed" >&2; exit 1; }
work=$(mktemp -d "${TMPDIR:-/tmp}/driftsort-trace-XXXXXX")
program=""
trap '[ -n "$program" ] && kill "$program" 2>/dev/null; [ -n "${DRIFTSORT_TRACE_KEEP:-}" ] || rm -rf "$work"' EXIT
tracer=""

export QT_QPA_PLATFORM=offscreen
cp "$inst/DDatak.mdb" "$inst/DData.mdb"
rm -f "$inst/DData.mdb-journal"
perf record -q -k mono -o "$work/trace.data" \
  -e syscalls:sys_enter_execve,syscalls:sys_enter_rename,syscalls:sys_enter_renameat,syscalls:sys_enter_renameat2 \
  -- "$inst/DriftSort" >"$work/program.err" 2>"$work/perf.err" &
tracer=$!
# The program itself, perf's child, ends through its exit entry on SIGTERM.
for _ in $(seq 100); do
  program=$(cat /proc/"$tracer"/task/*/children 2>/dev/null | awk '{print $1}')
  [ -n "$program" ] && break
  sleep 0.1
done
for _ in $(seq 100); do "$inst/driftsort-dde" request shua >/dev/null 2>&1 && break; sleep 0.1; done
"$inst/driftsort-hostsim" --quiet --components "$components"
written() { grep -c '\[report\] written' "$inst/driftsort.log" || true; }
for n in $(seq 0 "$reports"); do
  before=$(written)
  "$inst/driftsort-dde" poke shua 5 >/dev/null
  for _ in $(seq 600); do [ "$(written)" -gt "$before" ] && break; sleep 0.1; done
  [ "$(written)" -gt "$before" ] || { echo "trace-report: report $n was not written; see $inst/driftsort.log" >&2; exit 1; }
done
kill "$program"
wait "$tracer" || true
traced=$program
program=""
perf script -i "$work/trace.data" -F comm,pid,time,event >"$work/trace.txt" 2>/dev/null

python3 - "$work/trace.txt" "$reports" "$traced" <<'PY'
import statistics, sys

# comm pid time: event, pid the process's. The office's exec is entered by
# the program's forked child, still named after the program.
program = sys.argv[3]
starts, spans = [], []
for line in open(sys.argv[1]):
    f = line.split()
    if len(f) < 4:
        continue
    comm, pid, t, event = f[0], f[1], float(f[2].rstrip(':')) * 1000, f[3].rstrip(':')
    if event.endswith('sys_enter_execve') and comm == 'DriftSort' and pid != program:
        starts.append(t)
    elif 'rename' in event and pid == program and starts:
        spans.append(t - starts[-1])
        starts.clear()
spans = spans[1:]  # the untimed first report
if len(spans) != int(sys.argv[2]):
    sys.exit('trace-report: %d reports traced, %s expected' % (len(spans), sys.argv[2]))
print('report, office exec to the copy (perf): median %.1f ms (%.1f..%.1f) over %d reports'
      % (statistics.median(spans), min(spans), max(spans), len(spans)))
PY
