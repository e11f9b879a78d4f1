#!/usr/bin/env bash
# Enter on a directory of 2,000 and of 20,000 files in the real binary, beside nnn and mc, each
# in an 80x25 tmux pane: the time from the key press until the finished listing is on the
# screen (median of the runs, the pane polled every millisecond or so), and the peak resident
# memory of a run that entered the 20,000 files (GNU time). Figures, not a test.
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

pane() { tmux -L "$sock" capture-pane -p -t b 2>/dev/null; }
keys() { tmux -L "$sock" send-keys -t b "$@"; }
now_ms() { date +%s.%N; }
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

# tool, enter keys, marker after entering, leave keys, marker after leaving[, keys that put
# the cursor on the directory again after leaving]
measure() {
  local name=$1 enter=$2 entered=$3 leave=$4 left=$5 again=${6:-} i t
  for i in $(seq 1 "$runs"); do
    if [ -n "$again" ] && [ "$i" -gt 1 ]; then
      keys $again
      sleep 0.2
    fi
    t=$(now_ms)
    keys $enter
    wait_text "$entered" "$t"
    keys $leave
    wait_text "$left" "$(now_ms)" >/dev/null
  done | median
}

printf '%-10s %14s %15s %14s\n' tool "2,000 files ms" "20,000 files ms" "peak MB (20k)"

# Siftwise: drive list, Enter on C:, then the two directories (".." is the first row).
start_pane "cd '$work' && SIFTWISE_DRIVE_C='$top' /usr/bin/time -f %M -o '$work/siftwise.rss' '$bin'"
wait_text "(C:)" "$(now_ms)" >/dev/null
keys Enter
wait_text "Dirs:3" "$(now_ms)" >/dev/null
# A climb puts the cursor on "..", the first row.
keys Down
a=$(measure siftwise Enter "Files:2000 " BSpace "Dirs:3" Down)
keys Down Down
b=$(measure siftwise Enter "Files:2799 " BSpace "Dirs:3" "Down Down")
keys Escape
sleep 1
printf '%-10s %14s %15s %14s\n' siftwise "$a" "$b" \
  "$(awk '{ printf "%.1f", $1 / 1024 }' "$work/siftwise.rss" 2>/dev/null)"

if command -v nnn >/dev/null; then
  start_pane "cd '$top' && /usr/bin/time -f %M -o '$work/nnn.rss' nnn -R '$top'"
  a=$(measure nnn Enter "1/2000 " Left "1/2 ")
  keys Down
  b=$(measure nnn Enter "1/20000 " Left "2/2 ")
  keys q
  sleep 1
  printf '%-10s %14s %15s %14s\n' nnn "$a" "$b" \
    "$(awk '{ printf "%.1f", $1 / 1024 }' "$work/nnn.rss" 2>/dev/null)"
fi

if command -v mc >/dev/null; then
  export MC_HOME=$work/mc-home
  mkdir -p "$MC_HOME"
  start_pane "cd '$top' && /usr/bin/time -f %M -o '$work/mc.rss' mc -u -a '$top' '$top'"
  # The panel's title names the directory once it is listed; the cursor comes back onto it.
  keys Down
  a=$(measure mc Enter "top/d2000 " C-PPage "|/d2000 ")
  keys Down
  b=$(measure mc Enter "top/d20000 " C-PPage "|/d20000")
  keys F10
  sleep 1
  printf '%-10s %14s %15s %14s\n' mc "$a" "$b" \
    "$(awk '{ printf "%.1f", $1 / 1024 }' "$work/mc.rss" 2>/dev/null)"
fi
