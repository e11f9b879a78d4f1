#!/usr/bin/env bash
# A program started by association gets the terminal as the shell had it (its line ends
# post-processed by the tty, so its lines start in column 1), and Siftwise takes it back
# with its own modes afterwards. A portable copy of the binary carries the association.
source "$(dirname "$0")/lib.sh"
e2e_init "$1"
data_source=$(realpath "$(dirname "$0")/../../data")

check() {  # description, expected, actual
  if [ "$2" == "$3" ]; then e2e_pass "$1"; else e2e_fail "$1: expected [$2], got [$3]"; fi
}
title_shown() { [ "$(e2e_row 1 | cut -c1-8)" = "Siftwise" ]; }
output_modes() {  # the pane's tty: "opost" or "-opost"
  stty -F "$(e2e_tmux display-message -p -t "$E2E_SESSION" '#{pane_tty}')" -a |
    grep -ow -- '-\?opost'
}

portable=$E2E_TMP/portable
mkdir -p "$portable"
cp "$E2E_BIN" "$data_source/SIFTWISE.HLP" "$portable/"
cat >"$E2E_TMP/show.sh" <<SCRIPT
#!/bin/sh
stty -a >"$E2E_TMP/child_tty"
printf 'line one\nline two\n'
sleep 1
SCRIPT
chmod +x "$E2E_TMP/show.sh"
# A section header ends the file: the reader takes no row from the file's last line.
printf '[Extensions]\r\ntxt=%s\r\n[GrepHistory]\r\n' "$E2E_TMP/show.sh" >"$portable/SIFTWISE.INI"
echo hello >"$E2E_DRIVE_C/notes.txt"
E2E_BIN=$portable/siftwise

e2e_start 80 25
e2e_until title_shown || e2e_fail "the browser did not come up"
check "the program's own output modes" "-opost" "$(output_modes)"
e2e_keys Enter
e2e_wait_text "notes.txt" || e2e_fail "C: is not listed"
e2e_keys Down Enter
e2e_wait_file "$E2E_TMP/child_tty" || e2e_fail "the association did not run"
check "the child has the tty's output post-processing" "opost" \
  "$(grep -ow -- '-\?opost' "$E2E_TMP/child_tty")"
e2e_wait_text "line two" || e2e_fail "no output of the child"
check "the child's lines start in column 1" "line two" "$(e2e_screen | grep -F 'line two')"
e2e_until title_shown || e2e_fail "the browser did not come back"
e2e_expect "the program's own modes again after the child" "-opost" output_modes
e2e_keys Escape
e2e_wait_exit || e2e_fail "the program did not end"
check "Esc ends with 0" 0 "$(e2e_exit_code)"
if e2e_tty_modes_restored; then e2e_pass "terminal modes restored"; else e2e_fail "terminal modes changed"; fi
e2e_finish
