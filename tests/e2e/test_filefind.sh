#!/usr/bin/env bash
# FileFind in the real binary inside an 80x25 tmux pane: F, Ctrl+S, a size range, Enter:
# the list holds exactly the files of the branch above that size, headed by "..".
# Usage: tests/e2e/test_filefind.sh path/to/siftwise
set -uo pipefail
export LC_ALL=C.UTF-8
source "$(dirname "$0")/lib.sh"
e2e_init "${1:?path to the siftwise binary}"

tree=$E2E_DRIVE_C/work
mkdir -p "$tree/sub/deeper" "$tree/empty"
head -c 999 /dev/zero >"$tree/small.txt"
head -c 1000 /dev/zero >"$tree/edge.txt"
head -c 1001 /dev/zero >"$tree/big.txt"
head -c 5000 /dev/zero >"$tree/sub/deep.dat"
head -c 70000 /dev/zero >"$tree/sub/deeper/huge.bin"
head -c 10 /dev/zero >"$tree/sub/deeper/tiny.bin"
head -c 4000 /dev/zero >"$E2E_DRIVE_C/outside.txt"  # not in the branch
for i in $(seq 1 300); do mkdir -p "$tree/wide/d$i"; done  # small files only: none is found

# The list's names, rows 3 to 24, trimmed, one a line; after the first (which heads the
# list) in name order, since the default order is the order in which they were met.
names() {
  local all
  all=$(e2e_screen | sed -n '3,24p' | cut -c2-40 | sed 's/ *$//' | sed '/^$/d')
  { echo "$all" | head -n1; echo "$all" | tail -n +2 | LC_ALL=C sort; }
}

e2e_start 80 25
e2e_wait_text "Dirs:" || e2e_fail "the drive list did not appear"
e2e_keys Enter
e2e_wait_text "work" || e2e_fail "C: did not open"
e2e_keys Down Enter
e2e_wait_text "small.txt" || e2e_fail "work did not open"

# What the terminal is sent during the search (titles among it).
pane_title() { e2e_tmux display-message -p -t "$E2E_SESSION" '#{pane_title}'; }
title_before=$(pane_title)
sent=$E2E_TMP/sent
e2e_tmux pipe-pane -t "$E2E_SESSION" -o "cat > $(printf %q "$sent")"
e2e_keys f
e2e_wait_text "FileFind: Enter wildcard." || e2e_fail "F did not open the band"
e2e_keys C-s
e2e_wait_text "FileFind: Enter size range." || e2e_fail "Ctrl+S did not switch to sizes"
e2e_keys -l ">1000"
e2e_wait_text "Size:>1000" || e2e_fail "the size range was not typed"
e2e_keys Enter
e2e_wait_text "huge.bin" || e2e_fail "the search found nothing"
expected=$(printf '%s\n' .. big.txt deep.dat huge.bin)
e2e_expect "the files above 1000 bytes of the branch, after \"..\"" "$expected" names

# The walk names each directory it enters in the window title; the terminal gets a few of
# them, not one per directory, and the last title set is the one it keeps.
e2e_tmux pipe-pane -t "$E2E_SESSION"
titles=$(grep -ao $'\e\]2;' "$sent" | wc -l)
if [ "$titles" -ge 1 ] && [ "$titles" -le 30 ]; then
  e2e_pass "a walk of 300 directories sends $titles titles"
else
  e2e_fail "a walk of 300 directories sent $titles titles"
fi
e2e_expect "the title after the search is the browser's again" "$title_before" pane_title

e2e_keys Escape
e2e_wait_exit || e2e_fail "Esc did not end the program"
[ "$(e2e_exit_code)" = 0 ] && e2e_pass "Esc ends with code 0" || e2e_fail "exit code $(e2e_exit_code)"
e2e_finish
