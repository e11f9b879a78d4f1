# Helpers the benchmark scripts share; source it: . "$(dirname "$0")/lib.sh"

# The median of the numbers on stdin, one a line (the mean of the middle two for an even count).
median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

# The wall time of one run of a command, in seconds (its output to a file).
timed() {  # output-file, command...
  local out=$1 t0 t1
  shift
  t0=$(date +%s.%N)
  "$@" >"$out" 2>/dev/null
  t1=$(date +%s.%N)
  awk -v a="$t0" -v b="$t1" 'BEGIN { printf "%.4f\n", b - a }'
}

# For the benchmarks in a tmux pane: a tmux server of the run's own ($sock) and a scratch
# folder ($work, with an empty tree/ in it), both gone when the script ends.
pane_scratch() {  # name
  sock=siftbench-$1-$$
  work=$(mktemp -d)
  trap 'tmux -L "$sock" kill-server 2>/dev/null; rm -rf "$work"' EXIT
  mkdir -p "$work/tree"
}

# The arguments and settings of the corpus benchmarks: $bench (the bench binary, made
# absolute), $sizes (the trees asked for, small and large by default), $script (the tree
# generator), $corpus (where the trees are kept) and $runs.
corpus_arguments() {  # bench-binary [small|large ...]
  bench=$(realpath "${1:?path to the bench binary}")
  shift
  sizes=("$@")
  [ ${#sizes[@]} -eq 0 ] && sizes=(small large)
  script=${CORPUS_SCRIPT:-$here/../../shared/bench/make_corpus.py}
  # In a second worktree, the generator beside the main one.
  local common
  if [ -z "${CORPUS_SCRIPT:-}" ] && [ ! -f "$script" ] &&
    common=$(git -C "$here" rev-parse --path-format=absolute --git-common-dir 2>/dev/null); then
    script=$common/../../shared/bench/make_corpus.py
  fi
  corpus=${CORPUS_DIR:-${TMPDIR:-/tmp}/siftwise-corpus}
  runs=${RUNS:-5}
}

# --- Figures of a user's view: each run's wall time and peak memory, cold runs, one table ---

bench_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)

# Builds the meter (meter.c: a command's wall time and its peak resident memory) into $work.
meter_setup() {
  meter=$work/meter
  [ -x "$meter" ] && return
  cc -O2 -o "$meter" "$bench_dir/meter.c" || { echo "a C compiler (cc) is needed" >&2; exit 1; }
}

# Runs a command under the meter when a measured run asks for it, plainly otherwise (the
# warm-ups): a tool's shell function puts it before the program it runs.
metered() {
  if [ -n "${metered_out:-}" ]; then "$meter" "$metered_out" "$@"; else "$@"; fi
}

# One measured run of a command (a program, or a shell function that runs its program through
# metered), its output to out and its stderr to out.err; prints "SECONDS PEAK-KB".
measure_run() {  # out, command...
  local out=$1
  shift
  metered_out=$work/meter.result
  : >"$metered_out"
  if declare -F "$1" >/dev/null; then "$@" >"$out" 2>"$out.err"; else metered "$@" >"$out" 2>"$out.err"; fi
  metered_out=
  cat "$work/meter.result"
}

# Whether runs with a cold page cache can be made on the tree: not when COLD=0, not for a
# tree in memory (tmpfs, whose pages are the files themselves), and only where this user may
# drop the kernel's caches (root, and a kernel that lets it).
can_drop=
cold_possible() {  # tree
  [ "${COLD:-1}" != 0 ] && [ "$(stat -f -c %T "$1")" != tmpfs ] || return 1
  if [ -z "$can_drop" ]; then
    can_drop=no
    drop_caches && can_drop=yes
  fi
  [ "$can_drop" = yes ]
}
drop_caches() { sync && echo 3 2>/dev/null >/proc/sys/vm/drop_caches; }

# The caches a tree's figures are taken with, for the head of its table.
cache_note() {  # tree
  if cold_possible "$1"; then
    echo "warm cache, and cold (page cache dropped, ${COLD_RUNS:-3} runs)"
  elif [ "$(stat -f -c %T "$1")" = tmpfs ]; then
    echo "warm cache (the tree is in memory: no cold runs)"
  else
    echo "warm cache (no cold runs: the page cache cannot be dropped here)"
  fi
}

# The median of the times and the largest peak of "SECONDS PEAK-KB" lines on stdin.
median_peak() {
  local lines
  lines=$(cat)
  echo "$(cut -d' ' -f1 <<<"$lines" | median) $(cut -d' ' -f2 <<<"$lines" | sort -n | tail -1)"
}

# The repeated searches of a bench binary's --repeat run, from its stderr ("search N: S s"):
# the median time of those after the first.
repeated_seconds() {  # stderr-file
  awk '/^search [0-9]+: / && $2 != "1:" { print $3 }' "$1" | median
}

# Every figure goes to $results, a line each, tab-separated: corpus, search, tool, run (first:
# a fresh start, warm cache; cold: a fresh start after the page cache was dropped; repeat: the
# same search again in the same run), seconds, peak KB, entries found, and "same" or what
# differs from the reference tool's list. A search of "#" carries a line about the corpus.
record() {  # corpus, search, tool, run, seconds, peak-kb, entries, same
  local IFS=$'\t'
  echo "$*" >>"${results:?}"
}

# The figures of one search for each tool (and "repeat", Siftwise's repeated run), each list
# compared with the reference tool's: from $work/TOOL.list and the arrays t, peak, cold and
# cold_peak by tool, and rt and rpeak for the repeated run.
record_tools() {  # reference-tool, corpus, search, tools...
  local reference=$1 size=$2 search=$3 tool same n
  shift 3
  for tool in "$@"; do
    same=same
    cmp -s "$work/$tool.list" "$work/$reference.list" || same="DIFFERENT from $reference"
    n=$(wc -l <"$work/$tool.list")
    if [ "$tool" = repeat ]; then
      record "$size" "$search" siftwise repeat "$rt" "$rpeak" "$n" "$same"
      continue
    fi
    record "$size" "$search" "$tool" first "${t[$tool]}" "${peak[$tool]}" "$n" "$same"
    [ -n "${cold[$tool]:-}" ] &&
      record "$size" "$search" "$tool" cold "${cold[$tool]}" "${cold_peak[$tool]}" "$n" "$same"
  done
}

# One table of a corpus from $results: a row per search and run, Siftwise first, then each
# peer, each with its time and peak memory, then Siftwise's time over each peer's. Siftwise's
# repeated run is set against the peer's own repeated one where there is one (browsing), else
# against its warm first runs (a search tool's every run starts afresh).
print_table() {  # corpus
  awk -F'\t' -v corpus="$1" '
    function cell(tool, s, kb) {
      return sprintf("%s%s%s %.1fM", tool, tool == "" ? "" : " ",
                     s < 0.1 ? sprintf("%.1fms", s * 1000) : sprintf("%.3fs", s), kb / 1024)
    }
    $1 != corpus { next }
    $2 == "#" { print $3; next }
    {
      key = $2 SUBSEP $4
      if (!(($2) in seen)) { seen[$2] = 1; searches[++ns] = $2 }
      if (!(key in has)) has[key] = 1
      if (!(($2, $3) in known)) { known[$2, $3] = 1; tools[$2, ++nt[$2]] = $3 }
      secs[$2, $3, $4] = $5; peak[$2, $3, $4] = $6; count[$2, $3, $4] = $7
      if ($8 != "same") odd[$2, $4] = odd[$2, $4] " " $3 " (" $8 ")"
    }
    END {
      printf "%-17s %-6s %-15s | %-58s | %s\n", "search", "run", "siftwise", "peers: time, peak memory", "siftwise / peer"
      split("first cold repeat", runs, " ")
      for (i = 1; i <= ns; i++) {
        s = searches[i]
        for (r = 1; r <= 3; r++) {
          run = runs[r]
          if (!((s, "siftwise", run) in secs)) continue
          sw = secs[s, "siftwise", run]
          line = sprintf("%-17s %-6s %-15s |", s, run, cell("", sw, peak[s, "siftwise", run]))
          peers = ratios = ""
          for (k = 1; k <= nt[s]; k++) {
            tool = tools[s, k]
            base = run
            if (run == "repeat" && !((s, tool, base) in secs)) base = "first"
            if (tool == "siftwise" || !((s, tool, base) in secs)) continue
            ps = secs[s, tool, base]
            peers = peers sprintf(" %-19s", cell(tool, ps, peak[s, tool, base]))
            ratios = ratios sprintf(" %.2f %s", ps > 0 ? sw / ps : 0, tool)
          }
          line = line sprintf("%-59s |", peers) ratios sprintf("  (%d found)", count[s, "siftwise", run])
          if ((s, run) in odd) line = line "  LISTS DIFFER:" odd[s, run]
          print line
        }
      }
    }' "${results:?}"
}

# The tree of a size as $tree. small and large come from the corpus generator and are kept in
# $corpus; files100k and files1m (1 KB files, see make_small_files.py) are made in memory for
# the run and removed at its end, unless SMALL_FILES_DIR names a directory to keep them in.
# In memory means a tmpfs of the run's own where this user may mount one (root), else
# /dev/shm; where neither is there they go to $work on the disk. To make them elsewhere by
# hand: python3 bench/make_small_files.py DIR/files1m --files 1000000, then SMALL_FILES_DIR=DIR.
corpus_tree() {  # size
  case $1 in
    small | large)
      tree=$corpus/$1
      [ -d "$tree" ] || [ -f "$script" ] ||
        { echo "no corpus generator at $script (set CORPUS_SCRIPT)" >&2; exit 1; }
      [ -d "$tree" ] || python3 "$script" "$tree" --size "$1" >/dev/null || exit 1
      ;;
    files100k | files1m)
      small_files_root
      tree=$small_root/$1
      local files=100000
      [ "$1" = files1m ] && files=1000000
      [ -d "$tree" ] || python3 "$bench_dir/make_small_files.py" "$tree" --files $files >/dev/null ||
        exit 1
      ;;
    *)
      echo "unknown corpus $1 (small, large, files100k, files1m)" >&2
      exit 1
      ;;
  esac
  settle "$tree"
}

