#!/usr/bin/env bash
# Idle cost, side by side with nnn and mc in the same 80x25 tmux pane:
#   CPU time and wake-ups (context switches) of the running program over 10 s of idling,
#   and the bytes it writes to the terminal for one clock tick (one second of idling).
# Usage: bench/bench_idle.sh path/to/siftwise [seconds]
set -uo pipefail
bin=${1:?path to the siftwise binary}
secs=${2:-10}
hz=$(getconf CLK_TCK)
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
  read -r u0 s0 < <(awk '{print $14, $15}' "/proc/$pid/stat")
  local v0 n0 w0
  v0=$(awk '/^voluntary_ctxt_switches/{print $2}' "/proc/$pid/status")
  n0=$(awk '/^nonvoluntary_ctxt_switches/{print $2}' "/proc/$pid/status")
  w0=$(awk '/^wchar/{print $2}' "/proc/$pid/io")
  sleep "$secs"
  read -r u1 s1 < <(awk '{print $14, $15}' "/proc/$pid/stat")
  local v1 n1 w1
  v1=$(awk '/^voluntary_ctxt_switches/{print $2}' "/proc/$pid/status")
  n1=$(awk '/^nonvoluntary_ctxt_switches/{print $2}' "/proc/$pid/status")
  w1=$(awk '/^wchar/{print $2}' "/proc/$pid/io")
  local cpu_ms=$(( ( (u1 - u0) + (s1 - s0) ) * 1000 / hz ))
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
