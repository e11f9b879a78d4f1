#!/usr/bin/env bash
# Deleting in the real binary: two files tagged with Space, Del, and Y to the overall
# question and to each file's: both leave the disk and the list, and the rest of the
# fixture (an untagged file, a directory with a file in it) is untouched.
# Usage: tests/e2e/test_delete.sh path/to/siftwise
set -uo pipefail
export LC_ALL=C.UTF-8
source "$(dirname "$0")/lib.sh"
e2e_init "${1:?path to the siftwise binary}"

c=$E2E_DRIVE_C
echo alpha >"$c/alpha.txt"
echo beta >"$c/beta.txt"
echo gamma >"$c/gamma.txt"
mkdir -p "$c/keep"
echo inner >"$c/keep/inner.txt"
# Every entry of the drive with its content's checksum.
contents() { (cd "$c" && find . -type f -exec sha1sum {} + | sort && find . | sort); }
expected=$(contents | grep -vE 'alpha\.txt|beta\.txt')

listed() { e2e_screen | grep -qF -- "$1"; }
not_listed() { ! listed "$1"; }
gone() { ! test -e "$1"; }

e2e_start 80 25
e2e_wait_text "Dirs:" || e2e_fail "no drive list"
e2e_keys Enter
e2e_wait_text "alpha.txt" || e2e_fail "C: not listed"
# Rows: "..", keep, alpha.txt, beta.txt, gamma.txt; the cursor starts on "..".
e2e_keys Down Down Space Space
e2e_wait_text "Selected:2" || e2e_fail "two files not tagged"
e2e_keys DC
e2e_wait_text "Delete Tagged Files?" || e2e_fail "no overall question"
e2e_keys Y
e2e_wait_text "Delete Large File?" || e2e_fail "no question for the first file"
e2e_keys Y
e2e_until gone "$c/alpha.txt" || e2e_fail "alpha.txt still on the disk"
e2e_wait_text "Delete Large File?" || e2e_fail "no question for the second file"
e2e_keys Y
e2e_until gone "$c/beta.txt" || e2e_fail "beta.txt still on the disk"
e2e_until not_listed "beta.txt" || e2e_fail "beta.txt still listed"

not_listed "alpha.txt" && e2e_pass "both files gone from disk and list" ||
  e2e_fail "alpha.txt still listed"
e2e_until listed "gamma.txt" && e2e_pass "the untagged file stays listed" || e2e_fail "gamma.txt unlisted"
e2e_until listed "Selected:0" && e2e_pass "no tags left" || e2e_fail "tags left"
[ "$(contents)" = "$expected" ] && e2e_pass "the rest of the drive untouched" ||
  e2e_fail "the fixture changed beyond the two files"

e2e_keys Escape
e2e_wait_exit || e2e_fail "no exit after Esc"
[ "$(e2e_exit_code)" = 0 ] && e2e_pass "exit code 0" || e2e_fail "exit code $(e2e_exit_code)"
e2e_finish
