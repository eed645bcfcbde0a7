#!/usr/bin/env bash
# The outside ingest figure read a second way: the kernel's record of the
# installed program's system calls (perf trace) while the host simulator
# plays a run over a private session bus. For each code-1 tick, from the
# return of the event loop's last poll() before the batch's first fdatasync
# (the tick's start: nothing in a tick polls) to the entry of the first
# sendmsg() after its last fdatasync (the "0" of shua going out).
#   bench/trace-ticks.sh INSTALL [COMPONENTS]
# INSTALL is made by ./x install; its DData.mdb is replaced by its blank.
set -euo pipefail
inst=$(cd "${1:?usage: bench/trace-ticks.sh INSTALL [COMPONENTS]}" && pwd)
components=${2:-768}
work=$(mktemp -d "${TMPDIR:-/tmp}/driftsort-trace-XXXXXX")
trap 'rm -rf "$work"' EXIT

if [ -z "${DRIFTSORT_TRACE_BUS:-}" ]; then
  DRIFTSORT_TRACE_BUS=1 exec dbus-run-session -- "$0" "$inst" "$components"
fi
command -v perf >/dev/null || { echo "trace-ticks: perf is not installed" >&2; exit 1; }
export QT_QPA_PLATFORM=offscreen
cp "$inst/DDatak.mdb" "$inst/DData.mdb"
rm -f "$inst/DData.mdb-journal"
"$inst/DriftSort" >"$work/program.err" 2>&1 &
program=$!
for _ in $(seq 100); do "$inst/driftsort-dde" request shua >/dev/null 2>&1 && break; sleep 0.1; done
perf trace -p "$program" -e poll,ppoll,fdatasync,sendmsg -o "$work/trace" 2>"$work/perf.err" &
tracer=$!
sleep 1
"$inst/driftsort-hostsim" --quiet --components "$components"
sleep 0.5
kill -INT "$tracer"
wait "$tracer" || true
kill "$program"
wait "$program" || true

python3 - "$work/trace" "$program" <<'PY'
import re, statistics, sys
trace, pid = sys.argv[1], sys.argv[2]
line = re.compile(r'\s*([\d.]+) \(\s*([\d.]*)\s*(?:ms)?\s*\): [^/]+/(\d+)\s+(?:\.\.\. \[continued\]: )?(\w+)\(')
events = []  # (call, enter ms, exit ms) of the program's main thread
for text in open(trace):
    m = line.match(text)
    if not m or m.group(3) != pid:
        continue
    start, took, call = float(m.group(1)), m.group(2), m.group(4)
    events.append((call, start, start + float(took) if took else None))
ticks, last_poll, syncs = [], None, []
for call, enter, leave in events:
    if call in ('poll', 'ppoll'):
        if leave is not None and not syncs:
            last_poll = leave
    elif call == 'fdatasync':
        syncs.append(enter)
    elif call == 'sendmsg' and syncs:
        if last_poll is not None:
            ticks.append(enter - last_poll)
        syncs, last_poll = [], None
if not ticks:
    sys.exit('trace-ticks: no tick found in the trace')
q = statistics.quantiles(ticks, n=4)
print(f'{len(ticks)} ticks, tick start to the "0" sent: median {statistics.median(ticks):.2f} ms '
      f'(quartiles {q[0]:.2f}, {q[2]:.2f}; min {min(ticks):.2f}, max {max(ticks):.2f})')
PY
