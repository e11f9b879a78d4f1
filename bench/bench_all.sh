#!/usr/bin/env bash
# Every figure of what a user feels, in one run: Grep and FileFind on the generated trees
# (bench_grep.sh, bench_filefind.sh), each a fresh start, cold where the page cache can be
# dropped, and repeated in one run, and Enter into large directories (bench_enter.sh), each
# beside its peers with the peak memory beside every time; at the end one table per tree,
# headed by the state of the machine (figures taken while other work runs are noisy).
# The trees of 1 KB files are made once, in memory, for both searches, and removed at the end.
#
# Usage: bench/bench_all.sh BUILD-DIR [large|small|files100k|files1m ...]
#   (default: large files100k files1m); the settings of bench_grep.sh and bench_filefind.sh
#   (CORPUS_SCRIPT, CORPUS_DIR, SMALL_FILES_DIR, RUNS, COLD_RUNS, REPEATS, COLD) apply.
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
. "$here/lib.sh"
build=$(realpath "${1:?the build directory (with bench/bench_grep and siftwise)}")
shift
trees=("$@")
[ ${#trees[@]} -eq 0 ] && trees=(large files100k files1m)
for program in bench/bench_grep bench/bench_filefind siftwise; do
  [ -x "$build/$program" ] || { echo "no $build/$program (build with Google Benchmark)" >&2; exit 1; }
done
work=$(mktemp -d)
trap bench_cleanup EXIT
export RESULTS=$work/results.tsv
results=$RESULTS

# What the figures were taken on, and in what state: printed before and after.
machine_state() {
  echo "$(date -u '+%Y-%m-%d %H:%M UTC'), $(nproc) cores ($(awk -F': ' '/model name/ { print $2; exit }' /proc/cpuinfo)), $(free -g | awk '/^Mem:/ { print $2 " GB, " $7 " GB available" }'), load $(cut -d' ' -f1-3 /proc/loadavg)"
}
versions() {
  local tool
  for tool in "grep -V" "rg -V" "fdfind -V" "find --version" "nnn -V" "mc -V"; do
    $tool 2>/dev/null | head -1 | sed "s/^/  ${tool%% *}: /"
  done
}
state_before=$(machine_state)
echo "Start: $state_before"
versions

small=()
for tree in "${trees[@]}"; do [[ $tree == files* ]] && small+=("$tree"); done
if [ ${#small[@]} -gt 0 ]; then
  small_files_root
  export SMALL_FILES_DIR=$small_root
  echo "Trees of 1 KB files in $small_root ($(stat -f -c %T "$small_root"))"
  for tree in "${small[@]}"; do
    started=$(date +%s)
    corpus_tree "$tree"
    echo "  $tree made in $(($(date +%s) - started)) s"
  done
fi

"$here/bench_grep.sh" "$build/bench/bench_grep" "${trees[@]}"
"$here/bench_filefind.sh" "$build/bench/bench_filefind" "${trees[@]}"
"$here/bench_enter.sh" "$build/siftwise"

echo
echo "=== All figures. Start: $state_before"
echo "=== End:   $(machine_state)"
for tree in "${trees[@]}" enter; do
  echo
  print_table "$tree"
done
