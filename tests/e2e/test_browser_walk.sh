#!/usr/bin/env bash
# Walking the disk in the real binary inside an 80x25 tmux pane: the drive list at start,
# opening C:, the rows' columns, moving with keys and the mouse, tagging, climbing back,
# Ctrl+Home to the drive list, and Esc ending with code 0.
# Usage: tests/e2e/test_browser_walk.sh path/to/siftwise
set -uo pipefail
export LC_ALL=C.UTF-8  # character columns of the captured pane, not bytes
work=$(mktemp -d "${TMPDIR:-/tmp}/siftwise-walk-XXXXXX")
# A tmux server of this run alone, on a socket in its own directory and with no user's
# settings.
tmux() { command tmux -S "$work/tmux.socket" -f /dev/null "$@"; }
trap 'tmux kill-server 2>/dev/null; rm -rf "$work"' EXIT
# The machine's settings of whoever runs the tests are not the test's.
for name in $(compgen -e); do
  case $name in SIFTWISE_* | XDG_CONFIG_HOME | COLORTERM) unset "$name" ;; esac
done
# A test killed at its time limit runs no trap: a watcher inside the server ends the server
# and the directory within a second of the test's end.
tmux new-session -d -s watch "trap '' HUP; while kill -0 $$ 2>/dev/null; do sleep 1; done
  tmux -S '$work/tmux.socket' kill-server; rm -rf '$work'"
# A copy of the binary in a directory of its own: the SIFTWISE.INI it reads and writes there
# is this test's alone.
mkdir -p "$work/program"
cp "${1:?path to the siftwise binary}" "$work/program/siftwise"
bin=$work/program/siftwise
failures=0

# The fixture: a directory, a dated file of 6 bytes, and enough files for a second page.
tree=$work/tree
mkdir -p "$tree/Sub"
echo inner >"$tree/Sub/inner.txt"
echo hello >"$tree/notes.txt"
touch -d "1999-12-31 13:45:00" "$tree/notes.txt"
for i in $(seq -w 1 40); do head -c 2000 /dev/zero >"$tree/file$i.dat"; done

pane() { tmux capture-pane -p -t walk; }
row() { pane | sed -n "${1}p"; }
# The screen row (3 to 24) drawn with the cursor's blue background: ANSI blue, or the PC's
# blue from the 256-colour palette (tmux's own terminal has one) or in RGB.
highlighted() {
  tmux capture-pane -p -e -t walk |
    awk 'NR >= 3 && NR <= 24 && /\033\[(44|48;5;19|48;2;0;0;170)m/ { print NR; exit }'
}
keys() { tmux send-keys -t walk "$@"; }
check() {  # description, expected, actual
  if [ "$2" == "$3" ]; then
    echo "ok: $1"
  else
    echo "FAIL: $1: expected [$2], got [$3]"
    failures=$((failures + 1))
  fi
}
# check_soon description expected command...: the program answers keys in its own time, so
# the command is asked again until it gives the expected text (up to 15 s).
check_soon() {
  local what=$1 expected=$2 got
  shift 2
  for _ in $(seq 1 150); do
    got=$("$@")
    [ "$got" == "$expected" ] && break
    sleep 0.1
  done
  check "$what" "$expected" "$got"
}
# Waits until the pane holds the text (up to 15 s).
wait_for() {
  for _ in $(seq 1 150); do
    pane | grep -qF -- "$1" && return 0
    sleep 0.1
  done
  echo "FAIL: timed out waiting for [$1]"
  pane
  failures=$((failures + 1))
  return 1
}
# Waits until a command's output changes from what it was (up to 15 s).
wait_change() {  # old text, command...
  local old=$1
  shift
  for _ in $(seq 1 150); do
    [ "$("$@")" != "$old" ] && return 0
    sleep 0.1
  done
  return 1
}
status() { row 25; }
header() { row 2 | sed 's/ *$//'; }
# A mouse press and its release on a cell (1-based column and row), as SGR reports.
click() {
  keys -l $'\e[<0;'"$1;$2"'M'
  sleep 0.3
  keys -l $'\e[<0;'"$1;$2"'m'
  sleep 0.3
}

mkdir -p "$work/home"  # a home of its own: the run leaves the real settings folder alone
tmux new-session -d -s walk -x 80 -y 25 \
  "env HOME='$work/home' SIFTWISE_DRIVE_C='$tree' '$bin'; echo \"exit=\$?\" >'$work/exit'; sleep 5"

wait_for "Dirs:" || exit 1
# The rest of a screen may still be on its way when the awaited text shows.
cut_row() { row "$1" | cut -c"$2"; }
check_soon "start-up lands on the drive list" "(C:) Tree" cut_row 3 2-10
check_soon "the header names the drive" 'C:\' header

keys Enter
wait_for "Files:41" || exit 1
check_soon "C: is listed with its parent entry first" ".." cut_row 3 2-3
check_soon "then its directory" "Sub" cut_row 4 2-4
file01_size() { pane | grep -F " file01.dat " | cut -c76-79; }
check_soon "a file of 2000 bytes" "1.9K" file01_size
check_soon "the counters" " Dirs:2    Files:41   Selected:0" cut_row 25 1-32
check_soon "the cursor row at the top" "3" highlighted

keys Down
check_soon "Down moves the cursor row" "4" highlighted
check_soon "the header follows the cursor" 'C:\SUB' header
keys PageDown
check_soon "PgDn: the last row of the view" "24" highlighted
before=$(header)
keys End
wait_change "$before" header && echo "ok: End scrolled the view" ||
  { echo "FAIL: End did not move the cursor"; failures=$((failures + 1)); }
check_soon "End: the last row" "24" highlighted
notes_field() { local line; line=$(pane | grep -F " notes.txt "); echo "${line:$1:$2}"; }
check_soon "the name column" "notes.txt" notes_field 1 9
check_soon "the time column" "01:45P" notes_field 58 6
check_soon "the date column" "31DEC1999" notes_field 65 9
check_soon "the size column" "  6b" notes_field 75 4
keys Home
check_soon "Home: back to the top" "3" highlighted

click 10 10
check_soon "a click moves the cursor row to the pointer" "10" highlighted
tagged_name=$(row 10 | cut -c2-20 | sed 's/ *$//')
keys Space
tag_count() { status | cut -c23-32; }
marked_row() { row 10 | cut -c1-20 | sed 's/ *$//'; }
check_soon "Space tags the entry" "Selected:1" tag_count
check_soon "Space marks the row" "∙$tagged_name" marked_row
check_soon "Space moves down" "11" highlighted

keys Home Down Enter
wait_for "inner.txt" || exit 1
check_soon "Enter opens the directory" 'C:\SUB\..' header
keys BSpace
wait_for "Files:41" || exit 1
check_soon "Backspace climbs to the parent" "Sub" cut_row 4 2-4
check_soon "the cursor on the parent entry" "3" highlighted

keys C-Home
wait_for "(C:) Tree" || exit 1
check_soon "Ctrl+Home shows the drive list" 'C:\' header

# Running an association needs the INI file's [Extensions] section; the scripted machine
# covers it (browser_open_test) until the INI reader exists.
keys Escape
for _ in $(seq 1 150); do [ -s "$work/exit" ] && break; sleep 0.1; done
check "Esc ends with code 0" "exit=0" "$(cat "$work/exit" 2>/dev/null)"

[ "$failures" -eq 0 ] || { echo "$failures check(s) failed"; exit 1; }
echo "all checks passed"
