#!/usr/bin/env bash
# Names that differ only in case, in the real binary with the user's keys: Del and Y on the
# FILE.TXT entry beside File.txt and file.txt deletes FILE.TXT alone and its entry leaves the
# list; Del on the entry of a directory BUILD that another program removed meanwhile asks
# nothing, drops the entry and leaves the directory build beside it whole.
# Usage: tests/e2e/test_case_variants.sh path/to/siftwise
set -uo pipefail
export LC_ALL=C.UTF-8
source "$(dirname "$0")/lib.sh"
e2e_init "${1:?path to the siftwise binary}"

c=$E2E_DRIVE_C
echo upper >"$c/FILE.TXT"
echo mixed >"$c/File.txt"
echo lower >"$c/file.txt"
mkdir -p "$c/BUILD" "$c/build/sub"
echo old >"$c/BUILD/old.o"
echo keep >"$c/build/keep.o"
echo deep >"$c/build/sub/deep.o"
contents() { (cd "$c" && find . -type f -exec sha1sum {} + | sort && find . | sort); }

header() { e2e_row 2 | sed 's/ *$//'; }
names() { e2e_screen | sed -n '3,24p' | cut -c2-40 | sed 's/ *$//' | grep -v '^$'; }
_header_not() { [ "$(header)" != "$1" ]; }
# Moves the cursor down from the top until the header names the path.
cursor_to() {
  local i before
  e2e_keys Home
  e2e_until e2e_input_taken || return 1
  for i in $(seq 1 8); do
    before=$(header)
    [ "$before" = "$1" ] && return 0
    e2e_keys Down
    e2e_until _header_not "$before" || return 1
  done
  return 1
}

e2e_start 80 25
e2e_wait_text "Dirs:" || e2e_fail "no drive list"
e2e_keys Enter
e2e_wait_text "file.txt" || e2e_fail "C: not listed"
# Each name is shown as it is: no two lines read alike.
e2e_expect "C: listed" "$(printf '..\nBUILD\nbuild\nFILE.TXT\nFile.txt\nfile.txt')" names

cursor_to 'C:\FILE.TXT' || e2e_fail "no entry for FILE.TXT"
expected=$(contents | grep -v '\./FILE\.TXT$')
e2e_keys DC
e2e_wait_text "Delete Large File?" || e2e_fail "no question for the file"
e2e_keys y
e2e_until test ! -e "$c/FILE.TXT" || e2e_fail "FILE.TXT still on the disk"
e2e_until e2e_input_taken
[ "$(contents)" = "$expected" ] && e2e_pass "FILE.TXT alone left the disk" ||
  e2e_fail "more than FILE.TXT changed"
e2e_expect "the FILE.TXT entry left the list, the other two stay" \
  "$(printf '..\nBUILD\nbuild\nFile.txt\nfile.txt')" names

cursor_to 'C:\BUILD' || e2e_fail "no entry for BUILD"
rm -rf "$c/BUILD"  # another program, between two keys
sleep 0.2          # the moment the machine trusts what it saw has passed
expected=$(contents)
e2e_keys DC
e2e_until e2e_input_taken
e2e_screen | grep -qF "Delete Directory Branch?" && e2e_fail "asked about a branch" ||
  e2e_pass "nothing asked for the gone directory"
e2e_keys y  # an answer, had anything asked
e2e_until e2e_input_taken
[ "$(contents)" = "$expected" ] && e2e_pass "the build branch is whole" ||
  e2e_fail "the build branch changed"
e2e_expect "the BUILD entry left the list" "$(printf '..\nbuild\nFile.txt\nfile.txt')" names

e2e_keys Escape
e2e_wait_exit || e2e_fail "no exit after Esc"
[ "$(e2e_exit_code)" = 0 ] && e2e_pass "exit code 0" || e2e_fail "exit code $(e2e_exit_code)"
e2e_finish
