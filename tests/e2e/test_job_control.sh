# Job control on the real binary, as a job of an interactive shell in tmux: a stop from
# outside gives the terminal back as at the end of the run (normal screen, no mouse
# reporting, cursor shown, the shell's line modes); continued in the background it stops
# again at the terminal instead of taking it; `fg` takes the terminal again with the whole
# screen redrawn and keys working; Esc then leaves the shell's modes as they were. Started
# in the background, it waits stopped until `fg` before it takes anything.
source "$(dirname "$0")/lib.sh"
e2e_init "$1"

for name in alpha.txt beta.txt gamma.txt; do echo "$name" >"$E2E_DRIVE_C/$name"; done

check() {  # what, command...
  local what=$1
  shift
  if e2e_until "$@"; then e2e_pass "$what"; else e2e_fail "$what"; fi
}
flag_is() { [ "$(e2e_flag "$1")" = "$2" ]; }
list_rows() { e2e_screen | sed 1d; }  # all but the clock's row
same_list() { [ "$(list_rows)" = "$listed" ]; }
modes_as_before() { test -s "$E2E_TMP/$1" && cmp -s "$E2E_TMP/tty_before" "$E2E_TMP/$1"; }
# The shell's word on the job (asked again until it says so, as it learns of stops late);
# each answer is a new file, so that an earlier one is never read for it.
job_says() {
  rm -f "$E2E_TMP/jobs_now"
  e2e_shell "jobs > jobs_part; mv jobs_part jobs_now"
  e2e_until test -e "$E2E_TMP/jobs_now" && grep -qF "$1" "$E2E_TMP/jobs_now"
}

e2e_start_shell 80 25
e2e_shell "stty -g > tty_before"
e2e_wait_file "$E2E_TMP/tty_before"
e2e_shell_start_binary
check "the drive list" e2e_wait_text "(C:)"
e2e_keys Enter
check "C: opened" e2e_wait_text "gamma.txt"
e2e_keys Down
check "Down: the cursor on alpha.txt" e2e_wait_text 'C:\ALPHA.TXT'
listed=$(e2e_steady list_rows)

kill -TSTP "$(e2e_pid)"
check "stopped: the normal screen" flag_is alternate_on 0
check "stopped: the shell says so" e2e_wait_text "Stopped"
check "stopped: no mouse reporting" flag_is mouse_any_flag 0
check "stopped: no SGR mouse" flag_is mouse_sgr_flag 0
check "stopped: the cursor shows" flag_is cursor_flag 1
e2e_shell "stty -g > tty_stopped"
check "stopped: the shell's line modes" modes_as_before tty_stopped

# In the background the program must not take the terminal: it stops at it again.
e2e_shell "bg"
check "in the background it stops at the terminal" job_says "Stopped"
check "in the background: still the normal screen" flag_is alternate_on 0
e2e_shell "stty -g > tty_background"
check "in the background: the shell's line modes" modes_as_before tty_background

e2e_shell "fg"
check "fg: the alternate screen again" flag_is alternate_on 1
check "fg: the whole screen as it was" same_list
check "fg: mouse reporting again" flag_is mouse_any_flag 1
e2e_keys Space
check "fg: keys act (Space tags)" e2e_wait_text "Selected:1"
e2e_keys Escape
check "Esc: the normal screen" flag_is alternate_on 0
e2e_shell "echo \$? > exit_code; stty -g > tty_after"
if e2e_wait_exit && [ "$(e2e_exit_code)" = 0 ]; then
  e2e_pass "Esc ends with code 0"
else
  e2e_fail "Esc: exit code $(e2e_exit_code)"
fi
check "the shell's line modes at the end" modes_as_before tty_after

# Started in the background: it waits, stopped, until `fg`, and has touched nothing.
rm -f "$E2E_TMP/pid" "$E2E_TMP/exit_code" "$E2E_TMP/tty_after"
e2e_shell "sh -c 'echo \$\$ > pid; exec \"\$0\"' $(printf %q "$E2E_BIN") &"
e2e_wait_file "$E2E_TMP/pid"
check "started in the background it stops" job_says "Stopped"
check "started in the background: the normal screen" flag_is alternate_on 0
e2e_shell "stty -g > tty_waiting"
check "started in the background: the shell's line modes" modes_as_before tty_waiting
e2e_shell "fg"
check "fg: it starts" e2e_wait_text "(C:)"
check "fg: on the alternate screen" flag_is alternate_on 1
e2e_keys Escape
check "Esc: the normal screen again" flag_is alternate_on 0
e2e_shell "echo \$? > exit_code; stty -g > tty_after"
if e2e_wait_exit && [ "$(e2e_exit_code)" = 0 ]; then
  e2e_pass "Esc ends with code 0"
else
  e2e_fail "Esc: exit code $(e2e_exit_code)"
fi
check "the shell's line modes at the end again" modes_as_before tty_after

e2e_finish
