#!/usr/bin/env bash
# Walking the disk in the real binary inside an 80x25 tmux pane: the drive list at start,
# opening C:, the rows' columns, moving with keys and the mouse, tagging, climbing back,
# Ctrl+Home to the drive list, and Esc ending with code 0.
# Usage: tests/e2e/test_browser_walk.sh path/to/siftwise
set -uo pipefail
export LC_ALL=C.UTF-8  # character columns of the captured pane, not bytes
sock=siftwise-walk-$$
work=$(mktemp -d)
trap 'tmux -L "$sock" kill-server 2>/dev/null; rm -rf "$work"' EXIT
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

pane() { tmux -L "$sock" capture-pane -p; }
row() { pane | sed -n "${1}p"; }
# The screen row (3 to 24) drawn with the cursor's blue background.
highlighted() {
  tmux -L "$sock" capture-pane -p -e | awk 'NR >= 3 && NR <= 24 && index($0, "\033[44m") { print NR; exit }'
}
keys() { tmux -L "$sock" send-keys "$@"; }
check() {  # description, expected, actual
  if [ "$2" == "$3" ]; then
    echo "ok: $1"
  else
    echo "FAIL: $1: expected [$2], got [$3]"
    failures=$((failures + 1))
  fi
}
# Waits until the pane holds the text (up to 5 s).
wait_for() {
  for _ in $(seq 1 50); do
    pane | grep -qF -- "$1" && return 0
    sleep 0.1
  done
  echo "FAIL: timed out waiting for [$1]"
  pane
  failures=$((failures + 1))
  return 1
}
# Waits until a row of the pane changes from what it was (up to 5 s).
wait_change() {  # row, old text
  for _ in $(seq 1 50); do
    [ "$(row "$1")" != "$2" ] && return 0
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
settle() { sleep 0.4; }

mkdir -p "$work/home"  # a home of its own: the run leaves the real settings folder alone
tmux -L "$sock" new-session -d -x 80 -y 25 \
  "env -u XDG_CONFIG_HOME HOME='$work/home' SIFTWISE_DRIVE_C='$tree' '$bin'; echo \"exit=\$?\" >'$work/exit'; sleep 5"

wait_for "Dirs:" || exit 1
check "start-up lands on the drive list" "(C:) Tree" "$(row 3 | cut -c2-10)"
check "the header names the drive" 'C:\' "$(header)"

keys Enter
wait_for "Files:41" || exit 1
check "C: is listed with its parent entry first" ".." "$(row 3 | cut -c2-3)"
check "then its directory" "Sub" "$(row 4 | cut -c2-4)"
check "a file of 2000 bytes" "1.9K" "$(pane | grep -F " file01.dat " | cut -c76-79)"
check "the counters" " Dirs:2    Files:41   Selected:0" "$(status | cut -c1-32)"
check "the cursor row at the top" "3" "$(highlighted)"

keys Down
settle
check "Down moves the cursor row" "4" "$(highlighted)"
check "the header follows the cursor" 'C:\SUB' "$(header)"
keys PageDown
settle
check "PgDn: the last row of the view" "24" "$(highlighted)"
before=$(header)
keys End
settle
check "End: the last row" "24" "$(highlighted)"
[ "$(header)" != "$before" ] && echo "ok: End scrolled the view" ||
  { echo "FAIL: End did not move the cursor"; failures=$((failures + 1)); }
line=$(pane | grep -F " notes.txt ")
check "the name column" "notes.txt" "${line:1:9}"
check "the time column" "01:45P" "${line:58:6}"
check "the date column" "31DEC1999" "${line:65:9}"
check "the size column" "  6b" "${line:75:4}"
keys Home
settle
check "Home: back to the top" "3" "$(highlighted)"

click 10 10
check "a click moves the cursor row to the pointer" "10" "$(highlighted)"
tagged_name=$(row 10 | cut -c2-20 | sed 's/ *$//')
keys Space
settle
check "Space tags the entry" "Selected:1" "$(status | cut -c23-32)"
check "Space marks the row" "∙$tagged_name" "$(row 10 | cut -c1-20 | sed 's/ *$//')"
check "Space moves down" "11" "$(highlighted)"

keys Home Down Enter
wait_for "inner.txt" || exit 1
check "Enter opens the directory" 'C:\SUB\..' "$(header)"
keys BSpace
wait_for "Files:41" || exit 1
check "Backspace climbs to the parent" "Sub" "$(row 4 | cut -c2-4)"
check "the cursor on the parent entry" "3" "$(highlighted)"

keys C-Home
wait_for "(C:) Tree" || exit 1
check "Ctrl+Home shows the drive list" 'C:\' "$(header)"

# Running an association needs the INI file's [Extensions] section; the scripted machine
# covers it (browser_open_test) until the INI reader exists.
keys Escape
for _ in $(seq 1 50); do [ -s "$work/exit" ] && break; sleep 0.1; done
check "Esc ends with code 0" "exit=0" "$(cat "$work/exit" 2>/dev/null)"

[ "$failures" -eq 0 ] || { echo "$failures check(s) failed"; exit 1; }
echo "all checks passed"
