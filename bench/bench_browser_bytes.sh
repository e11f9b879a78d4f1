#!/usr/bin/env bash
# Cost of a cursor move, side by side with nnn and mc in the same 80x25 tmux pane and the
# same flat directory of 300 files:
#   bytes per Down (50 presses) and per PgDn (10 presses, each a whole new page), each press
#   on its own, the idle output of the same time taken off (so Siftwise's clock does not
#   count), as the program writes them and as the terminal receives them from the tty
#   (after its output post-processing), and resident memory after start-up.
# Usage: bench/bench_browser_bytes.sh path/to/siftwise [presses]
set -uo pipefail
bin=$(realpath "${1:?path to the siftwise binary}")
presses=${2:-50}
page_presses=10
window=3  # seconds of the idle window
gap=0.1   # seconds between two presses
. "$(dirname "$0")/lib.sh"
pane_scratch bytes
mkdir -p "$work/home"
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
  local w0 w1 r0 r1
  w0=$(wchar "$pid") r0=$(received)
  sleep "$window"
  w1=$(wchar "$pid") r1=$(received)
  # One key at a time, each on a screen at rest (an isolated move, not a burst that the
  # program may draw as one picture); the idle output of the same time is taken off.
  spaced() {  # key, presses: prints the bytes written and received, and the seconds
    local key=$1 n=$2 wa ra wb rb t0 t1
    wa=$(wchar "$pid") ra=$(received) t0=$(date +%s%N)
    for _ in $(seq 1 "$n"); do
      tmux -L "$sock" send-keys "$key"
      sleep "$gap"
    done
    sleep 0.5
    wb=$(wchar "$pid") rb=$(received) t1=$(date +%s%N)
    echo "$((wb - wa)) $((rb - ra)) $(awk -v a="$t0" -v b="$t1" 'BEGIN{print (b - a) / 1e9}')"
  }
  per_press() {  # idle bytes in the window, bytes while pressing, seconds, presses
    awk -v idle="$1" -v w="$window" -v moving="$2" -v t="$3" -v n="$4" \
      'BEGIN{printf "%.1f", (moving - idle / w * t) / n}'
  }
  local down page
  read -r -a down <<<"$(spaced Down "$presses")"
  read -r -a page <<<"$(spaced PageDown "$page_presses")"
  printf '%-10s %12s %12s %12s %12s %10s\n' "$name" \
    "$(per_press $((w1 - w0)) "${down[0]}" "${down[2]}" "$presses")" \
    "$(per_press $((r1 - r0)) "${down[1]}" "${down[2]}" "$presses")" \
    "$(per_press $((w1 - w0)) "${page[0]}" "${page[2]}" "$page_presses")" \
    "$(per_press $((r1 - r0)) "${page[1]}" "${page[2]}" "$page_presses")" \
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
