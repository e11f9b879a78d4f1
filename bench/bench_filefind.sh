#!/usr/bin/env bash
# FileFind speed and memory beside find and fd on generated trees (medians of several rounds
# in which the tools take turns):
#   siftwise   Siftwise's FileFind through the browser's keys on the scripted machine
#   find       find DIR -iname / -type f -size / -type f -newermt
#   fd -j1     fdfind -j1 -u -i -g PATTERN DIR (hidden names too, like find), -t f -S for the
#              size range, -t f --changed-within/--changed-before for the date range
#   fd         the same with all threads
# for a rare name, a rare extension, a size range and a date range. Every figure is a median
# wall time with the peak resident memory beside it, for three runs of a search:
#   first    a fresh start of each tool (a new process; Siftwise's tables empty), warm cache
#   cold     the same after the kernel's page cache is dropped, where that can be done (root,
#            a tree not in memory; COLD=0 leaves it out)
#   repeat   Siftwise's search again in the same run (bench_filefind --repeat), set against
#            the peers' first runs
# Siftwise's first runs are its whole run less its harness's own work (building its script of
# keys, and turning the result into Linux paths, which the others print as they go); its
# repeated ones are timed inside the run, from Enter to the result. Checks that every tool
# found the same entries (leaving out names beginning with ".", which no listing shows, and,
# for the date range, the directories the search tests only at the top of the tree). One
# table per tree, with Siftwise's time over each peer's.
#
# Usage: bench/bench_filefind.sh path/to/bench_filefind [small|large|files100k|files1m ...]
#   CORPUS_SCRIPT  the tree generator (default: ../shared/bench/make_corpus.py beside the repo)
#   CORPUS_DIR     where the small and large trees are kept between runs (default:
#                  $TMPDIR/siftwise-corpus)
#   SMALL_FILES_DIR  where files100k and files1m are kept (default: made in memory, removed)
#   RUNS           timed runs per tool (default 5); COLD_RUNS cold ones (default 3)
#   REPEATS        Siftwise's searches after the first in one run (default 5)
#   RESULTS        a file the figures are added to (default: the run's own)
#   BEFORE         another build directory (an earlier commit's): its bench_filefind takes
#                  its turn in every round beside the peers, as "before"
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
. "$here/lib.sh"
corpus_arguments "$@"
fd=$(command -v fdfind || command -v fd || true)
for tool in python3 find; do
  command -v "$tool" >/dev/null || { echo "$tool is needed" >&2; exit 1; }
done
[ -n "$fd" ] || { echo "fdfind (fd-find) is needed" >&2; exit 1; }
work=$(mktemp -d)
trap bench_cleanup EXIT
mkdir -p "$corpus"
meter_setup
results=${RESULTS:-$work/results.tsv}
before=${BEFORE:+$(realpath "$BEFORE")/bench/bench_filefind}
[ -z "$before" ] || [ -x "$before" ] || { echo "no $before" >&2; exit 1; }
tools=(siftwise ${before:+before} find fd-j1 fd)

# A tool's list: paths below the tree without a trailing "/", hidden names left out, sorted;
# with files_only, the entries Siftwise marked as directories are left out too.
normal() {  # tree, raw-output [files_only]
  local keep_dirs=1
  [ "${3:-}" = files_only ] && keep_dirs=0
  sed -e "s|^$1/||" -e 's|^\./||' "$2" | awk -v k=$keep_dirs 'k || !/\/$/' |
    sed 's|/$||' | grep -v -e '^\.' -e '/\.' | LC_ALL=C sort
}

# One measured run of a tool ("SECONDS PEAK-KB"); Siftwise's less the time its harness
# took to build its script and to turn the result back into Linux paths (it says so on stderr;
# the other tools print theirs as they go), and less the memory of that script.
measure_tool() {  # tool, output-file
  local seconds kb
  read -r seconds kb < <(measure_run "$2" "cmd_$1")
  [ "$1" = siftwise ] || [ "$1" = before ] &&
    read -r seconds kb < <(less_harness "$seconds" "$kb" "$2.err")
  echo "$seconds $kb"
}

# A Siftwise run's seconds and peak less its harness's own, from its stderr.
less_harness() {  # seconds, peak-kb, stderr-file
  awk -v s="$1" -v kb="$2" '/^harness [0-9.]+ s/ { s -= $2 } /^harness memory/ { kb -= $3 }
    END { printf "%.4f %d\n", s, kb }' "$3"
}

