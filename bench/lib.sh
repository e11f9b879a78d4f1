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
  corpus=${CORPUS_DIR:-${TMPDIR:-/tmp}/siftwise-corpus}
  runs=${RUNS:-5}
}
