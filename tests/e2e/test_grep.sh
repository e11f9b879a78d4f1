#!/usr/bin/env bash
# Grep in the real binary inside an 80x25 tmux pane: G, a word, Enter; the result list is
# headed by ".." and holds the files with the word from the whole branch; Enter on ".." goes
# back to the directory the search started in; a search that finds nothing says so.
# Usage: tests/e2e/test_grep.sh path/to/siftwise
set -uo pipefail
export LC_ALL=C.UTF-8
source "$(dirname "$0")/lib.sh"
e2e_init "$1"

c=$E2E_DRIVE_C
mkdir -p "$c/Work/Deep/Er" "$c/Other"
echo "a needle here" >"$c/Work/top.txt"
echo "nothing" >"$c/Work/plain.txt"
printf 'x%.0s' $(seq 1 9000) >"$c/Work/Deep/straddle.dat"
echo "NEEDLE" >>"$c/Work/Deep/straddle.dat"
echo "needle" >"$c/Work/Deep/Er/bottom.c"
echo "needle" >"$c/Other/outside.txt"

# The first name, then the others sorted (the sort key is the user's setting).
names() {
  local all
  all=$(e2e_screen | sed -n '3,12p' | cut -c2-40 | sed 's/ *$//' | grep -v '^$')
  echo "$all" | head -n1
  echo "$all" | tail -n +2 | LC_ALL=C sort
}
check() {  # description, expected, actual
  if [ "$2" == "$3" ]; then e2e_pass "$1"; else e2e_fail "$1: expected [$2], got [$3]"; fi
}

e2e_start 80 25
e2e_wait_text "Dirs:" || e2e_fail "no drive list"
e2e_keys Enter
e2e_wait_text "Work" || e2e_fail "no root listing"
e2e_keys W Enter
e2e_wait_text "plain.txt" || e2e_fail "Work not listed"
header() { e2e_row 2 | sed 's/ *$//'; }
band_options() { e2e_row 13 | sed 's/─/-/g' | cut -c64-79; }
start_header=$(e2e_steady header)

e2e_keys g
e2e_wait_text "Grep: Enter text to find" || e2e_fail "no Grep band"
e2e_expect "the band opens on SubDirs and Scan All" "Scan All SubDirs" band_options
e2e_keys -l "needle"
e2e_keys Enter
e2e_wait_text "Files:3" || e2e_fail "no result"
e2e_expect "the result: .. and the files holding the word" \
  "$(printf '..\nbottom.c\nstraddle.dat\ntop.txt')" names

e2e_keys Enter
e2e_wait_text "plain.txt" || e2e_fail ".. did not lead back"
e2e_expect ".. leads back to where the search started" "$start_header" header

# Nothing matches: the single "No Files Match" entry.
e2e_keys g
e2e_wait_text "Grep: Enter text to find" || e2e_fail "no Grep band"
e2e_keys -l "absent"
e2e_keys Enter
e2e_wait_text "No Files Match" || e2e_fail "no 'No Files Match'"

e2e_keys Escape
e2e_wait_exit || e2e_fail "Esc did not end the program"
check "Esc ends with code 0" "0" "$(e2e_exit_code)"
e2e_finish
