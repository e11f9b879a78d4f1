#!/usr/bin/env bash
# Idle cost, side by side with nnn and mc in the same 80x25 tmux pane:
#   CPU time and wake-ups (context switches) of the running program over 10 s of idling,
#   and the bytes it writes to the terminal for one clock tick (one second of idling).
# Usage: bench/bench_idle.sh path/to/siftwise [seconds]
set -uo pipefail
bin=$(realpath "${1:?path to the siftwise binary}")
secs=${2:-10}
work=$(mktemp -d)
trap 'tmux -L siftbench kill-server 2>/dev/null; rm -rf "$work"' EXIT
mkdir -p "$work/tree"
for i in $(seq 1 300); do echo "file $i" >"$work/tree/file$i.txt"; done

measure() {  # name, command...
  local name=$1; shift
  tmux -L siftbench kill-server 2>/dev/null
  tmux -L siftbench new-session -d -x 80 -y 25 -c "$work/tree" "$@"
  sleep 2
  local pid
  pid=$(tmux -L siftbench list-panes -F '#{pane_pid}')
  # The pane runs the command directly; find the deepest child if a shell is in between.
  while c=$(pgrep -P "$pid" | head -n1) && [ -n "$c" ]; do pid=$c; done
  local t0 t1
  t0=$(awk '{print $1}' "/proc/$pid/schedstat")   # nanoseconds on a CPU
  local v0 n0 w0
  v0=$(awk '/^voluntary_ctxt_switches/{print $2}' "/proc/$pid/status")
  n0=$(awk '/^nonvoluntary_ctxt_switches/{print $2}' "/proc/$pid/status")
  w0=$(awk '/^wchar/{print $2}' "/proc/$pid/io")
  sleep "$secs"
  t1=$(awk '{print $1}' "/proc/$pid/schedstat")
  local v1 n1 w1
  v1=$(awk '/^voluntary_ctxt_switches/{print $2}' "/proc/$pid/status")
  n1=$(awk '/^nonvoluntary_ctxt_switches/{print $2}' "/proc/$pid/status")
  w1=$(awk '/^wchar/{print $2}' "/proc/$pid/io")
  local cpu_ms
  cpu_ms=$(awk -v a="$t0" -v b="$t1" 'BEGIN{printf "%.2f", (b - a) / 1e6}')
  local wakes=$(( (v1 - v0) + (n1 - n0) ))
  local bytes_per_s=$(( (w1 - w0) / secs ))
  printf '%-10s %10s %12s %18s\n' "$name" "$cpu_ms" "$wakes" "$bytes_per_s"
  tmux -L siftbench kill-server 2>/dev/null
}

printf 'Idle for %s s in an 80x25 tmux pane\n' "$secs"
printf '%-10s %10s %12s %18s\n' program "cpu ms" wake-ups "bytes/s (1 tick)"
measure siftwise env SIFTWISE_DRIVE_C="$work/tree" "$bin"
command -v nnn >/dev/null && measure nnn nnn
command -v mc >/dev/null && measure mc mc
