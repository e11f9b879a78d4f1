#!/usr/bin/env bash
# Grep over a tree like a user's in the real binary: a directory of 5,000 files (far more
# than the list holds) with the word in every 500th, and a branch fourteen levels deep with
# the word at its bottom. The listing of the large directory says how much it left out, and
# a Grep of it still finds the word in all of its files; the search from the top finds every
# file with the word.
# Usage: tests/e2e/test_grep_large.sh path/to/siftwise
set -uo pipefail
export LC_ALL=C.UTF-8
source "$(dirname "$0")/lib.sh"
e2e_init "$1"

c=$E2E_DRIVE_C
mkdir -p "$c/Big"
for i in $(seq 0 4999); do
  if [ $((i % 500)) -eq 321 ]; then echo "a needle" >"$c/Big/f$i.txt"; else : >"$c/Big/f$i.txt"; fi
done
deep="$c"
for level in $(seq 1 14); do deep="$deep/level directory $level"; done
mkdir -p "$deep"
echo "needle" >"$deep/bottom.c"

check() {  # description, expected, actual
  if [ "$2" == "$3" ]; then e2e_pass "$1"; else e2e_fail "$1: expected [$2], got [$3]"; fi
}
status() { e2e_row 25 | sed 's/ *$//'; }
found() { e2e_screen | sed -n '3,24p' | cut -c2-40 | sed 's/ *$//' | grep -c -E '^f[0-9]+\.txt$|^bottom\.c$'; }

e2e_start 80 25
e2e_wait_text "Dirs:" || e2e_fail "no drive list"
e2e_keys Enter
e2e_wait_text "Big" || e2e_fail "no root listing"
e2e_keys B Enter
e2e_wait_text "List Full" || e2e_fail "no notice on the large listing"
e2e_expect "the cut listing names both numbers" "List Full: 2799 of 5000 entries listed." status
e2e_keys Down
e2e_wait_text "Files:2799" || e2e_fail "the counters did not come back after a key"

# Grep over the cut listing answers for the whole directory, the files it left out too.
e2e_keys g
e2e_wait_text "Grep: Enter text to find" || e2e_fail "no Grep band in the large directory"
e2e_keys -l "needle"
e2e_keys Enter
e2e_wait_text "Files:10 " || e2e_fail "the search of the cut listing did not find all ten files"
e2e_expect "the cut listing's search finds every file with the word" "10" found
e2e_keys Enter
e2e_wait_text "List Full" || e2e_fail "the return entry did not lead back to the large directory"

e2e_keys BSpace
e2e_wait_text "level directory 1" || e2e_fail "no way back to the root"
e2e_keys g
e2e_wait_text "Grep: Enter text to find" || e2e_fail "no Grep band"
e2e_keys -l "needle"
e2e_keys Enter
e2e_wait_text "Files:11 " || e2e_fail "the search did not find all eleven files"
e2e_expect "every file with the word is listed" "11" found

e2e_keys Escape
e2e_wait_exit || e2e_fail "Esc did not end the program"
check "Esc ends with code 0" "0" "$(e2e_exit_code)"
e2e_finish
