#!/usr/bin/env bash
# The real binary in an 80x25 tmux pane: a sort order chosen in the sort box is written to
# SIFTWISE.INI at Esc and comes back at the next start; F1 shows the help of the file list
# and Esc gives the screen back as it was. A settings file kept elsewhere through a link is
# written there with its mode, and one that cannot be written (a directory in its place, a
# file size limit too small) is told on standard error.
source "$(dirname "$0")/lib.sh"
e2e_init "$1"

# Sizes against the order of the names, so that no other order looks like the size order.
size=500
for name in aaa bbb ccc ddd eee; do
  head -c $size /dev/zero >"$E2E_DRIVE_C/$name.txt"
  size=$((size - 100))
done
by_size="eee.txt ddd.txt ccc.txt bbb.txt aaa.txt "
ini=$E2E_PROGRAM_DIR/SIFTWISE.INI

# The files, in screen order.
file_order() { e2e_screen | grep -oE '[a-e]{3}\.txt' | tr '\n' ' '; }
order_is() { [ "$(file_order)" = "$1" ]; }
# Rows 2 to 25: all but the title row, whose clock runs.
below_title() { e2e_screen | sed -n '2,25p'; }
screen_is() { [ "$(below_title)" = "$1" ]; }

open_drive_c() {
  e2e_wait_text "C:" || { e2e_fail "no drive list"; return 1; }
  e2e_keys Enter
  e2e_wait_text "ccc.txt" || { e2e_fail "C: was not listed"; return 1; }
}

# C: sorted by size through the sort box, and the program left with Esc, so that it writes its
# settings.
sort_by_size_and_leave() {
  open_drive_c || return
  e2e_keys s
  e2e_wait_text "Choose Sort Method:" || e2e_fail "no sort box"
  e2e_keys s
  e2e_until order_is "$by_size" || e2e_fail "size order: [$(file_order)]"
  e2e_keys Escape
}

e2e_start 80 25
if open_drive_c; then
  e2e_keys s
  e2e_wait_text "Choose Sort Method:" || e2e_fail "no sort box"
  e2e_keys s
  if e2e_until order_is "$by_size"; then
    e2e_pass "the sort box sorts by size"
  else
    e2e_fail "size order: [$(file_order)]"
  fi
  e2e_keys Escape
fi
e2e_wait_exit || e2e_fail "the program did not end"
if grep -q $'^SortType=2\r$' "$ini" 2>/dev/null; then
  e2e_pass "SIFTWISE.INI holds SortType=2"
else
  e2e_fail "SIFTWISE.INI: $(cat "$ini" 2>&1 | head -12)"
fi

e2e_start 80 25
if open_drive_c; then
  if e2e_until order_is "$by_size"; then
    e2e_pass "the next start lists by size again"
  else
    e2e_fail "order after the restart: [$(file_order)]"
  fi
  before=$(e2e_steady below_title)
  e2e_keys F1
  if e2e_wait_text "The file list" && e2e_wait_text "<UP>/<DOWN> to scroll. <ESC> to exit."; then
    e2e_pass "F1 shows the help of the file list"
  else
    e2e_fail "no help window"
  fi
  e2e_keys Escape
  if e2e_until screen_is "$before"; then
    e2e_pass "Esc gives the screen back unchanged"
  else
    e2e_fail "the screen after the help differs"
  fi
  # Esc twice in quick succession (ESC ESC in one write): the help closes and the program ends.
  e2e_keys F1
  e2e_wait_text "<UP>/<DOWN> to scroll. <ESC> to exit." || e2e_fail "no help window again"
  e2e_keys Escape Escape
fi
e2e_wait_exit || e2e_fail "the program did not end"
if [ "$(e2e_exit_code)" = 0 ]; then
  e2e_pass "Esc Esc closes the help and ends with 0"
else
  e2e_fail "exit code after Esc Esc: $(e2e_exit_code)"
fi

# The settings as a dotfile manager keeps them: a link to a private file elsewhere.
dotfile=$E2E_TMP/dotfiles/siftwise.ini
mkdir -p "$E2E_TMP/dotfiles"
printf '[Options]\r\nSortType=1\r\n' >"$dotfile"
chmod 600 "$dotfile"
rm -f "$ini"
ln -s "$dotfile" "$ini"
e2e_start 80 25
sort_by_size_and_leave
e2e_wait_exit || e2e_fail "the program did not end"
if [ -L "$ini" ] && [ "$(readlink "$ini")" = "$dotfile" ] && grep -q $'^SortType=2\r$' "$dotfile"; then
  e2e_pass "the settings are written through the link, which stays"
else
  e2e_fail "through the link: $(ls -l "$ini"; head -6 "$dotfile")"
fi
if [ "$(stat -c %a "$dotfile")" = 600 ] && [ "$(ls -A "$E2E_TMP/dotfiles")" = siftwise.ini ]; then
  e2e_pass "the settings file keeps its mode 600, and nothing is left beside it"
else
  e2e_fail "mode $(stat -c %a "$dotfile"); beside it: $(ls -A "$E2E_TMP/dotfiles")"
fi

# Settings that cannot be written (a directory in the file's place): the user is told on
# standard error once the terminal is the shell's again, and the end is a normal one.
rm -f "$ini"
mkdir "$ini"
e2e_start_shell 80 25
e2e_shell "$(printf %q "$E2E_BIN") 2>err.txt; echo code=\$?"
e2e_wait_text "(C:)" || e2e_fail "no drive list"
e2e_keys Escape
if e2e_wait_text "code=0" &&
  [ "$(cat "$E2E_TMP/err.txt")" = "siftwise: settings not saved to $ini: Is a directory" ]; then
  e2e_pass "a settings file not saved is told on standard error, exit code 0"
else
  e2e_fail "standard error: [$(cat "$E2E_TMP/err.txt" 2>&1)]"
fi

# A file size limit too small for the settings (ulimit -f): its signal ends the run as a
# break does, the old file stays whole with nothing beside it, and the user is told why on
# standard error (a pipe, which the limit does not reach).
rm -rf "$ini"
printf '[Options]\r\nSortType=1\r\n' >"$ini"
cp "$ini" "$E2E_TMP/ini_before"
e2e_start_shell 80 25
e2e_shell "(ulimit -f 0; exec $(printf %q "$E2E_BIN")) 2> >(cat >err.txt); echo code=\$?"
sort_by_size_and_leave
told="siftwise: settings not saved to $ini: File too large"
if e2e_wait_text "code=255" && e2e_until grep -qxF "$told" "$E2E_TMP/err.txt"; then
  e2e_pass "the file size limit ends the run, the settings not saved told on standard error"
else
  e2e_fail "standard error: [$(cat "$E2E_TMP/err.txt" 2>&1)]"
fi
if cmp -s "$ini" "$E2E_TMP/ini_before" && [ ! -e "$E2E_PROGRAM_DIR/SIFTWISE.IN2" ]; then
  e2e_pass "the old settings are whole, nothing beside them"
else
  e2e_fail "the settings changed: $(ls "$E2E_PROGRAM_DIR")"
fi
e2e_finish
