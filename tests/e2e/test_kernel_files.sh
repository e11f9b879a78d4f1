#!/usr/bin/env bash
# Grep over a drive that is /proc, in the real binary: nothing there is read (a read of
# /proc/kmsg waits for good for the kernel's next message), so the search ends with no match
# although /proc/version holds the word, and the keys work on.
# Usage: tests/e2e/test_kernel_files.sh path/to/siftwise
set -uo pipefail
export LC_ALL=C.UTF-8
source "$(dirname "$0")/lib.sh"
e2e_init "${1:?path to the siftwise binary}"
[ "$(stat -f -c %T /proc 2>/dev/null)" = proc ] || { echo "no proc file system"; exit 77; }

e2e_start 80 25 SIFTWISE_DRIVE_C=/proc
e2e_wait_text "Dirs:" || e2e_fail "no drive list"
e2e_keys Enter
in_proc() { e2e_row 4 | grep -q '^ 1  '; }  # process 1, the first directory
e2e_until in_proc || e2e_fail "/proc not listed"
e2e_keys g
e2e_wait_text "Grep: Enter text to find" || e2e_fail "no Grep band"
e2e_keys -l "Linux version"
e2e_keys Enter
if E2E_TIMEOUT=60 e2e_wait_text "No Files Match"; then
  e2e_pass "no file of /proc read"
else
  e2e_fail "the search did not end without a match"
  kill -KILL "$(e2e_pid)"  # a read there heeds no other signal
fi
e2e_keys Escape
e2e_wait_exit && e2e_pass "Esc ends the program" || e2e_fail "no exit after Esc"
[ "$(e2e_exit_code)" = 0 ] && e2e_pass "exit code 0" || e2e_fail "exit code $(e2e_exit_code)"
e2e_finish
