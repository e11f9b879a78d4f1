#!/usr/bin/env bash
# Idle cost, side by side with nnn and mc in the same 80x25 tmux pane:
#   CPU time and wake-ups (context switches) of the program itself, all its threads, over
#   10 s of idling, and the bytes it writes to the terminal for one clock tick (one second
#   of idling).
# Usage: bench/bench_idle.sh path/to/siftwise [seconds]
set -uo pipefail
bin=$(realpath "${1:?path to the siftwise binary}")
secs=${2:-10}
. "$(dirname "$0")/lib.sh"
pane_scratch idle
for i in $(seq 1 300); do echo "file $i" >"$work/tree/file$i.txt"; done

# The process named comm in the tree under pid (the pane's shell, or the program itself):
# the program, never a shell it keeps beside it (mc's subshell).
find_process() {  # pid, comm
  local pid=$1 child
  [ "$(cat "/proc/$pid/comm" 2>/dev/null)" == "$2" ] && { echo "$pid"; return; }
  for child in $(pgrep -P "$pid"); do find_process "$child" "$2"; done
}

# CPU nanoseconds and context switches of every thread of the process, summed.
cpu_ns() { cat /proc/"$1"/task/*/schedstat 2>/dev/null | awk '{s += $1} END {print s + 0}'; }
switches() {
  cat /proc/"$1"/task/*/status 2>/dev/null |
    awk '/^(non)?voluntary_ctxt_switches/ {s += $2} END {print s + 0}'
}
written() { awk '/^wchar/{print $2}' "/proc/$1/io"; }  # the whole process

measure() {  # name, process name, command...
  local name=$1 comm=$2
  shift 2
  tmux -L "$sock" kill-server 2>/dev/null
  tmux -L "$sock" new-session -d -x 80 -y 25 -c "$work/tree" "$@"
  sleep 2
  local pid
  pid=$(find_process "$(tmux -L "$sock" list-panes -F '#{pane_pid}')" "$comm" | head -n1)
  [ -n "$pid" ] || { printf '%-10s did not start\n' "$name"; return; }
  local t0 v0 w0 t1 v1 w1
  t0=$(cpu_ns "$pid") v0=$(switches "$pid") w0=$(written "$pid")
  sleep "$secs"
  t1=$(cpu_ns "$pid") v1=$(switches "$pid") w1=$(written "$pid")
  local cpu_ms
  cpu_ms=$(awk -v a="$t0" -v b="$t1" 'BEGIN{printf "%.2f", (b - a) / 1e6}')
  printf '%-10s %10s %12s %18s\n' "$name" "$cpu_ms" "$((v1 - v0))" "$(((w1 - w0) / secs))"
  tmux -L "$sock" kill-server 2>/dev/null
}

printf 'Idle for %s s in an 80x25 tmux pane\n' "$secs"
printf '%-10s %10s %12s %18s\n' program "cpu ms" wake-ups "bytes/s (1 tick)"
measure siftwise siftwise env SIFTWISE_DRIVE_C="$work/tree" "$bin"
command -v nnn >/dev/null && measure nnn nnn nnn
command -v mc >/dev/null && measure mc mc mc
