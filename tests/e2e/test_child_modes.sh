# A program associated with an extension that leaves the terminal in a mess (the line raw
# without echo, the alternate screen, mouse reporting, bracketed paste, no cursor, insert
# mode, a scroll region, origin mode, no autowrap, line-drawing characters), opened twice
# from the list: each run starts with the shell's line modes, Siftwise takes its own modes
# back after each and draws its picture whole, and at the end the shell finds its modes and
# its screen as they were.
source "$(dirname "$0")/lib.sh"
e2e_init "$1"

child="$E2E_DRIVE_C/messy.sh"
cat >"$child" <<'CHILD'
#!/bin/sh
cd "$(dirname "$0")/.." || exit 1
runs=$(ls child_modes_* 2>/dev/null | wc -l)
stty -g > "child_modes_$((runs + 1))"
stty raw -echo
printf '\033[?1049h\033[?1000h\033[?1002h\033[?1006h\033[?2004h\033[?25l'
printf '\033[4h\033[5;10r\033[?6h\033[?7l\033(0'
CHILD
chmod +x "$child"
echo "a file to open" >"$E2E_DRIVE_C/page.run"
# The sample settings with one row more: .RUN files open with the messy child.
awk '{ print } /^\[Extensions\]/ { printf "RUN=C:\\MESSY.SH\r\n" }' \
  "$(dirname "$0")/../../data/SIFTWISE.INI" >"$E2E_PROGRAM_DIR/SIFTWISE.INI"

check() {  # what, command...
  local what=$1
  shift
  if e2e_until "$@"; then e2e_pass "$what"; else e2e_fail "$what"; fi
}
flag_is() { [ "$(e2e_flag "$1")" = "$2" ]; }
child_had_shell_modes() { test -s "$E2E_TMP/child_modes_$1" && cmp -s "$E2E_TMP/tty_before" "$E2E_TMP/child_modes_$1"; }
# The line as the machine has it: no canonical input, no echo, no signal keys.
line_is_raw() { stty -a <"$(e2e_flag pane_tty)" | grep -q -- "-isig -icanon -iexten -echo "; }

selected() { e2e_row 25 | grep -qF "Selected:$1"; }
# Output lands as on a fresh terminal: no insert mode, no origin mode, autowrap, the whole
# pane as the scroll region.
output_modes_plain() {
  [ "$(e2e_flag insert_flag)$(e2e_flag origin_flag)$(e2e_flag wrap_flag)" = 001 ] &&
    [ "$(e2e_flag scroll_region_upper)-$(e2e_flag scroll_region_lower)" = 0-24 ]
}
e2e_start 80 25
check "the drive list" e2e_wait_text "(C:)"
e2e_keys Enter
check "C: opened" e2e_wait_text "page.run"
e2e_keys P  # the cursor to page.run
check "the cursor on page.run" e2e_wait_text "C:\\PAGE.RUN"
for run in 1 2; do
  e2e_keys Enter
  check "run $run: the child ran" test -s "$E2E_TMP/child_modes_$run"
  check "run $run: the child started with the shell's line modes" child_had_shell_modes "$run"
  check "run $run: the line is Siftwise's again" line_is_raw
  check "run $run: the list is back" e2e_wait_text "page.run"
  check "run $run: output lands as on a fresh terminal" output_modes_plain
  check "run $run: the path row is drawn" e2e_wait_text "C:\\PAGE.RUN"
done
e2e_keys Space
check "keys act again (Space tags)" selected 1
e2e_keys Escape
if e2e_wait_exit && [ "$(e2e_exit_code)" = 0 ]; then
  e2e_pass "Esc ends with code 0"
else
  e2e_fail "Esc: exit code $(e2e_exit_code)"
fi
if e2e_tty_modes_restored; then
  e2e_pass "the shell's line modes at the end"
else
  e2e_fail "line modes changed: $(cat "$E2E_TMP/tty_before") -> $(cat "$E2E_TMP/tty_after")"
fi
check "the normal screen at the end" flag_is alternate_on 0
check "no mouse reporting at the end" flag_is mouse_any_flag 0
check "no button mouse reporting at the end" flag_is mouse_button_flag 0
check "no standard mouse reporting at the end" flag_is mouse_standard_flag 0
check "the cursor shows at the end" flag_is cursor_flag 1
check "output lands as on a fresh terminal at the end" output_modes_plain

e2e_finish