# Runs every tool given (cmd_TOOL runs it through metered; norm_TOOL says how to read its
# list) once per round, in turn, so that a slow spell of the machine falls on all of them
# alike: $runs rounds warm, then, where the page cache can be dropped, ${COLD_RUNS:-3} rounds
# with the cache dropped before each run. t[TOOL] and peak[TOOL] (cold[TOOL], cold_peak[TOOL])
# become its median time and largest peak, $work/TOOL.list its list; rt and rpeak Siftwise's
# repeated search.
run_tools() {  # tree, tools...
  local tree=$1 tool
  shift
  for tool in "$@"; do
    "cmd_$tool" >/dev/null 2>&1  # warm-up
    : >"$work/$tool.times"
    : >"$work/$tool.cold"
  done
  for _ in $(seq 1 "$runs"); do
    for tool in "$@"; do measure_tool "$tool" "$work/$tool.raw" >>"$work/$tool.times"; done
  done
  if cold_possible "$tree"; then
    for _ in $(seq 1 "${COLD_RUNS:-3}"); do
      for tool in "$@"; do
        drop_caches
        measure_tool "$tool" "$work/$tool.raw" >>"$work/$tool.cold"
      done
    done
  fi
  for tool in "$@"; do
    normal "$tree" "$work/$tool.raw" "$(norm_"$tool" 2>/dev/null || echo all)" >"$work/$tool.list"
    read -r "t[$tool]" "peak[$tool]" < <(median_peak <"$work/$tool.times")
    [ -s "$work/$tool.cold" ] &&
      read -r "cold[$tool]" "cold_peak[$tool]" < <(median_peak <"$work/$tool.cold")
  done
  read -r _ rpeak < <(measure_run "$work/repeat.raw" cmd_siftwise --repeat "${REPEATS:-5}")
  read -r _ rpeak < <(less_harness 0 "$rpeak" "$work/repeat.raw.err")
  rt=$(repeated_seconds "$work/repeat.raw.err")
  normal "$tree" "$work/repeat.raw" "$(norm_siftwise 2>/dev/null || echo all)" >"$work/repeat.list"
}

# Every tool's figures to $results, each list checked against find's.
report() {  # label, tools...
  local label=$1
  shift
  record_tools find "$size" "$label" "$@" repeat
}

for size in "${sizes[@]}"; do
  corpus_tree "$size"
  # The rare extension, the size range and the date range of the tree (the 1 KB trees hold
  # few large files and every day of ten years, and a search's list holds 2,800 entries).
  ext='*.log' size_text='>500000' size_find=+500000c size_fd=+500001b
  date_text='>=01/01/20 <31/03/20' date_from='2019-12-31 23:59:59' date_to='2020-03-31 23:59:59'
  date_label='date Q1 2020'
  if [[ $size == files* ]]; then
    ext='*.ini' size_text='>8000' size_find=+8000c size_fd=+8001b
    date_text='>=10/03/20 <11/03/20' date_from='2020-03-09 23:59:59' date_to='2020-03-11 23:59:59'
    date_label='date 10-11/03/20'
  fi
  entries=$(find "$tree" -mindepth 1 | wc -l)
  cache=$(cache_note "$tree")
  echo
  record "$size" "#" "$size tree: $entries entries; medians of $runs fresh starts, $cache; repeat: the median of ${REPEATS:-5} searches in one run"
  for name in needle "$ext"; do
    glob=$name
    [ "$name" = needle ] && glob='*needle*'
    cmd_siftwise() { metered "$bench" "$tree" wild "$name" "$@"; }
    cmd_before() { metered "$before" "$tree" wild "$name" "$@"; }
    cmd_find() { metered find "$tree" -mindepth 1 -iname "$glob"; }
    cmd_fd-j1() { metered "$fd" -j1 -u -i -g "$glob" "$tree"; }
    cmd_fd() { metered "$fd" -u -i -g "$glob" "$tree"; }
    declare -A t=() peak=() cold=() cold_peak=()
    run_tools "$tree" "${tools[@]}"
    report "name $name" "${tools[@]}"
    unset t peak cold cold_peak
  done
  cmd_siftwise() { metered "$bench" "$tree" size "$size_text" "$@"; }
  cmd_before() { metered "$before" "$tree" size "$size_text" "$@"; }
  cmd_find() { metered find "$tree" -type f -size "$size_find"; }
  cmd_fd-j1() { metered "$fd" -j1 -u -t f -S "$size_fd" . "$tree"; }
  cmd_fd() { metered "$fd" -u -t f -S "$size_fd" . "$tree"; }
  declare -A t=() peak=() cold=() cold_peak=()
  run_tools "$tree" "${tools[@]}"
  report "size $size_text" "${tools[@]}"
  unset t peak cold cold_peak
  # Stamps go by even seconds; the range runs from the first day's 00:00:00 to the end of the
  # last day.
  cmd_siftwise() { metered "$bench" "$tree" time "$date_text" "$@"; }
  cmd_before() { metered "$before" "$tree" time "$date_text" "$@"; }
  cmd_find() { metered find "$tree" -type f -newermt "$date_from" ! -newermt "$date_to"; }
  cmd_fd-j1() { metered "$fd" -j1 -u -t f --changed-within "$date_from" --changed-before "$date_to" . "$tree"; }
  cmd_fd() { metered "$fd" -u -t f --changed-within "$date_from" --changed-before "$date_to" . "$tree"; }
  norm_siftwise() { echo files_only; }
  norm_before() { echo files_only; }
  declare -A t=() peak=() cold=() cold_peak=()
  run_tools "$tree" "${tools[@]}"
  report "$date_label" "${tools[@]}"
  unset t peak cold cold_peak
  unset -f norm_siftwise norm_before
  print_table "$size"
done
