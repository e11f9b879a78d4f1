#!/usr/bin/env bash
# The real binary inside GNU screen (TERM=screen-256color) started in a tmux pane, as users
# of both have it, with screen reading what the program sends: the list's rows stand whole
# (no repeats or erases, which screen does not know), the cursor's bar has the PC's blue
# from the 256-colour palette although COLORTERM names direct colour, which screen does not
# take, and a SIGTERM ends the run with 255. With the lines the manual gives for
# ~/.screenrc, a lone Esc comes at once and the picture goes at the end. Skips (exit 77)
# without screen.
# Usage: tests/e2e/test_screen.sh path/to/siftwise
set -uo pipefail
export LC_ALL=C.UTF-8
source "$(dirname "$0")/lib.sh"
command -v screen >/dev/null || { echo "SKIP: screen is not installed"; exit 77; }
e2e_init "${1:?path to the siftwise binary}"

c=$E2E_DRIVE_C
mkdir "$c/Documents" "$c/Music" "$c/src"
for name in alpha.txt beta.doc gamma.exe notes.bat readme.md; do echo "$name" >"$c/$name"; done
printf 'term screen-256color\nstartup_message off\n' >"$E2E_TMP/screenrc"
e2e_start_shell 90 30 COLORTERM=truecolor
e2e_shell "screen -c $(printf %q "$E2E_TMP/screenrc") sh -c 'echo \$\$ > pid; \"\$0\"; echo \$? > exit_code' $(printf %q "$E2E_BIN")"
# Each row of the list as the program drew it, 80 cells: a name, blanks, the time and date,
# a size where there is one, the scroll bar. Blanks left out (a repeat screen did not take)
# make a row short.
list_row='^ [^ ].* +[0-9]{2}:[0-9]{2}[AP] [0-9]{2}[A-Z]{3}[0-9]{4} +([^ ]+)?.$'
rows_whole() {  # count
  local line whole=0
  while IFS= read -r line; do
    [[ "$line" =~ $list_row ]] && [ "${#line}" = 80 ] && whole=$((whole + 1))
  done < <(e2e_screen)
  [ "$whole" = "$1" ]
}
check_rows() {  # what, count
  if e2e_until rows_whole "$2"; then
    e2e_pass "screen: $1: the rows stand whole"
  else
    e2e_fail "screen: $1: the rows: $(e2e_screen | sed -n 3,11p | cat -A)"
  fi
}
e2e_wait_text "(C:)" || e2e_fail "screen: no drive list"
check_rows "the drive list" 2
e2e_keys Enter
e2e_wait_text "readme.md" || e2e_fail "screen: C: not listed"
check_rows "the directory" 8
bar_in_palette_blue() {
  e2e_tmux capture-pane -p -e -t "$E2E_SESSION" | sed -n 3p | grep -qF $'\e[48;5;19m'
}
if e2e_until bar_in_palette_blue; then
  e2e_pass "screen: the cursor's bar in the PC's blue of the 256-colour palette"
else
  e2e_fail "screen: the cursor's bar: $(e2e_tmux capture-pane -p -e -t "$E2E_SESSION" | sed -n 3p | cat -v)"
fi
# screen keeps a lone Esc to itself while the mouse is reported: the run ends by a signal.
kill -TERM "$(pgrep -P "$(e2e_pid)")"
if e2e_wait_exit && [ "$(e2e_exit_code)" = 255 ]; then
  e2e_pass "screen: SIGTERM: exit code 255"
else
  e2e_fail "screen: SIGTERM: exit code \"$(e2e_exit_code)\""
fi

# The lines the manual gives for ~/.screenrc: each Esc at once (no mouse, then), and the
# picture gone from screen's window after the end.
printf '%s\n' 'startup_message off' 'altscreen on' 'termcapinfo * Km@' 'maptimeout 10' \
  >"$E2E_TMP/screenrc_esc"
e2e_start_shell 90 30
e2e_shell "screen -c $(printf %q "$E2E_TMP/screenrc_esc") sh -c 'echo \$\$ > pid; \"\$0\"; echo \$? > exit_code; exec sleep 600' $(printf %q "$E2E_BIN")"
e2e_wait_text "(C:)" || e2e_fail "screen, settings: no drive list"
e2e_keys g
e2e_wait_text "Grep: Enter text to find" || e2e_fail "screen, settings: no Grep band"
grep_gone() { ! e2e_screen | grep -qF "Grep: Enter text to find"; }
e2e_keys Escape
if e2e_until grep_gone; then
  e2e_pass "screen, settings: a lone Esc closes the Grep band"
else
  e2e_fail "screen, settings: the Esc did not come"
fi
e2e_keys Escape
if e2e_wait_exit && [ "$(e2e_exit_code)" = 0 ]; then
  e2e_pass "screen, settings: Esc ends with code 0"
else
  e2e_fail "screen, settings: exit code \"$(e2e_exit_code)\""
fi
list_gone() { ! e2e_screen | grep -qF "(C:)"; }
if e2e_until list_gone; then
  e2e_pass "screen, settings: the picture goes with the end"
else
  e2e_fail "screen, settings: the picture stayed"
fi
e2e_finish
