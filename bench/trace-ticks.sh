#!/usr/bin/env bash
# The outside ingest figure read a second way: kernel tracepoints of the
# installed program's system calls (perf record) while the host simulator
# plays a run over a private session bus. For each code-1 tick, from the
# return of the event loop's last poll() before the batch's first fdatasync
# (the tick's start: nothing in a tick polls) to the entry of the first
# sendmsg() after its last fdatasync (the "0" of shua going out), and to the
# host simulator's first recvmsg() after that (the "0" read by the host).
#   bench/trace-ticks.sh INSTALL [COMPONENTS]
# INSTALL is made by ./x install; its DData.mdb is replaced by its blank.
# Needs perf (Debian's linux-perf) and the right to trace (root).
set -euo pipefail
inst=$(cd "${1:?usage: bench/trace-ticks.sh INSTALL [COMPONENTS]}" && pwd)
components=${2:-768}
if [ -z "${DRIFTSORT_TRACE_BUS:-}" ]; then
  DRIFTSORT_TRACE_BUS=1 exec dbus-run-session -- "$0" "$inst" "$components"
fi
command -v perf >/dev/null || { echo "trace-ticks: perf is not installed" >&2; exit 1; }
work=$(mktemp -d "${TMPDIR:-/tmp}/driftsort-trace-XXXXXX")
program=""
trap '[ -n "$program" ] && kill "$program" 2>/dev/null; rm -rf "$work"' EXIT

export QT_QPA_PLATFORM=offscreen
cp "$inst/DDatak.mdb" "$inst/DData.mdb"
rm -f "$inst/DData.mdb-journal"
"$inst/DriftSort" >"$work/program.err" 2>&1 &
program=$!
for _ in $(seq 100); do "$inst/driftsort-dde" request shua >/dev/null 2>&1 && break; sleep 0.1; done
# Only these tracepoints fire, so the program is barely slowed; both
# recordings take their times from the same clock.
perf record -q -k mono -e syscalls:sys_exit_poll,syscalls:sys_enter_fdatasync,syscalls:sys_enter_sendmsg \
  -p "$program" -o "$work/program.data" 2>"$work/perf.err" &
tracer=$!
sleep 1
perf record -q -k mono -e syscalls:sys_exit_recvmsg -o "$work/host.data" -- \
  "$inst/driftsort-hostsim" --quiet --components "$components" 2>>"$work/perf.err"
kill -INT "$tracer"
wait "$tracer" || true
kill "$program"
wait "$program" || true
program=""
perf script -i "$work/program.data" -F pid,tid,time,event >"$work/program.txt" 2>/dev/null
perf script -i "$work/host.data" -F pid,tid,time,event >"$work/host.txt" 2>/dev/null

python3 - "$work/program.txt" "$work/host.txt" <<'PY'
import statistics, sys

def events(path, who):
    for text in open(path):
        f = text.split()
        if len(f) < 3:
            continue
        pid, tid = f[0].split('/')
        yield float(f[1].rstrip(':')) * 1000, who, pid == tid, f[2].rstrip(':')

timeline = sorted(list(events(sys.argv[1], 'program')) + list(events(sys.argv[2], 'host')))
sent, read, last_poll, syncs, start = [], [], None, [], None
for t, who, main, event in timeline:
    if who == 'host':
        if event.endswith('sys_exit_recvmsg') and start is not None:
            read.append(t - start)
            start = None
    elif not main:
        continue
    elif event.endswith('sys_exit_poll'):
        if not syncs:
            last_poll = t
    elif event.endswith('sys_enter_fdatasync'):
        syncs.append(t)
    elif event.endswith('sys_enter_sendmsg') and syncs:
        if last_poll is not None:
            sent.append(t - last_poll)
            start = last_poll
        syncs, last_poll = [], None
if not sent:
    sys.exit('trace-ticks: no tick found in the trace')
for what, v in (('"0" sent', sent), ('"0" read by the host simulator', read)):
    q = statistics.quantiles(v, n=4)
    print(f'{len(v)} ticks, tick start to the {what}: median {statistics.median(v):.2f} ms '
          f'(quartiles {q[0]:.2f}, {q[2]:.2f})')
PY