# Waits until a tree made a moment ago is some seconds old: a directory just changed has
# stamps a later change could repeat, so no table of its names is trusted for long yet, and
# users' trees are older than that.
settle() {  # directory
  local age=$(($(date +%s) - $(stat -c %Z "$1")))
  [ "$age" -ge 5 ] || sleep $((5 - age))
}

small_root=
mounted_root=
made_root=
small_files_root() {
  [ -n "$small_root" ] && return
  if [ -n "${SMALL_FILES_DIR:-}" ]; then
    small_root=$SMALL_FILES_DIR
    mkdir -p "$small_root"
    return
  fi
  small_root=$work/small-files
  mkdir -p "$small_root"
  if [ "$(id -u)" = 0 ] && mount -t tmpfs -o size=16g,nr_inodes=4m siftwise-bench "$small_root" 2>/dev/null; then
    mounted_root=$small_root
  elif [ -w /dev/shm ]; then
    small_root=$(mktemp -d /dev/shm/siftwise-bench.XXXXXX)
    made_root=$small_root
  fi
}

# What a script leaves: the trees it made in memory and its scratch folder.
bench_cleanup() {
  [ -n "$mounted_root" ] && umount "$mounted_root"
  [ -n "$made_root" ] && rm -rf "$made_root"
  rm -rf "$work"
}
