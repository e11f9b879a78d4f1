#!/usr/bin/env bash
# The real binary in real terminals on a virtual X server, beside the tmux runs: in xterm
# (TERM=xterm-256color, a window larger than the picture) the pointer moves the list
# cursor, a right click tags the row under it (also after a key moved the cursor away), the
# wheel scrolls, the picture has the PC's own colours from the 256-colour palette (and its
# exact ones where COLORTERM says direct colour), the start-up labels stand on xterm's own background with nothing left blinking, and Esc gives
# 0 and the old window title back; in st, which has no title stack, the title after the run
# is the one before, and st too shows the PC's grey. xterm's print-immediate, bound to F12,
# writes the screen with its colours to a file. Skips (exit 77) without Xvfb or xdotool,
# and each terminal's part without that terminal.
# Usage: tests/e2e/test_real_terminals.sh path/to/siftwise
set -uo pipefail
export LC_ALL=C.UTF-8
source "$(dirname "$0")/lib.sh"

skip() {
  echo "SKIP: $*"
  exit 77
}
for tool in Xvfb xdotool python3; do
  command -v "$tool" >/dev/null || skip "$tool is not installed"
done
e2e_init "${1:?path to the siftwise binary}"

X_SERVER_PID=
TERMINAL_PID=
x_cleanup() {
  [ -n "$TERMINAL_PID" ] && kill "$TERMINAL_PID" 2>/dev/null
  [ -n "$X_SERVER_PID" ] && kill "$X_SERVER_PID" 2>/dev/null
  e2e_cleanup
}
trap x_cleanup EXIT

# A display of our own: Xvfb picks a free number and writes it to the pipe.
# Its screen is a file (XWD) that the test reads pixels from. Without -noreset the server
# resets whenever its last client leaves, and a terminal that connects just then (after a
# look for its window and before its own connection) is refused.
Xvfb -displayfd 3 -noreset -screen 0 1024x768x24 -fbdir "$E2E_TMP" -nolisten tcp \
  3>"$E2E_TMP/display" 2>"$E2E_TMP/xvfb.log" &
X_SERVER_PID=$!
e2e_until grep -q '^[0-9][0-9]*$' "$E2E_TMP/display" || skip "Xvfb did not start"
export DISPLAY=":$(head -n1 "$E2E_TMP/display")"
e2e_until xdotool getdisplaygeometry >/dev/null 2>&1 || skip "Xvfb does not answer on $DISPLAY"

c=$E2E_DRIVE_C
for name in alpha beta gamma delta mango; do echo "$name" >"$c/$name.txt"; done
TITLE="Before Siftwise"

# The script the terminal runs: the binary, its exit code, then a wait, so the window stays.
cat >"$E2E_TMP/run.sh" <<EOF
export LANG=C.UTF-8 SIFTWISE_DRIVE_C=$(printf %q "$c") HOME=$(printf %q "$E2E_TMP/home")
unset XDG_CONFIG_HOME
# xterm takes COLORTERM out of the environment; a run of direct colour puts it back here.
[ -f $(printf %q "$E2E_TMP/colorterm") ] && export COLORTERM=\$(cat $(printf %q "$E2E_TMP/colorterm"))
cd $(printf %q "$E2E_TMP")
sh -c 'echo \$\$ > pid; exec "\$0"' $(printf %q "$E2E_BIN")
echo \$? > exit_code
exec sleep 600
EOF

# x_start COMMAND...: the terminal, and its window once it is mapped.
x_start() {
  rm -f "$E2E_TMP/pid" "$E2E_TMP/exit_code"
  "$@" &
  TERMINAL_PID=$!
  WINDOW=
  e2e_until x_find_window || return 1
  e2e_wait_file "$E2E_TMP/pid"
}
x_find_window() {
  WINDOW=$(xdotool search --onlyvisible --pid "$TERMINAL_PID" 2>/dev/null | head -n1)
  [ -n "$WINDOW" ]
}
x_stop() {
  kill "$TERMINAL_PID" 2>/dev/null
  wait "$TERMINAL_PID" 2>/dev/null
  TERMINAL_PID=
}
x_title() { xdotool getwindowname "$WINDOW" 2>/dev/null; }
x_title_is() { [ "$(x_title)" = "$1" ]; }

