#!/usr/bin/env bash
# Grep speed beside grep and ripgrep on generated trees (warm cache, median of several runs):
#   siftwise     Siftwise's Grep through the dialog's keys on the scripted machine (one thread)
#   grep         LC_ALL=C grep -rlF
#   rg -j1       rg -l -F -j1 -uuu (hidden and binary files too: the same files are searched)
#   rg           rg -l -F -uuu, all threads
# each for the rare literal, case-sensitive and not (-i; the dialog's default). Prints median
# seconds, MB/s of the tree and the ratio to grep and to rg -j1, and checks that every tool
# found the same files (leaving out names beginning with ".", which no listing shows).
#
# Usage: bench/bench_grep.sh path/to/bench_grep [small|large ...]
#   CORPUS_SCRIPT  the tree generator (default: ../shared/bench/make_corpus.py beside the repo)
#   CORPUS_DIR     where the trees are kept between runs (default: $TMPDIR/siftwise-corpus)
#   RUNS           timed runs per tool (default 5)
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
. "$here/lib.sh"
corpus_arguments "$@"
needle=Zq7needleXw
for tool in python3 grep rg; do
  command -v "$tool" >/dev/null || { echo "$tool is needed" >&2; exit 1; }
done
[ -f "$script" ] || { echo "no corpus generator at $script (set CORPUS_SCRIPT)" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$corpus"

# A tool's file list: paths below the tree, without hidden names, sorted.
normal() {  # tree, raw-output
  sed -e "s|^$1/||" -e 's|^\./||' "$2" | grep -v -e '^\.' -e '/\.' | LC_ALL=C sort
}

run_tool() {  # name, tree, list-file, command...
  local name=$1 tree=$2 list=$3
  shift 3
  "$@" >/dev/null 2>&1  # warm-up
  local times=()
  for _ in $(seq 1 "$runs"); do times+=("$(timed "$work/raw" "$@")"); done
  normal "$tree" "$work/raw" >"$list"
  printf '%s\n' "${times[@]}" | median
}

for size in "${sizes[@]}"; do
  tree=$corpus/$size
  [ -d "$tree" ] || python3 "$script" "$tree" --size "$size" >/dev/null || exit 1
  bytes=$(python3 - "$tree" <<'EOF'
import os, sys
total = 0
for d, _, files in os.walk(sys.argv[1]):
    for f in files:
        p = os.path.join(d, f)
        if os.path.isfile(p) and not os.path.islink(p):
            total += os.path.getsize(p)
print(total)
EOF
)
  files=$(find "$tree" -type f | wc -l)
  echo
  echo "$size tree: $files files, $((bytes / 1000000)) MB, pattern $needle, $runs runs, warm cache"
  printf '%-12s %-6s %9s %9s %9s %9s  %s\n' tool case median MB/s "x grep" "x rg-j1" files
  for mode in sensitive insensitive; do
    i=(); sflag=(--case-sensitive)
    [ "$mode" = insensitive ] && i=(-i) && sflag=()
    declare -A t=()
    t[siftwise]=$(run_tool siftwise "$tree" "$work/siftwise.list" "$bench" "$tree" "$needle" "${sflag[@]}")
    t[grep]=$(run_tool grep "$tree" "$work/grep.list" env LC_ALL=C grep -rlF "${i[@]}" -e "$needle" "$tree")
    t[rg-j1]=$(run_tool rg-j1 "$tree" "$work/rg-j1.list" rg -l -F -j1 -uuu "${i[@]}" -e "$needle" "$tree")
    t[rg]=$(run_tool rg "$tree" "$work/rg.list" rg -l -F -uuu "${i[@]}" -e "$needle" "$tree")
    for tool in siftwise grep rg-j1 rg; do
      same=same
      cmp -s "$work/$tool.list" "$work/grep.list" || same="DIFFERENT from grep"
      awk -v name="$tool" -v mode="$mode" -v s="${t[$tool]}" -v g="${t[grep]}" -v r="${t[rg-j1]}" \
        -v b="$bytes" -v n="$(wc -l <"$work/$tool.list")" -v same="$same" \
        'BEGIN { printf "%-12s %-6s %8.3fs %9.0f %9.2f %9.2f  %d %s\n",
                 name, substr(mode, 1, 6), s, b / 1e6 / s, s / g, s / r, n, same }'
    done
    unset t
  done
done
