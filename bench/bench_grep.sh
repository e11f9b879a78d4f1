#!/usr/bin/env bash
# Grep speed and memory beside grep and ripgrep on generated trees:
#   siftwise     Siftwise's Grep through the dialog's keys on the scripted machine (one thread)
#   grep         LC_ALL=C grep -rlF
#   rg -j1       rg -l -F -j1 -uuu (hidden and binary files too: the same files are searched)
#   rg           rg -l -F -uuu, all threads
# each for the rare literal, case-sensitive and not (-i; the dialog's default). Every figure is
# a median wall time with the peak resident memory beside it, for three runs of a search:
#   first    a fresh start of each tool (a new process; Siftwise's tables empty), warm cache
#   cold     the same after the kernel's page cache is dropped, where that can be done (root,
#            a tree not in memory; COLD=0 leaves it out)
#   repeat   Siftwise's search again in the same run (bench_grep --repeat), set against the
#            peers' first runs
# and checks that every tool found the same files (leaving out names beginning with ".",
# which no listing shows). One table per tree, with Siftwise's time over each peer's.
#
# Usage: bench/bench_grep.sh path/to/bench_grep [small|large|files100k|files1m ...]
#   CORPUS_SCRIPT  the tree generator (default: ../shared/bench/make_corpus.py beside the repo)
#   CORPUS_DIR     where the small and large trees are kept between runs (default:
#                  $TMPDIR/siftwise-corpus)
#   SMALL_FILES_DIR  where files100k and files1m are kept (default: made in memory, removed)
#   RUNS           timed runs per tool (default 5); COLD_RUNS cold ones (default 3)
#   REPEATS        Siftwise's searches after the first in one run (default 5)
#   RESULTS        a file the figures are added to (default: the run's own)
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
. "$here/lib.sh"
corpus_arguments "$@"
needle=Zq7needleXw
for tool in python3 grep rg; do
  command -v "$tool" >/dev/null || { echo "$tool is needed" >&2; exit 1; }
done
work=$(mktemp -d)
trap bench_cleanup EXIT
mkdir -p "$corpus"
meter_setup
results=${RESULTS:-$work/results.tsv}

# A tool's file list: paths below the tree, without hidden names, sorted.
normal() {  # tree, raw-output
  sed -e "s|^$1/||" -e 's|^\./||' "$2" | grep -v -e '^\.' -e '/\.' | LC_ALL=C sort
}

# Sets t[name] and peak[name] from a warm-up and $runs fresh starts, and, where the cache can be
# dropped, cold[name] and cold_peak[name] from $cold_runs more; the list is the last run's.
run_tool() {  # name, tree, list-file, command...
  local name=$1 tree=$2 list=$3
  shift 3
  "$@" >/dev/null 2>&1  # warm-up
  read -r "t[$name]" "peak[$name]" < <(
    for _ in $(seq 1 "$runs"); do measure_run "$work/raw" "$@"; done | median_peak)
  normal "$tree" "$work/raw" >"$list"
  if cold_possible "$tree"; then
    read -r "cold[$name]" "cold_peak[$name]" < <(
      for _ in $(seq 1 "${COLD_RUNS:-3}"); do drop_caches; measure_run "$work/raw" "$@"; done |
        median_peak)
  fi
}

# Siftwise's repeated search: one run of the binary with --repeat; rt and rpeak.
run_repeat() {  # tree, list-file, command...
  local tree=$1 list=$2
  shift 2
  read -r _ rpeak < <(measure_run "$work/raw" "$@" --repeat "${REPEATS:-5}")
  rt=$(repeated_seconds "$work/raw.err")
  normal "$tree" "$work/raw" >"$list"
}

for size in "${sizes[@]}"; do
  corpus_tree "$size"
  bytes=$(find "$tree" -type f -printf '%s\n' | awk '{ s += $1 } END { print s + 0 }')
  files=$(find "$tree" -type f | wc -l)
  cache=$(cache_note "$tree")
  echo
  record "$size" "#" "$size tree: $files files, $((bytes / 1000000)) MB, pattern $needle; medians of $runs fresh starts, $cache; repeat: the median of ${REPEATS:-5} searches in one run"
  for mode in sensitive insensitive; do
    i=(); sflag=(--case-sensitive)
    [ "$mode" = insensitive ] && i=(-i) && sflag=()
    search="grep $mode"
    declare -A t=() peak=() cold=() cold_peak=()
    run_tool siftwise "$tree" "$work/siftwise.list" "$bench" "$tree" "$needle" "${sflag[@]}"
    run_tool grep "$tree" "$work/grep.list" env LC_ALL=C grep -rlF "${i[@]}" -e "$needle" "$tree"
    run_tool rg-j1 "$tree" "$work/rg-j1.list" rg -l -F -j1 -uuu "${i[@]}" -e "$needle" "$tree"
    run_tool rg "$tree" "$work/rg.list" rg -l -F -uuu "${i[@]}" -e "$needle" "$tree"
    run_repeat "$tree" "$work/repeat.list" "$bench" "$tree" "$needle" "${sflag[@]}"
    record_tools grep "$size" "$search" siftwise grep rg-j1 rg repeat
    unset t peak cold cold_peak
  done
  print_table "$size"
done