# The pointer on a cell (1-based column and row) of a window without a border; the keys go
# where the pointer is, as no window manager runs.
CELL_WIDTH=0 CELL_HEIGHT=0 WINDOW_X=0 WINDOW_Y=0
x_measure() {
  local X Y WIDTH HEIGHT
  eval "$(xdotool getwindowgeometry --shell "$WINDOW" | grep -E '^(X|Y|WIDTH|HEIGHT)=')"
  CELL_WIDTH=$((WIDTH / $1))
  CELL_HEIGHT=$((HEIGHT / $2))
  WINDOW_X=$X WINDOW_Y=$Y
}
x_point() {
  xdotool mousemove --window "$WINDOW" $((($1 - 1) * CELL_WIDTH + CELL_WIDTH / 2)) \
    $((($2 - 1) * CELL_HEIGHT + CELL_HEIGHT / 2))
}

# x_dump: xterm prints its screen (the alternate one while it is up); the text of each row
# goes to screen.txt and its backgrounds to backgrounds.txt, one character per cell: 0-7
# for SGR 40-47 and the same PC colours on the 256-colour palette or in RGB, "-" for the
# terminal's own.
x_dump() {
  rm -f "$E2E_TMP"/dump*
  xdotool key F12
  e2e_until compgen -G "$E2E_TMP/dump*" >/dev/null || return 1
  local file
  file=$(compgen -G "$E2E_TMP/dump*" | head -n1)
  local size=-1
  while [ "$(stat -c %s "$file")" != "$size" ]; do
    size=$(stat -c %s "$file")
    sleep 0.1
  done
  cp "$file" "$E2E_TMP/printed.txt"
  python3 - "$file" "$E2E_TMP/screen.txt" "$E2E_TMP/backgrounds.txt" <<'EOF'
import re, sys
# The PC's eight backgrounds as the program names them on terminals of 256 colours and of
# direct colour, as the ANSI number of the same colour.
PALETTE = {16: "0", 124: "1", 34: "2", 130: "3", 19: "4", 127: "5", 37: "6", 248: "7"}
RGB = {(0, 0, 0): "0", (170, 0, 0): "1", (0, 170, 0): "2", (170, 85, 0): "3",
       (0, 0, 170): "4", (170, 0, 170): "5", (0, 170, 170): "6", (170, 170, 170): "7"}
data = open(sys.argv[1], encoding="utf-8", errors="replace").read()
texts, backgrounds = [], []
for line in data.replace("\r", "").split("\n"):
    text, back, bg = "", "", "-"
    for m in re.finditer(r"\x1b#\d|\x1b\[([0-9;:]*)m|(.)", line):
        if m.group(2) is not None:
            text += m.group(2)
            back += bg
        elif m.group(0).endswith("m"):
            bg = "-"
            # 48;5;n and 48;2;r;g;b, with semicolons or colons, are read as one parameter.
            params = re.findall(r"48[:;]5[:;]\d+|48[:;]2[:;]:?\d+[:;]\d+[:;]\d+|[\d:]+",
                                m.group(1) or "0")
            for p in params:
                numbers = [int(n) for n in re.split(r"[:;]", p) if n]
                if len(numbers) == 1 and 40 <= numbers[0] <= 47:
                    bg = str(numbers[0] - 40)
                elif numbers[:2] == [48, 5]:
                    bg = PALETTE.get(numbers[2], "?")
                elif numbers[:2] == [48, 2]:
                    bg = RGB.get(tuple(numbers[2:5]), "?")
    texts.append(text)
    backgrounds.append(back)
open(sys.argv[2], "w").write("\n".join(texts) + "\n")
open(sys.argv[3], "w").write("\n".join(backgrounds) + "\n")
EOF
}
# x_colour COLUMN ROW: the colour in the middle of a cell on the X screen, as RRGGBB.
x_colour() {
  python3 - "$E2E_TMP/Xvfb_screen0" $((WINDOW_X + ($1 - 1) * CELL_WIDTH + CELL_WIDTH / 2)) \
    $((WINDOW_Y + ($2 - 1) * CELL_HEIGHT + CELL_HEIGHT / 2)) <<'EOF'
import struct, sys
data = open(sys.argv[1], "rb").read()
header = struct.unpack(">25I", data[:100])
header_size, bits_per_pixel, bytes_per_line, colours = header[0], header[11], header[12], header[19]
assert bits_per_pixel == 32, "a screen of 32 bits per pixel"
x, y = int(sys.argv[2]), int(sys.argv[3])
at = header_size + colours * 12 + y * bytes_per_line + x * 4
print("%06x" % (struct.unpack("<I", data[at:at + 4])[0] & 0xFFFFFF))
EOF
}
colour_is() { [ "$(x_colour "$1" "$2")" = "$3" ]; }
# pixel_is WHAT COLUMN ROW RRGGBB: the cell's colour is that one, soon.
pixel_is() {
  if e2e_until colour_is "$2" "$3" "$4"; then
    e2e_pass "$1: #$4 at column/row $2 $3"
  else
    x_fail "$1: colour $(x_colour "$2" "$3") at column/row $2 $3, not $4"
  fi
}
row_text() { sed -n "${1}p" "$E2E_TMP/screen.txt"; }
first_character() {
  local text
  text=$(row_text "$1")
  printf '%s' "${text:0:1}"
}
# The background of cells first..last of a row ("" past the row's printed end).
row_backgrounds() { sed -n "${1}p" "$E2E_TMP/backgrounds.txt" | cut -c"$2-$3"; }
dump_row_has() { x_dump && row_text "$1" | grep -qF -- "$2"; }
dump_has() { x_dump && grep -qF -- "$1" "$E2E_TMP/screen.txt"; }
# The row the list cursor is on: its bar is blue in the name column.
cursor_row() { x_dump && awk '{ if (substr($0, 3, 1) == "4") print NR }' "$E2E_TMP/backgrounds.txt"; }
cursor_on() { [ "$(cursor_row)" = "$1" ]; }

