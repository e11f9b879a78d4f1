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
#   (CORPUS_SCRIPT, CORPUS_DIR, SMALL_FILES_DIR, RUNS, COLD_RUNS, REPEATS, COLD) apply, and
#   FIRST_RUNS, COLD_RUNS and COLD to bench_enter.sh. BEFORE=another build directory (an
#   earlier commit's) runs each benchmark again on that build right after this one's, and
#   its Siftwise figures stand beside the peers' as "before".
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
. "$here/lib.sh"
build=$(realpath "${1:?the build directory (with bench/bench_grep and siftwise)}")
shift
trees=("$@")
[ ${#trees[@]} -eq 0 ] && trees=(large files100k files1m)
before=${BEFORE:+$(realpath "$BEFORE")}
for program in bench/bench_grep bench/bench_filefind siftwise; do
  for dir in "$build" ${before:+"$before"}; do
    [ -x "$dir/$program" ] || { echo "no $dir/$program (build with Google Benchmark)" >&2; exit 1; }
  done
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

# The speed and memory targets, each figure against its limit: "met" or "NOT met".
#   Grep on a tree of the corpus generator (small, large), both cases: must 0.8 x rg -j1; goals
#     0.5 x rg -j1 and 2 x rg on all cores
#   Grep on the 1 KB trees: must grep; goal rg on all cores
#   FileFind name, size, date, fresh starts and repeated: must find; goal fd -j1
#   Peak memory of Grep and FileFind on files1m: must 32 MB; goal 16 MB
#   Enter into 2,000 files: must 1.1 x nnn; goal nnn
#   Peak memory after entering 20,000 files: must 8 MB; goal nnn's
print_targets() {
  awk -F'\t' '
    function ok(holds) { return holds ? "met" : "NOT met" }
    # Siftwise over the peer: a repeated run over the peer own repeated one, else its first.
    function ratio(peer,   base) {
      base = run
      if (run == "repeat" && !((key, peer, "repeat") in secs)) base = "first"
      if (!((key, peer, base) in secs) || secs[key, peer, base] <= 0) return -1
      return secs[key, "siftwise", run] / secs[key, peer, base]
    }
    function line(text) { printf "%-44s %s\n", tree " / " search " / " run ":", text }
    $2 == "#" { next }
    {
      secs[$1 SUBSEP $2, $3, $4] = $5; peak[$1 SUBSEP $2, $3, $4] = $6
      if ($3 == "siftwise" && !(($1, $2, $4) in seen)) { seen[$1, $2, $4] = 1; rows[++n] = $1 SUBSEP $2 SUBSEP $4 }
    }
    END {
      for (i = 1; i <= n; i++) {
        split(rows[i], f, SUBSEP); tree = f[1]; search = f[2]; run = f[3]; key = tree SUBSEP search
        mem = peak[key, "siftwise", run] / 1024
        if (search ~ /^grep/ && tree !~ /^files/) {
          r = ratio("rg-j1"); a = ratio("rg")
          line(sprintf("%.2f x rg-j1, %.2f x rg: must 0.8 x rg-j1 %s; goals 0.5 x rg-j1 %s, 2 x rg %s",
                       r, a, ok(r <= 0.8), ok(r <= 0.5), ok(a <= 2)))
        } else if (search ~ /^grep/) {
          r = ratio("grep"); a = ratio("rg")
          line(sprintf("%.2f x grep, %.2f x rg: must grep %s; goal rg %s",
                       r, a, ok(r <= 1), ok(a <= 1)))
        } else if (search ~ /^(name|size|date)/) {
          r = ratio("find"); a = ratio("fd-j1")
          line(sprintf("%.2f x find, %.2f x fd-j1: must find %s; goal fd-j1 %s",
                       r, a, ok(r <= 1), ok(a <= 1)))
        } else if (search == "Enter 2000 files") {
          r = ratio("nnn")
          line(sprintf("%.2f x nnn: must 1.1 x nnn %s; goal nnn %s",
                       r, ok(r <= 1.1), ok(r <= 1)))
        } else if (search == "Enter 20000 files") {
          p = peak[key, "nnn", run] / 1024
          line(sprintf("peak %.1f MB (nnn %.1f MB): must 8 MB %s; goal nnn %s",
                       mem, p, ok(mem <= 8), ok(mem <= p)))
        }
        if (tree == "files1m" && search ~ /^(grep|name|size|date)/)
          line(sprintf("peak %.1f MB: must 32 MB %s; goal 16 MB %s",
                       mem, ok(mem <= 32), ok(mem <= 16)))
      }
    }' "$results"
}

# Each benchmark on this build, then (with BEFORE) on the earlier one, so that both meet the
# machine in the same state; the earlier build's Siftwise rows come back as the tool "before".
each_build() {  # script, program below the build directory, arguments...
  local script=$1 program=$2
  shift 2
  "$here/$script" "$build/$program" "$@"
  [ -n "$before" ] || return 0
  echo "--- the same on $before"
  RESULTS=$work/before.tsv "$here/$script" "$before/$program" "$@"
  awk -F'\t' -v OFS='\t' '$2 != "#" && $3 == "siftwise" { $3 = "before"; print }' \
    "$work/before.tsv" >>"$results"
  rm -f "$work/before.tsv"
}
each_build bench_grep.sh bench/bench_grep "${trees[@]}"
each_build bench_filefind.sh bench/bench_filefind "${trees[@]}"
each_build bench_enter.sh siftwise

echo
echo "=== All figures. Start: $state_before"
echo "=== End:   $(machine_state)"
for tree in "${trees[@]}" enter; do
  echo
  print_table "$tree"
done
echo
echo "=== Targets (Siftwise's time over the peer's, a ratio of medians):"
print_targets
