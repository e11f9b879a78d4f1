#!/usr/bin/env bash
# Re-sorting 2,800 entries on the screen of the real binary in an 80x25 tmux pane: from the
# keys of the sort dialog (s, then s for size or n for name) to the re-sorted picture, each
# run from the order the other key left; beside `ls -l --sort=size` of the same directory,
# stat included. Medians; the screen is read by polling the pane, which adds a little.
# Usage: bench/bench_resort.sh path/to/siftwise [runs]
set -uo pipefail
bin=$(realpath "${1:?path to the siftwise binary}")
runs=${2:-5}
. "$(dirname "$0")/lib.sh"
pane_scratch resort
python3 - "$work/tree" <<'PY'
import os, random, sys
random.seed(1)
for i in range(2800):
    name = "file_%d_%d.dat" % (random.randrange(1000000), i)
    with open(os.path.join(sys.argv[1], name), "wb") as f:
        f.truncate(random.randrange(64 << 20))  # sparse: sizes without the disk
PY

now_ms() { echo $(($(date +%s%N) / 1000000)); }
row4() { tmux -L "$sock" capture-pane -p | sed -n 4p; }

tmux -L "$sock" new-session -d -x 80 -y 25 "env SIFTWISE_DRIVE_C='$work/tree' '$bin'"
for _ in $(seq 1 50); do tmux -L "$sock" capture-pane -p | grep -q 'Dirs:' && break; sleep 0.1; done
tmux -L "$sock" send-keys Enter
for _ in $(seq 1 100); do tmux -L "$sock" capture-pane -p | grep -q 'Files:2800' && break; sleep 0.1; done
size_ms=() name_ms=()
for _ in $(seq 0 "$runs"); do  # the first pair only sets the starting order
  for key in s n; do
    before=$(row4)
    t0=$(now_ms)
    tmux -L "$sock" send-keys s "$key"
    while [ "$(row4)" == "$before" ] && [ $(($(now_ms) - t0)) -lt 5000 ]; do :; done
    t=$(($(now_ms) - t0))
    [ "$key" == s ] && size_ms+=("$t") || name_ms+=("$t")
    sleep 0.3
  done
done
# The same way of timing on a key that costs the program next to nothing: what the pane
# itself adds to every figure above.
down_ms=()
for _ in $(seq 1 "$runs"); do
  before=$(tmux -L "$sock" capture-pane -p | sed -n 2p)
  t0=$(now_ms)
  tmux -L "$sock" send-keys Down
  while [ "$(tmux -L "$sock" capture-pane -p | sed -n 2p)" == "$before" ] &&
    [ $(($(now_ms) - t0)) -lt 5000 ]; do :; done
  down_ms+=($(($(now_ms) - t0)))
  sleep 0.3
done
tmux -L "$sock" send-keys Escape
ls_ms=()
for _ in $(seq 1 "$runs"); do
  t0=$(date +%s%N)
  ls -l --sort=size "$work/tree" >/dev/null
  ls_ms+=($((($(date +%s%N) - t0) / 1000000)))
done
printf 'Re-sorting 2,800 entries, medians of %d runs (ms)\n' "$runs"
printf '%-32s %6s\n' "siftwise: sort dialog, by size" "$(printf '%s\n' "${size_ms[@]:1}" | median)"
printf '%-32s %6s\n' "siftwise: sort dialog, by name" "$(printf '%s\n' "${name_ms[@]:1}" | median)"
printf '%-32s %6s\n' "siftwise: Down (pane round trip)" "$(printf '%s\n' "${down_ms[@]}" | median)"
printf '%-32s %6s\n' "ls -l --sort=size" "$(printf '%s\n' "${ls_ms[@]}" | median)"
