#!/usr/bin/env bash
# Signals on the real binary in tmux: every signal whose default would end the process ends
# the run as Ctrl+Break does (exit code 255, its lines after the run), with the terminal as
# it was found: the normal screen, no mouse reporting, the cursor shown, the shell's line
# modes. Where the tests run as root, the same for a Grep that waits in a read of
# /proc/kmsg (a regular file whose read blocks), ended by the break key or a signal.
# Usage: tests/e2e/test_signals.sh path/to/siftwise
set -uo pipefail
export LC_ALL=C.UTF-8
source "$(dirname "$0")/lib.sh"
e2e_init "$1"

echo "a word" >"$E2E_DRIVE_C/a.txt"

flag_is() { [ "$(e2e_flag "$1")" = "$2" ]; }
check() {  # what, command...
  local what=$1
  shift
  if e2e_until "$@"; then e2e_pass "$what"; else e2e_fail "$what"; fi
}

# ended_as_break WHAT: the run has ended with the Ctrl+Break code, the terminal given back.
ended_as_break() {
  local what=$1
  if e2e_wait_exit && [ "$(e2e_exit_code)" = 255 ]; then
    e2e_pass "$what: exit code 255"
  else
    e2e_fail "$what: exit code $(e2e_exit_code)"
  fi
  check "$what: the normal screen" flag_is alternate_on 0
  check "$what: no mouse reporting" flag_is mouse_any_flag 0
  check "$what: the cursor shows" flag_is cursor_flag 1
  if e2e_tty_modes_restored; then
    e2e_pass "$what: the shell's line modes"
  else
    e2e_fail "$what: the line modes differ"
  fi
  check "$what: the exit lines" e2e_wait_text "Exit due to Error: 255"
}

for signal in ${E2E_SIGNALS:-TERM HUP INT QUIT USR1 USR2 ALRM VTALRM PROF XCPU XFSZ PWR SYS TRAP}; do
  e2e_start 80 25
  e2e_wait_text "Dirs:" || e2e_fail "SIG$signal: no drive list"
  e2e_keys Enter
  e2e_wait_text "a.txt" || e2e_fail "SIG$signal: C: not listed"
  kill -s "$signal" "$(e2e_pid)"
  ended_as_break "SIG$signal"
done

# C: = /proc, as root: a Grep of /proc/kmsg alone (Wild "kmsg", SubDirs off), whose read
# would wait for the kernel's next message (the test reads those waiting first, as a syslog
# reader would), if the search read kernel files at all. The break key
# (Ctrl+\) ends the run there, and so does a signal.
if [ "$(id -u)" = 0 ] && [ -r /proc/kmsg ]; then
  for stop in key TERM; do
    e2e_start 80 25 SIFTWISE_DRIVE_C=/proc
    e2e_wait_text "Dirs:" || e2e_fail "/proc ($stop): no drive list"
    e2e_keys Enter
    e2e_wait_text "Files:" || e2e_fail "/proc ($stop): not listed"
    e2e_keys g
    e2e_wait_text "Grep: Enter text to find" || e2e_fail "/proc ($stop): no Grep band"
    e2e_keys -l "siftwise-absent-word"
    e2e_keys Tab BSpace
    e2e_keys -l "kmsg"
    e2e_keys M-s
    e2e_wait_text "Scan All Current" || e2e_fail "/proc ($stop): SubDirs still on"
    timeout 0.3 cat /proc/kmsg >/dev/null  # the messages waiting now: the next read waits
    e2e_keys Enter
    waits() { ls -l "/proc/$(e2e_pid)/fd" 2>/dev/null | grep -q /proc/kmsg; }
    if E2E_TIMEOUT=3 e2e_until waits; then
      e2e_pass "/proc ($stop): the Grep waits in /proc/kmsg"
    else
      echo "note: the Grep did not read /proc/kmsg (kernel files are not read)"
    fi
    if [ "$stop" = key ]; then e2e_keys 'C-\'; else kill -s TERM "$(e2e_pid)"; fi
    ended_as_break "/proc ($stop)"
  done
fi

e2e_finish
