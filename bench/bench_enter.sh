#!/usr/bin/env bash
# Enter on a directory of 2,000 and of 20,000 files in the real binary, beside nnn and mc, each
# in an 80x25 tmux pane: the time from the key press until the finished listing is on the
# screen (the pane polled every millisecond or so), with the peak resident memory of the run
# beside it (GNU time). Each directory is entered by fresh starts of each tool:
#   first    the first Enter after the start (Siftwise's tables of the directory empty), the
#            median of FIRST_RUNS starts (default 3)
#   cold     the same with the kernel's page cache dropped just before the key, where that can
#            be done (root; COLD=0 leaves it out), COLD_RUNS starts (default 3)
#   repeat   leaving and entering again in the first start's run, the median of the runs after
#            the first (Siftwise's list holds its first 2,799 files of the 20,000)
# One table, with Siftwise's time over each peer's. Figures, not a test.
# Usage: bench/bench_enter.sh path/to/siftwise [runs]
set -uo pipefail
export LC_ALL=C.UTF-8
bin=$(realpath "${1:?path to the siftwise binary}")
runs=${2:-7}
. "$(dirname "$0")/lib.sh"
pane_scratch enter

top=$work/top
python3 - "$top" <<'EOF'
import os, random, sys
random.seed(1)
for count in (2000, 20000):
    d = os.path.join(sys.argv[1], "d%d" % count)
    os.makedirs(d)
    for i in range(count):
        p = os.path.join(d, "file_%06d_%d.dat" % (random.randrange(1000000), i))
        open(p, "w").close()
        os.truncate(p, random.randrange(1 << 20))  # sparse: sizes without the disk
EOF
settle "$top/d20000"

pane() { tmux -L "$sock" capture-pane -p -t b 2>/dev/null; }
keys() { tmux -L "$sock" send-keys -t b "$@"; }
now_ms() { date +%s.%N; }
# Presses the key and waits until the pane shows the text; prints the milliseconds from the key
# to the text. One process sends the key and looks at the pane as often as tmux answers (every
# millisecond or two): a look by a shell pipeline costs some milliseconds, and the moment the
# text came would be known no better than that.
press_and_time() {  # key, text
  python3 - "$sock" "$1" "$2" <<'EOF'
import subprocess, sys, time
sock, key, text = sys.argv[1:4]
tmux = ["tmux", "-L", sock]
start = time.monotonic()
subprocess.run(tmux + ["send-keys", "-t", "b", key])
while time.monotonic() < start + 30:
    pane = subprocess.run(tmux + ["capture-pane", "-p", "-t", "b"], capture_output=True, text=True)
    if text in pane.stdout:
        print("%.1f" % ((time.monotonic() - start) * 1000))
        sys.exit(0)
print("timeout")
sys.exit(1)
EOF
}
# Waits until the pane shows the text; prints the milliseconds since the given start.
wait_text() {  # text, start
  for _ in $(seq 1 3000); do
    if pane | grep -qF -- "$1"; then
      echo "$(now_ms) $2" | awk '{ printf "%.1f\n", ($1 - $2) * 1000 }'
      return 0
    fi
  done
  echo "timeout"
  return 1
}
start_pane() {  # command...
  tmux -L "$sock" kill-server 2>/dev/null
  tmux -L "$sock" -f /dev/null new-session -d -s b -x 80 -y 25 "$*"
  sleep 1
}

