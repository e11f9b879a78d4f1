#!/usr/bin/env bash
# Cost of a cursor move, side by side with nnn and mc in the same 80x25 tmux pane and the
# same flat directory of 300 files:
#   bytes per Down (50 presses) and per PgDn (10 presses, each a whole new page), the idle
#   output of an equal window taken off (so Siftwise's clock does not count), as the
#   program writes them and as the terminal receives them from the tty (after its output
#   post-processing), and resident memory after start-up.
# Usage: bench/bench_browser_bytes.sh path/to/siftwise [presses]
set -uo pipefail
bin=$(realpath "${1:?path to the siftwise binary}")
presses=${2:-50}
page_presses=10
window=3  # seconds of each measuring window
sock=siftbench-bytes-$$
work=$(mktemp -d)
trap 'tmux -L "$sock" kill-server 2>/dev/null; rm -rf "$work"' EXIT
mkdir -p "$work/tree" "$work/home"
for i in $(seq -w 1 300); do echo "file $i" >"$work/tree/file$i.txt"; done

wchar() { awk '/^wchar/{print $2}' "/proc/$1/io"; }
received() { stat -c %s "$work/received"; }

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
  : >"$work/received"
  tmux -L "$sock" pipe-pane -o "cat >>'$work/received'"
  sleep 0.5
  local w0 w1 w2 w3 r0 r1 r2 r3
  w0=$(wchar "$pid") r0=$(received)
  sleep "$window"
  w1=$(wchar "$pid") r1=$(received)
  w2=$(wchar "$pid") r2=$(received)
  local downs=()
  for _ in $(seq 1 "$presses"); do downs+=(Down); done
  tmux -L "$sock" send-keys "${downs[@]}"
  sleep "$window"
  w3=$(wchar "$pid") r3=$(received)
  local pages=() w4 w5 r4 r5
  for _ in $(seq 1 "$page_presses"); do pages+=(PageDown); done
  w4=$(wchar "$pid") r4=$(received)
  tmux -L "$sock" send-keys "${pages[@]}"
  sleep "$window"
  w5=$(wchar "$pid") r5=$(received)
  per_press() {  # idle bytes, bytes while pressing, presses
    awk -v idle="$1" -v moving="$2" -v n="$3" 'BEGIN{printf "%.1f", (moving - idle) / n}'
  }
  printf '%-10s %12s %12s %12s %12s %10s\n' "$name" \
    "$(per_press $((w1 - w0)) $((w3 - w2)) "$presses")" \
    "$(per_press $((r1 - r0)) $((r3 - r2)) "$presses")" \
    "$(per_press $((w1 - w0)) $((w5 - w4)) "$page_presses")" \
    "$(per_press $((r1 - r0)) $((r5 - r4)) "$page_presses")" \
    "$(awk -v k="$rss_kb" 'BEGIN{printf "%.1f MB", k / 1024}')"
  tmux -L "$sock" kill-server 2>/dev/null
}

printf '%d Down and %d PgDn presses in an 80x25 tmux pane, a directory of 300 files\n' \
  "$presses" "$page_presses"
printf '%-10s %12s %12s %12s %12s %10s\n' "" "Down" "" "PgDn" "" ""
printf '%-10s %12s %12s %12s %12s %10s\n' program written received written received RSS
measure siftwise siftwise Enter env SIFTWISE_DRIVE_C="$work/tree" "$bin"
command -v nnn >/dev/null && measure nnn nnn "" nnn
command -v mc >/dev/null && measure mc mc "" mc
