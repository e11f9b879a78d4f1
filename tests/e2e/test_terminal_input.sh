# Terminal input and resizing on the real binary in tmux: the Ctrl+Shift chord in the forms
# tmux and xterm send it (Shift+Enter and Shift+Tab are none), the keypad's keys in the
# kitty protocol's form, the pointer moving the list cursor, a right click tagging, and a
# terminal too small for the screen showing a notice, deaf to keys and clicks but not to
# the break key, until it is large enough again.
source "$(dirname "$0")/lib.sh"
e2e_init "$1"

for name in alpha.txt beta.txt file1.txt file2.txt more1.txt; do
  echo "$name" >"$E2E_DRIVE_C/$name"
done
# tmux passes Ctrl+Shift+letter on only to programs that ask for modifyOtherKeys, and only
# with extended keys on.
e2e_tmux start-server \; set-option -s extended-keys on

selected() { e2e_row 25 | grep -qF "Selected:$1"; }
check() {  # what, command...
  local what=$1
  shift
  if e2e_until "$@"; then e2e_pass "$what"; else e2e_fail "$what"; fi
}
# Column 2 onwards of a list row is the entry's name; the header row shows its path.
header_names_row() {
  local name
  name=$(e2e_row "$1" | cut -c2- | awk '{print toupper($1)}')
  [ -n "$name" ] && e2e_row 2 | grep -qF "\\$name"
}
mouse() { e2e_tmux send-keys -t "$E2E_SESSION" -l "$(printf '\033[<%s;%s;%s%s' "$@")"; }

e2e_start 80 25
check "drive list" e2e_wait_text "(C:)"
e2e_keys Enter
check "C: opened" e2e_wait_text "more1.txt"

e2e_keys C-S-f
check "Ctrl+Shift+F tags the two f entries" selected 2
e2e_keys C-u
check "Ctrl+U clears the tags" selected 0
# tmux sends Ctrl+Shift+M and Ctrl+Shift+I as Shift+Enter and Shift+Tab: those tag nothing.
e2e_keys S-Enter S-Tab C-S-f
check "Shift+Enter and Shift+Tab tag nothing" selected 2
e2e_keys C-u
check "no tags again" selected 0
# xterm's modifyOtherKeys form names the letter: that one is the chord.
e2e_tmux send-keys -t "$E2E_SESSION" -l $'\e[27;6;77~'
check "CSI 27;6;77~ is the Ctrl+Shift+M chord" selected 1
e2e_keys C-u
check "no tags at the end" selected 0
# The kitty protocol's keypad keys come with numbers of their own: End, then Up.
header_is() { e2e_row 2 | grep -qxF "$1"; }
e2e_tmux send-keys -t "$E2E_SESSION" -l $'\e[57424u'
check "the kitty keypad's End goes to the last entry" header_is 'C:\MORE1.TXT'
e2e_tmux send-keys -t "$E2E_SESSION" -l $'\e[57419;129u'
check "its Up, with Num Lock on, goes one up" header_is 'C:\FILE2.TXT'

mouse 35 20 6 M  # a motion with no button, to column 20 row 6
check "the cursor follows the pointer to row 6" header_names_row 6
mouse 2 20 7 M  # right button down and up on row 7
mouse 2 20 7 m
check "a right click tags" selected 1

list_rows() { e2e_screen | sed 1d; }  # all but the clock's row
before_notice=$(e2e_steady list_rows)
e2e_tmux resize-window -t "$E2E_SESSION" -x 70 -y 20
check "a small terminal shows a notice" e2e_wait_text "needs a terminal of 80x25"
# Keys and clicks at the notice are thrown away: they would act unseen behind it.
e2e_keys End Enter Space Escape
mouse 2 20 8 M
mouse 2 20 8 m
# Back to the full size only once the program has had them all: what it reads after that
# would be real keys again.
check "the keys at the notice are read" e2e_input_taken
e2e_tmux resize-window -t "$E2E_SESSION" -x 80 -y 25
check "the screen comes back" e2e_wait_text "Selected:1"
same_screen() { [ "$(list_rows)" = "$before_notice" ]; }
check "nothing acted behind the notice" same_screen

e2e_keys Escape
if e2e_wait_exit && [ "$(e2e_exit_code)" = 0 ]; then
  e2e_pass "Esc ends with code 0"
else
  e2e_fail "Esc: exit code $(e2e_exit_code)"
fi

# The break key still ends the program while the notice shows.
e2e_start 80 25
check "drive list again" e2e_wait_text "(C:)"
e2e_tmux resize-window -t "$E2E_SESSION" -x 70 -y 20
check "the notice again" e2e_wait_text "needs a terminal of 80x25"
e2e_keys 'C-\'
if e2e_wait_exit && [ "$(e2e_exit_code)" = 255 ]; then
  e2e_pass "Ctrl+\\ at the notice ends with code 255"
else
  e2e_fail "Ctrl+\\ at the notice: exit code $(e2e_exit_code)"
fi

e2e_finish
