#!/usr/bin/env bash
# FileFind speed beside find and fd on generated trees (warm cache, median of several rounds in
# which the tools take turns):
#   siftwise   Siftwise's FileFind through the browser's keys on the scripted machine
#   find       find DIR -iname / -type f -size / -type f -newermt
#   fd -j1     fdfind -j1 -u -i -g PATTERN DIR (names only; hidden names too, like find)
#   fd         the same with all threads
# for a rare name, a common extension, a size range and a date range. Prints median seconds
# of the whole run (Siftwise's without its harness's own work: building its script of keys, and
# turning the result into Linux paths, which the others print as they go) and the ratio to find
# and to fd -j1, and checks that every tool found the same entries (leaving out names beginning with ".", which no listing shows, and, for the
# date range, the directories the search tests only at the top of the tree).
#
# Usage: bench/bench_filefind.sh path/to/bench_filefind [small|large ...]
#   CORPUS_SCRIPT  the tree generator (default: ../shared/bench/make_corpus.py beside the repo)
#   CORPUS_DIR     where the trees are kept between runs (default: $TMPDIR/siftwise-corpus)
#   RUNS           timed runs per tool (default 5)
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
. "$here/lib.sh"
corpus_arguments "$@"
fd=$(command -v fdfind || command -v fd || true)
for tool in python3 find; do
  command -v "$tool" >/dev/null || { echo "$tool is needed" >&2; exit 1; }
done
[ -n "$fd" ] || { echo "fdfind (fd-find) is needed" >&2; exit 1; }
[ -f "$script" ] || { echo "no corpus generator at $script (set CORPUS_SCRIPT)" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$corpus"

# A tool's list: paths below the tree without a trailing "/", hidden names left out, sorted;
# with files_only, the entries Siftwise marked as directories are left out too.
normal() {  # tree, raw-output [files_only]
  local keep_dirs=1
  [ "${3:-}" = files_only ] && keep_dirs=0
  sed -e "s|^$1/||" -e 's|^\./||' "$2" | awk -v k=$keep_dirs 'k || !/\/$/' |
    sed 's|/$||' | grep -v -e '^\.' -e '/\.' | LC_ALL=C sort
}

# Siftwise's whole run, less the time its harness took to build its script and to turn the
# result back into Linux paths (it says so on stderr; the other tools print theirs as they go).
timed_siftwise() {  # output-file, command...
  local out=$1 t0 t1
  shift
  t0=$(date +%s.%N)
  "$@" >"$out" 2>"$work/stderr"
  t1=$(date +%s.%N)
  awk -v a="$t0" -v b="$t1" -v c="$(awk '/^harness/ { print $2 }' "$work/stderr")" \
    'BEGIN { printf "%.4f\n", b - a - c }'
}

# Runs every tool given (cmd_TOOL runs it; norm_TOOL says how to read its list) once per
# round, in turn, so that a slow spell of the machine falls on all of them alike; t[TOOL]
# becomes its median time and $work/TOOL.list its list.
run_tools() {  # tree, tools...
  local tree=$1 tool timer
  shift
  for tool in "$@"; do
    "cmd_$tool" >/dev/null 2>&1  # warm-up
    : >"$work/$tool.times"
  done
  for _ in $(seq 1 "$runs"); do
    for tool in "$@"; do
      timer=timed
      [ "$tool" = siftwise ] && timer=timed_siftwise
      "$timer" "$work/$tool.raw" "cmd_$tool" >>"$work/$tool.times"
    done
  done
  for tool in "$@"; do
    normal "$tree" "$work/$tool.raw" "$(norm_"$tool" 2>/dev/null || echo all)" >"$work/$tool.list"
    t[$tool]=$(median <"$work/$tool.times")
  done
}

report() {  # label, tools...
  local label=$1 tool
  shift
  for tool in "$@"; do
    local same=same
    cmp -s "$work/$tool.list" "$work/find.list" || same="DIFFERENT from find"
    awk -v name="$tool" -v label="$label" -v s="${t[$tool]}" -v f="${t[find]}" \
      -v r="${t[fd-j1]:-0}" -v n="$(wc -l <"$work/$tool.list")" -v same="$same" \
      'BEGIN { printf "%-16s %-9s %8.3fs %8.2f %8s  %d %s\n", label, name, s, s / f,
               (r > 0 ? sprintf("%.2f", s / r) : "-"), n, same }'
  done
}

for size in "${sizes[@]}"; do
  tree=$corpus/$size
  [ -d "$tree" ] || python3 "$script" "$tree" --size "$size" >/dev/null || exit 1
  entries=$(find "$tree" -mindepth 1 | wc -l)
  echo
  echo "$size tree: $entries entries, $runs runs, warm cache"
  printf '%-16s %-9s %9s %8s %8s  %s\n' search tool median "x find" "x fd-j1" entries
  for name in needle '*.log'; do
    glob=$name
    [ "$name" = needle ] && glob='*needle*'
    cmd_siftwise() { "$bench" "$tree" wild "$name"; }
    cmd_find() { find "$tree" -mindepth 1 -iname "$glob"; }
    cmd_fd-j1() { "$fd" -j1 -u -i -g "$glob" "$tree"; }
    cmd_fd() { "$fd" -u -i -g "$glob" "$tree"; }
    declare -A t=()
    run_tools "$tree" siftwise find fd-j1 fd
    report "name $name" siftwise find fd-j1 fd
    unset t
  done
  cmd_siftwise() { "$bench" "$tree" size ">500000"; }
  cmd_find() { find "$tree" -type f -size +500000c; }
  declare -A t=()
  run_tools "$tree" siftwise find
  report "size >500000" siftwise find
  unset t
  # From 1 Jan 2020 00:00:00 to the end of 31 Mar 2020; stamps go by even seconds.
  cmd_siftwise() { "$bench" "$tree" time ">=01/01/20 <31/03/20"; }
  cmd_find() { find "$tree" -type f -newermt '2019-12-31 23:59:59' ! -newermt '2020-03-31 23:59:59'; }
  norm_siftwise() { echo files_only; }
  declare -A t=()
  run_tools "$tree" siftwise find
  report "date Q1 2020" siftwise find
  unset t
  unset -f norm_siftwise
done
