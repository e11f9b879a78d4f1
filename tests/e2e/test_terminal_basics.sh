# The real binary in an 80x25 tmux pane: the start-up screen in the scrollback, the title
# row with a running clock, the ways the program ends (Esc, refused starts, terminals and
# settings refused before the terminal is taken, SIGTERM, a crash) with their exit codes and
# messages, and the terminal given back each time.
source "$(dirname "$0")/lib.sh"
e2e_init "$1"

clock_text() { e2e_row 1 | cut -c73-80; }
clock_shown() { [[ "$(clock_text)" =~ ^[0-9]{2}:[0-9]{2}:[0-9]{2}$ ]]; }
# The browser's title row, with its clock: the start-up text begins with "Siftwise" too.
title_shown() { [ "$(e2e_row 1 | cut -c1-8)" = "Siftwise" ] && clock_shown; }
clock_moved() { local now; now=$(clock_text); [ -n "$now" ] && [ "$now" != "$1" ]; }
normal_screen() { [ "$(e2e_alternate_screen)" = 0 ]; }

# The terminal is back: normal screen, and the start-up text shows again.
check_restored() {
  local what=$1
  # The program's last bytes may still be on their way through tmux when its exit is seen.
  if ! e2e_until normal_screen; then
    e2e_fail "$what: the alternate screen is still up"
  elif ! e2e_tty_modes_restored; then
    e2e_fail "$what: terminal modes changed: $(cat "$E2E_TMP/tty_before") -> $(cat "$E2E_TMP/tty_after")"
  elif ! e2e_wait_history "Siftwise Initialising"; then
    e2e_fail "$what: the start-up text is not on the normal screen"
  else
    e2e_pass "$what: terminal restored"
  fi
}

check_exit() {
  local what=$1 expected=$2
  if ! e2e_wait_exit; then
    e2e_fail "$what: the program did not end"
    return
  fi
  local code
  code=$(e2e_exit_code)
  if [ "$code" = "$expected" ]; then
    e2e_pass "$what: exit code $code"
  else
    e2e_fail "$what: exit code $code, expected $expected"
  fi
}

check_history_has() {
  local what=$1 text=$2
  if e2e_wait_history "$text"; then
    e2e_pass "$what: \"$text\""
  else
    e2e_fail "$what: no \"$text\""
  fi
}

# --- A normal run, ended with Esc --------------------------------------------------------
e2e_start 80 25
if e2e_until title_shown; then
  e2e_pass "title row shows Siftwise"
else
  e2e_fail "no title row"
fi
if [ "$(e2e_alternate_screen)" = 1 ]; then
  e2e_pass "full screen on the alternate screen"
else
  e2e_fail "the full screen is not on the alternate screen"
fi
# Line ends go out as sent: the tty adds no carriage returns while the program has it.
pane_tty=$(e2e_tmux display-message -p -t "$E2E_SESSION" '#{pane_tty}')
if stty -F "$pane_tty" -a | grep -qw -- -opost; then
  e2e_pass "no output post-processing while running"
else
  e2e_fail "output post-processing is on while running: $(stty -F "$pane_tty" -a | grep -ow -- '-\?opost')"
fi
# The title row is drawn before the clock on it: a look in between finds no time yet.
e2e_until clock_shown
first=$(clock_text)
if [[ "$first" =~ ^[0-9]{2}:[0-9]{2}:[0-9]{2}$ ]] && e2e_until clock_moved "$first"; then
  e2e_pass "clock moves ($first -> $(clock_text))"
else
  e2e_fail "clock \"$first\" does not move"
fi
e2e_keys Escape
check_exit "Esc" 0
check_restored "Esc"
# The title bar of the start-up screen is yellow (93) on red (41) in the scrollback.
if e2e_tmux capture-pane -p -e -S - -t "$E2E_SESSION" |
  grep -qE $'\e\\[93m\e\\[41mSiftwise Initialising'; then
  e2e_pass "start-up title bar in yellow on red"
else
  e2e_fail "start-up title bar colours"
fi
for line in "Error Handler: Installed" "EMM Driver: Found" "Screen Size: 80x25" \
  "Starting Program..."; do
  check_history_has "start-up screen" "$line"
done
# After the run nothing in the shell's screen blinks, and the labels stand on the pane's own
# background (no black boxes on a light terminal): no SGR 5, no SGR 40.
start_up=$(e2e_tmux capture-pane -p -e -S - -t "$E2E_SESSION")
if grep -qF 'Starting Program...' <<<"$start_up" && ! grep -qE $'\e\\[([0-9;]*;)?5[;m]' <<<"$start_up"; then
  e2e_pass "start-up screen: nothing blinks after the run"
else
  e2e_fail "start-up screen: still blinking: $(grep -F 'Starting Program' <<<"$start_up" | cat -v)"
fi
if grep -qE $'\e\\[([0-9;]*;)?40[;m]' <<<"$start_up"; then
  e2e_fail "start-up screen: black backgrounds: $(grep -E $'\e\\[([0-9;]*;)?40[;m]' <<<"$start_up" | head -n3 | cat -v)"
else
  e2e_pass "start-up screen: the labels on the terminal's own background"
fi

# --- No EMS manager ----------------------------------------------------------------------
e2e_start 80 25 SIFTWISE_EMS_KB=0
check_exit "no EMS" 4
check_history_has "no EMS" "Siftwise - Exit due to Error: 4"
check_history_has "no EMS" "No EMM/EMS driver installed"
check_restored "no EMS"

# --- A mouse with one button -------------------------------------------------------------
e2e_start 80 25 SIFTWISE_MOUSE_BUTTONS=1
check_exit "one button" 7
check_history_has "one button" "Siftwise - Exit due to Error: 7"
check_history_has "one button" "Don't know how many buttons mouse has!!"
check_restored "one button"

# --- Refused before the terminal is taken: exit code 2 and a message ----------------------
while IFS='|' read -r setting message; do
  e2e_start 80 25 "$setting"
  check_exit "$setting" 2
  check_history_has "$setting" "$message"
  if e2e_history | grep -qF "Siftwise Initialising"; then
    e2e_fail "$setting: the start-up screen ran"
  elif ! e2e_tty_modes_restored; then
    e2e_fail "$setting: terminal modes changed"
  else
    e2e_pass "$setting: the terminal was not taken"
  fi
done <<'TABLE'
TERM=dumb|siftwise: this terminal cannot place the cursor (TERM=dumb)
TERM=no-such-terminal|siftwise: cannot drive this terminal (TERM=no-such-terminal)
SIFTWISE_FLOPPIES=3|siftwise: SIFTWISE_FLOPPIES must be a whole number from 0 to 2 (it is "3")
SIFTWISE_EMS_KB=8M|siftwise: SIFTWISE_EMS_KB must be a whole number from 0 to 32768 (it is "8M")
TABLE

# --- SIGTERM while browsing --------------------------------------------------------------
e2e_start 80 25
e2e_until title_shown || e2e_fail "SIGTERM: no title row"
kill -TERM "$(e2e_pid)"
check_exit "SIGTERM" 255
check_history_has "SIGTERM" "Siftwise - Exit due to Error: 255"
check_restored "SIGTERM"

# --- A crash while browsing: the exit handler still runs ---------------------------------
e2e_start 80 25
e2e_until title_shown || e2e_fail "crash: no title row"
kill -SEGV "$(e2e_pid)"
check_exit "crash" 216
check_history_has "crash" "Siftwise - Exit due to Error: 216"
check_restored "crash"

e2e_finish