# How each tool is driven, for directory 1 (2,000 files) and 2 (20,000): its command line
# (which writes its peak memory to $rss), the keys that bring it to the listing of the top
# directory and those that put the cursor on the directory, the marker of the entered
# directory, the keys that leave it and the marker after leaving, the keys that put the cursor
# on it again, and the key that ends the tool.
tool_siftwise() {  # directory
  command="cd '$work' && SIFTWISE_DRIVE_C='$top' /usr/bin/time -f %M -o '$rss' '$bin'"
  # The drive list first: Enter on C:. A climb puts the cursor on "..", the first row.
  ready() { wait_text "(C:)" "$(now_ms)" >/dev/null && keys Enter && wait_text "Dirs:3" "$(now_ms)" >/dev/null; }
  pick=(Down) && [ "$1" = 2 ] && pick=(Down Down)
  # The full list shows its count on the status row, or says how much of the directory it holds.
  entered="Files:2000 " && [ "$1" = 2 ] && entered="2799 "
  leave=BSpace left="Dirs:3" again=("${pick[@]}") quit=Escape
}
tool_nnn() {
  command="cd '$top' && /usr/bin/time -f %M -o '$rss' nnn -R '$top'"
  ready() { :; }
  pick=() && [ "$1" = 2 ] && pick=(Down)
  entered="1/2000 " && [ "$1" = 2 ] && entered="1/20000 "
  leave=Left left="1/2 " && [ "$1" = 2 ] && left="2/2 "
  again=() quit=q
}
tool_mc() {
  export MC_HOME=$work/mc-home
  mkdir -p "$MC_HOME"
  command="cd '$top' && /usr/bin/time -f %M -o '$rss' mc -u -a '$top' '$top'"
  # The panel's title names the directory once it is listed; the cursor comes back onto it.
  ready() { :; }
  pick=(Down) && [ "$1" = 2 ] && pick=(Down Down)
  entered="top/d2000 " && [ "$1" = 2 ] && entered="top/d20000 "
  leave=C-PPage left="|/d2000 " && [ "$1" = 2 ] && left="|/d20000"
  again=() quit=F10
}

# One fresh start of the tool: the first Enter into the directory timed (after the page cache
# is dropped when cold), then, when asked, repeats more leaving and entering; the times go to
# $work/first, $work/cold or $work/repeat, the run's peak memory in KB to $work/peak.
one_start() {  # tool, directory, first|cold, repeats
  local i
  rss=$work/rss
  rm -f "$rss"
  "tool_$1" "$2"
  start_pane "$command"
  ready
  [ ${#pick[@]} -gt 0 ] && keys "${pick[@]}" && sleep 0.2
  [ "$3" = cold ] && drop_caches
  press_and_time Enter "$entered" >>"$work/$3"
  for i in $(seq 1 "$4"); do
    keys $leave
    wait_text "$left" "$(now_ms)" >/dev/null
    [ ${#again[@]} -gt 0 ] && keys "${again[@]}" && sleep 0.2
    press_and_time Enter "$entered" >>"$work/repeat"
  done
  keys "$quit"
  for _ in $(seq 1 30); do [ -s "$rss" ] && break; sleep 0.1; done
  cat "$rss" >>"$work/peak" 2>/dev/null
}

results=${RESULTS:-$work/results.tsv}
cold_runs=0
drop_caches && [ "${COLD:-1}" != 0 ] && cold_runs=${COLD_RUNS:-3}
cache="warm cache"
[ "$cold_runs" -gt 0 ] && cache="warm cache, and cold (page cache dropped before the key, $cold_runs starts)"
record enter "#" "Enter, 80x25 tmux pane: the first Enter after a start (median of ${FIRST_RUNS:-3} starts), $cache, and repeated in one run (median of $((runs - 1))); the run's peak memory beside each"
for tool in siftwise nnn mc; do
  [ "$tool" = siftwise ] || command -v "$tool" >/dev/null || continue
  for dir in 1 2; do
    count=2000 && [ "$dir" = 2 ] && count=20000
    label="Enter $count files"
    for run in first cold repeat; do : >"$work/$run"; done
    : >"$work/peak"
    for i in $(seq 1 "${FIRST_RUNS:-3}"); do
      repeats=0 && [ "$i" = 1 ] && repeats=$((runs - 1))
      one_start "$tool" "$dir" first "$repeats"
    done
    peak=$(sort -n "$work/peak" | tail -1)
    : >"$work/peak"
    for i in $(seq 1 "$cold_runs"); do one_start "$tool" "$dir" cold 0; done
    cold_peak=$(sort -n "$work/peak" | tail -1)
    for run in first cold repeat; do
      [ -s "$work/$run" ] || continue
      grep -q timeout "$work/$run" && same="a timeout" || same=same
      seconds=$(grep -v timeout "$work/$run" | median | awk '{ printf "%.4f", $1 / 1000 }')
      kb=$peak && [ "$run" = cold ] && kb=$cold_peak
      shown=$count && [ "$tool" = siftwise ] && shown=$(tr -dc 0-9 <<<"${entered#Files:}")
      record enter "$label" "$tool" "$run" "$seconds" "${kb:-0}" "$shown" "$same"
    done
  done
done
tmux -L "$sock" kill-server 2>/dev/null
print_table enter
