#!/usr/bin/env bash
# A tree deeper than the host's path limit in the real binary: twenty levels of directories
# with 250-character names (over 5,000 bytes of Linux path), entered one by one with Enter;
# the deepest directory lists its file, and Esc ends with code 0.
source "$(dirname "$0")/lib.sh"
e2e_init "$1"

# Made relative to directory descriptors: a path from the top would be too long for the kernel.
python3 - "$E2E_DRIVE_C" <<'PY'
import os, sys
name = "level_" + "x" * 244
fd = os.open(sys.argv[1], os.O_RDONLY | os.O_DIRECTORY)
for _ in range(20):
    os.mkdir(name, dir_fd=fd)
    below = os.open(name, os.O_RDONLY | os.O_DIRECTORY, dir_fd=fd)
    os.close(fd)
    fd = below
out = os.open("deep.txt", os.O_WRONLY | os.O_CREAT, 0o644, dir_fd=fd)
os.write(out, b"bottom\n")
os.close(out)
os.close(fd)
PY

e2e_start 80 25
e2e_wait_text "(C:)" || e2e_fail "the drive list did not appear"
e2e_keys Enter
e2e_wait_text "Dirs:2 " || e2e_fail "C: did not list its directory"
for level in $(seq 1 20); do
  e2e_keys Down Enter
  # Each level holds ".." and one directory, the last one ".." and the file.
  if [ "$level" -lt 20 ]; then
    e2e_wait_text "Dirs:2    Files:0 " || { e2e_fail "level $level did not list"; break; }
  fi
done
if e2e_wait_text "deep.txt"; then
  e2e_pass "the twentieth level lists its file"
else
  e2e_fail "the deepest file is not listed"
fi
e2e_wait_text "Files:1 " || e2e_fail "the status row does not count the file"
e2e_keys Escape
e2e_wait_exit
[ "$(e2e_exit_code)" = 0 ] && e2e_pass "Esc ends with 0" || e2e_fail "exit code $(e2e_exit_code)"
# The temporary tree is too deep for rm -r to be sure of; empty it from the bottom up.
python3 - "$E2E_DRIVE_C" <<'PY'
import os, sys
def empty(fd):
    for entry in os.listdir(fd):
        try:
            os.unlink(entry, dir_fd=fd)
        except IsADirectoryError:
            below = os.open(entry, os.O_RDONLY | os.O_DIRECTORY, dir_fd=fd)
            empty(below)
            os.close(below)
            os.rmdir(entry, dir_fd=fd)
top = os.open(sys.argv[1], os.O_RDONLY | os.O_DIRECTORY)
empty(top)
PY
e2e_finish