# A failure with the screen xterm printed last.
x_fail() {
  e2e_fail "$@"
  [ -f "$E2E_TMP/screen.txt" ] && cat -n "$E2E_TMP/screen.txt" >&2
}

exits_with() {
  if e2e_wait_exit && [ "$(e2e_exit_code)" = "$1" ]; then
    e2e_pass "$2: exit code $1"
  else
    e2e_fail "$2: exit code \"$(e2e_exit_code)\", expected $1"
  fi
}

# --- xterm -------------------------------------------------------------------------------
# Each part ends at its first failure to get a window: the checks after it would only wait.
xterm_part() {
  local columns=90 rows=54 picture_rows=50  # the picture has the window's rows, up to 50
  x_start xterm -geometry "${columns}x$rows" -b 0 -tn xterm-256color -title "$TITLE" \
    -xrm 'XTerm*VT100.translations: #override <Key>F12: print-immediate()' \
    -xrm "XTerm*printFileImmediate: $E2E_TMP/dump" -xrm 'XTerm*printModeImmediate: 2' \
    -xrm 'XTerm*printOptsImmediate: 0' -e bash "$E2E_TMP/run.sh" ||
    { x_fail "xterm: no window"; x_stop; return; }
  x_measure "$columns" "$rows"
  x_point 10 3  # on C:, the first drive
  if e2e_until dump_row_has 1 "Siftwise"; then
    e2e_pass "xterm: the browser is up"
  else
    x_fail "xterm: no browser"
  fi
  xdotool key Return
  e2e_until dump_has "mango.txt" || x_fail "xterm: C: not listed"
  # Rows 3 to 8: "..", alpha, beta, delta, gamma, mango.
  x_point 20 6
  if e2e_until cursor_on 6; then
    e2e_pass "xterm: the pointer on a row moves the cursor there"
  else
    x_fail "xterm: the cursor is on row \"$(cursor_row)\", not 6 ($(row_text 6))"
  fi
  x_point 20 4
  e2e_until cursor_on 4 || x_fail "xterm: the cursor did not follow the pointer to row 4"
  xdotool click 3
  tagged() { dump_row_has "$picture_rows" "Selected:1" && [ "$(first_character 4)" = "∙" ]; }
  if e2e_until tagged && [ "$(first_character 5)" = " " ]; then
    e2e_pass "xterm: a right click tags the row under the pointer"
  else
    x_fail "xterm: right click: row 4 \"$(row_text 4)\", status \"$(row_text "$picture_rows")\""
  fi
  # The keys move the cursor (and the driver's pointer with it) while xterm's pointer stays
  # on row 4: a click acts on row 4, where the pointer is.
  xdotool key Down
  e2e_until cursor_on 6 || x_fail "xterm: Down did not move the cursor to row 6"
  xdotool click 3
  untagged() { dump_row_has "$picture_rows" "Selected:0" && [ "$(first_character 4)" = " " ]; }
  if e2e_until untagged && [ "$(first_character 6)" = " " ]; then
    e2e_pass "xterm: after a key a click acts where the pointer is"
  else
    x_fail "xterm: click after Down: row 4 \"$(row_text 4)\", row 6 \"$(row_text 6)\""
  fi
  # Each wheel notch is three rows.
  xdotool click 5
  if e2e_until cursor_on 8; then
    e2e_pass "xterm: a wheel notch down moves three rows"
  else
    x_fail "xterm: after the wheel down the cursor is on row \"$(cursor_row)\", not 8"
  fi
  xdotool click 4
  if e2e_until cursor_on 5; then
    e2e_pass "xterm: a wheel notch up moves three rows back"
  else
    x_fail "xterm: after the wheel up the cursor is on row \"$(cursor_row)\", not 5"
  fi
  # Right of the picture and below it, the black of the picture's blanks, not xterm's own
  # white: a blank row of the list, beside it, beside the status row, under it.
  for cell in "40 20" "85 20" "90 $picture_rows" "40 $((picture_rows + 1))" "90 $rows"; do
    pixel_is "xterm: black" $cell 000000
  done
  # The PC's own colours from the 256-colour palette: light grey (248, #A8A8A8) behind the
  # status row and blue (19, #0000AF) in the cursor's bar, where xterm's own grey and blue
  # would be #E5E5E5 and #0000EE.
  pixel_is "xterm: the PC's light grey" 45 "$picture_rows" a8a8a8
  pixel_is "xterm: the PC's blue" 40 "$(cursor_row)" 0000af
  xdotool key Escape
  exits_with 0 "xterm: Esc"
  if e2e_until x_title_is "$TITLE"; then
    e2e_pass "xterm: the window title is the one before"
  else
    x_fail "xterm: the window title is \"$(x_title)\""
  fi
  # The normal screen with the start-up lines: each label and heading on xterm's own
  # background, and nothing blinking.
  x_dump || x_fail "xterm: no dump of the normal screen"
  if grep -qE $'\e\\[([0-9;:]*;)?5[;m]' "$E2E_TMP/printed.txt"; then
    x_fail "xterm: the normal screen still blinks"
  else
    e2e_pass "xterm: nothing blinks on the normal screen"
  fi
  for label in "Error Handler: " "Checking: " "Screen Size: " "Starting Program..."; do
    row=$(grep -nF -- "$label" "$E2E_TMP/screen.txt" | head -n1 | cut -d: -f1)
    if [ -z "$row" ]; then
      x_fail "xterm: no \"$label\" line after the run"
      continue
    fi
    start=$(row_text "$row" | awk -v l="$label" '{ print index($0, l) }')
    backgrounds=$(row_backgrounds "$row" "$start" $((start + ${#label} - 1)))
    if [ "$backgrounds" = "$(printf -- '-%.0s' $(seq ${#label}))" ]; then
      e2e_pass "xterm: \"$label\" on the terminal's own background"
    else
      x_fail "xterm: \"$label\" backgrounds \"$backgrounds\""
    fi
  done
  x_stop
}

# --- xterm with direct colour ------------------------------------------------------------
xterm_direct_colour_part() {
  echo truecolor >"$E2E_TMP/colorterm"
  x_start xterm -geometry 80x25 -b 0 -tn xterm-256color -e bash "$E2E_TMP/run.sh" ||
    { x_fail "xterm, direct colour: no window"; x_stop; rm -f "$E2E_TMP/colorterm"; return; }
  x_measure 80 25
  x_point 10 3  # the keys go to the window under the pointer
  pixel_is "xterm, direct colour: the PC's exact light grey" 45 25 aaaaaa
  pixel_is "xterm, direct colour: the PC's exact blue" 40 3 0000aa
  xdotool key Escape
  exits_with 0 "xterm, direct colour: Esc"
  rm -f "$E2E_TMP/colorterm"
  x_stop
}

# --- st ----------------------------------------------------------------------------------
st_part() {
  # st notes the sequences it does not know on its standard error.
  x_start st -t "$TITLE" -g 80x25 -e bash "$E2E_TMP/run.sh" 2>"$E2E_TMP/st.log" ||
    { e2e_fail "st: no window"; x_stop; return; }
  x_measure 80 25
  x_point 10 3
  pixel_is "st: the PC's light grey" 45 25 a8a8a8
  # Esc until the program takes it: it may come before the browser, as a key typed ahead.
  escape_taken() {
    xdotool key Escape
    sleep 0.3
    test -s "$E2E_TMP/exit_code"
  }
  e2e_until escape_taken
  exits_with 0 "st: Esc"
  if x_title_is "$TITLE"; then
    e2e_pass "st: the window title is the one before"
  else
    e2e_fail "st: the window title is \"$(x_title)\""
  fi
  x_stop
}

if command -v xterm >/dev/null; then
  xterm_part
  xterm_direct_colour_part
else
  echo "SKIP: xterm is not installed"
fi
if command -v st >/dev/null; then
  st_part
else
  echo "SKIP: st is not installed"
fi
if [ -n "${E2E_FAILED:-}" ] && [ -s "$E2E_TMP/xvfb.log" ]; then
  echo "--- Xvfb ---" >&2
  cat "$E2E_TMP/xvfb.log" >&2
fi
e2e_finish
