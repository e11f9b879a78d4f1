#!/usr/bin/env bash
# A directory of 2,001 files in the real binary: Enter lists every one with its size, and once
# another program has changed a file, leaving and entering again shows its new size.
source "$(dirname "$0")/lib.sh"
e2e_init "$1"

python3 - "$E2E_DRIVE_C/big" <<'PY'
import os, sys
os.makedirs(sys.argv[1])
for i in range(2000):
    path = os.path.join(sys.argv[1], "f%04d.dat" % i)
    open(path, "w").close()
    os.truncate(path, i % 1000)  # sparse: sizes without the disk
path = os.path.join(sys.argv[1], "zz_last.dat")
open(path, "w").close()
os.truncate(path, 321)
PY

# The last file's row: its name and size, without the time and date between them.
last_row() { e2e_screen | grep -F "zz_last.dat" | tr -s ' ' | sed 's/ [0-9:]*[AP] [0-9A-Z]* / /'; }
e2e_start 80 25
e2e_wait_text "(C:)" || e2e_fail "the drive list did not appear"
e2e_keys Enter
e2e_wait_text "Dirs:2 " || e2e_fail "C: did not list its directory"
e2e_keys Down Enter
e2e_wait_text "Files:2001 " || e2e_fail "the large directory did not list every file"
e2e_wait_text "Total:999K" || e2e_fail "the total of the files' sizes is not shown"
e2e_keys End
e2e_expect "the last file shows its size" " zz_last.dat 321b▼" last_row
truncate -s 654 "$E2E_DRIVE_C/big/zz_last.dat"
sleep 0.1  # past the validity period of what the program last saw of it
e2e_keys BSpace
e2e_wait_text " big " || e2e_fail "leaving did not list C:"
e2e_keys Down Enter
e2e_wait_text "Files:2001 " || e2e_fail "the directory did not list again"
e2e_keys End
e2e_expect "another program's change is shown" " zz_last.dat 654b▼" last_row
e2e_keys Escape
e2e_wait_exit
[ "$(e2e_exit_code)" = 0 ] && e2e_pass "Esc ends with 0" || e2e_fail "exit code $(e2e_exit_code)"
e2e_finish
