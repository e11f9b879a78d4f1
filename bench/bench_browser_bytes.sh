#!/usr/bin/env bash
# Cost of a cursor move, side by side with nnn and mc in the same 80x25 tmux pane and the
# same flat directory of 300 files:
#   bytes written to the terminal per Down (50 presses, the idle output of an equal window
#   taken off, so Siftwise's clock does not count), and resident memory after start-up.
# Usage: bench/bench_browser_bytes.sh path/to/siftwise [presses]
set -uo pipefail
bin=$(realpath "${1:?path to the siftwise binary}")
presses=${2:-50}
window=3  # seconds of each measuring window
sock=siftbench-bytes-$$
work=$(mktemp -d)
trap 'tmux -L "$sock" kill-server 2>/dev/null; rm -rf "$work"' EXIT
mkdir -p "$work/tree" "$work/home"
for i in $(seq -w 1 300); do echo "file $i" >"$work/tree/file$i.txt"; done

wchar() { awk '/^wchar/{print $2}' "/proc/$1/io"; }

# The process named comm in the tree under pid (the pane's shell, or the program itself).
find_process() {  # pid, comm
  local pid=$1 child
  [ "$(cat "/proc/$pid/comm")" == "$2" ] && { echo "$pid"; return; }
  for child in $(pgrep -P "$pid"); do find_process "$child" "$2"; done
}

measure() {  # name, process name, keys that open the directory ("" for none), command...
  local name=$1 comm=$2 open=$3
  shift 3
  tmux -L "$sock" kill-server 2>/dev/null
  tmux -L "$sock" new-session -d -x 80 -y 25 -c "$work/tree" \
    "env HOME='$work/home' $(printf '%q ' "$@")"
  sleep 2
  local pid
  pid=$(tmux -L "$sock" list-panes -F '#{pane_pid}')
  pid=$(find_process "$pid" "$comm" | head -n1)
  [ -n "$pid" ] || { printf '%-10s did not start\n' "$name"; return; }
  if [ -n "$open" ]; then
    tmux -L "$sock" send-keys "$open"
    sleep 2
  fi
  local rss_kb
  rss_kb=$(awk '/^VmRSS/{print $2}' "/proc/$pid/status")
  local w0 w1 w2 w3
  w0=$(wchar "$pid")
  sleep "$window"
  w1=$(wchar "$pid")
  w2=$(wchar "$pid")
  local downs=()
  for _ in $(seq 1 "$presses"); do downs+=(Down); done
  tmux -L "$sock" send-keys "${downs[@]}"
  sleep "$window"
  w3=$(wchar "$pid")
  local per_move
  per_move=$(awk -v idle=$((w1 - w0)) -v moving=$((w3 - w2)) -v n="$presses" \
    'BEGIN{printf "%.1f", (moving - idle) / n}')
  printf '%-10s %16s %14s\n' "$name" "$per_move" \
    "$(awk -v k="$rss_kb" 'BEGIN{printf "%.1f MB", k / 1024}')"
  tmux -L "$sock" kill-server 2>/dev/null
}

printf '%d Down presses in an 80x25 tmux pane, a directory of 300 files\n' "$presses"
printf '%-10s %16s %14s\n' program "bytes per move" "RSS"
measure siftwise siftwise Enter env SIFTWISE_DRIVE_C="$work/tree" "$bin"
command -v nnn >/dev/null && measure nnn nnn "" nnn
command -v mc >/dev/null && measure mc mc "" mc
