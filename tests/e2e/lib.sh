# tmux plumbing for the end-to-end tests: a private tmux server per test script, one pane
# running the real binary, and waits that poll the pane instead of sleeping for fixed times.
#
#   source "$(dirname "$0")/lib.sh"
#   e2e_init "$1"                       # the binary under test
#   e2e_start 80 25 SIFTWISE_EMS_KB=0   # a pane of 80x25 with extra environment
#   e2e_wait_text "Siftwise"            # visible on the screen within the timeout
#   e2e_expect "the header" 'C:\' row_2  # a check asked again until it holds
#   before=$(e2e_steady e2e_screen)     # a snapshot once the drawing has stopped
#   e2e_wait_exit; [ "$(e2e_exit_code)" = 0 ]
#
# The program draws in its own time: a check right after a key, or right after the first
# text awaited, may see half a screen. Never sleep for a fixed time instead.

set -u

E2E_TIMEOUT=${E2E_TIMEOUT:-15}  # seconds any single wait may take
E2E_SESSION=e2e
E2E_SESSIONS=0
E2E_FAILED=0

# The server's socket lies in the test's own directory: no other run, nor a server left
# behind by a killed one, can answer on it.
e2e_tmux() { tmux -S "$E2E_TMP/tmux.socket" -f /dev/null "$@"; }

e2e_cleanup() {
  e2e_tmux kill-server >/dev/null 2>&1
  [ -n "${E2E_TMP:-}" ] && rm -rf "$E2E_TMP"
}

# e2e_init BINARY: checks the tools, makes a temporary directory with a drive C: in it, and
# runs a copy of the binary (with the help text beside it) from a program directory of its
# own there, so that its SIFTWISE.INI is the test's alone. E2E_BUILT_BIN is the binary given.
e2e_init() {
  local bin
  bin=$(realpath "$1")
  E2E_BUILT_BIN=$bin
  command -v tmux >/dev/null || { echo "tmux is needed for the end-to-end tests" >&2; exit 1; }
  [ -x "$bin" ] || { echo "no binary at $1" >&2; exit 1; }
  E2E_TMP=$(mktemp -d "${TMPDIR:-/tmp}/siftwise-e2e-XXXXXX")
  E2E_DRIVE_C="$E2E_TMP/drive_c"
  E2E_PROGRAM_DIR="$E2E_TMP/program"
  mkdir -p "$E2E_DRIVE_C" "$E2E_TMP/home" "$E2E_PROGRAM_DIR"
  trap e2e_cleanup EXIT
  # The machine's settings of whoever runs the tests are not the test's.
  local name
  for name in $(compgen -e); do
    case $name in SIFTWISE_* | XDG_CONFIG_HOME | COLORTERM) unset "$name" ;; esac
  done
  # A test killed at its time limit runs no trap: a watcher inside the server ends the
  # server, its panes and the directory within a second of the test's end.
  local socket
  socket=$(printf %q "$E2E_TMP/tmux.socket")
  e2e_tmux new-session -d -s watch "trap '' HUP; while kill -0 $$ 2>/dev/null; do sleep 1; done
    tmux -S $socket kill-server; rm -rf $(printf %q "$E2E_TMP")"
  cp "$bin" "$E2E_PROGRAM_DIR/siftwise"
  [ -f "$(dirname "$bin")/SIFTWISE.HLP" ] && cp "$(dirname "$bin")/SIFTWISE.HLP" "$E2E_PROGRAM_DIR/"
  E2E_BIN="$E2E_PROGRAM_DIR/siftwise"
}

# Each pane gets a session of its own name, and the one before goes only once the new one
# is up: the server never runs out of sessions, so it never exits between two panes (with
# the server options a test set) while the next client is already connecting to it.
_e2e_next_session() {
  E2E_PREVIOUS_SESSION=
  [ "$E2E_SESSIONS" -gt 0 ] && E2E_PREVIOUS_SESSION=$E2E_SESSION
  E2E_SESSIONS=$((E2E_SESSIONS + 1))
  E2E_SESSION=e2e$E2E_SESSIONS
  rm -f "$E2E_TMP/pid" "$E2E_TMP/exit_code" "$E2E_TMP/tty_before" "$E2E_TMP/tty_after"
}
_e2e_end_previous_session() {
  [ -n "$E2E_PREVIOUS_SESSION" ] && e2e_tmux kill-session -t "$E2E_PREVIOUS_SESSION" >/dev/null 2>&1
  return 0
}

# e2e_start COLUMNS ROWS [NAME=VALUE...]: a fresh pane running the binary with drive C: at
# the temporary directory, HOME in it too, UTF-8 text and the given variables. The binary's
# pid, and later its exit code, land in files beside it.
e2e_start() {
  local columns=$1 rows=$2
  shift 2
  _e2e_next_session
  {
    echo "export LANG=C.UTF-8 SIFTWISE_DRIVE_C=$(printf %q "$E2E_DRIVE_C")"
    # A home of its own, so that no run makes or reads the real user's settings folder.
    echo "export HOME=$(printf %q "$E2E_TMP/home")"
    echo "unset XDG_CONFIG_HOME"
    local assignment
    for assignment in "$@"; do echo "export $(printf %q "$assignment")"; done
    echo "cd $(printf %q "$E2E_TMP")"
    echo "stty -g > tty_before"
    echo "sh -c 'echo \$\$ > pid; exec \"\$0\"' $(printf %q "$E2E_BIN")"
    echo "code=\$?"
    echo "stty -g > tty_after"
    echo "echo \$code > exit_code"
    echo "exec sleep 600"
  } > "$E2E_TMP/run.sh"
  e2e_tmux new-session -d -s "$E2E_SESSION" -x "$columns" -y "$rows" "bash $E2E_TMP/run.sh"
  _e2e_end_previous_session
  e2e_tmux set-option -t "$E2E_SESSION" history-limit 5000 >/dev/null
  e2e_wait_file "$E2E_TMP/pid"
}

# e2e_start_shell COLUMNS ROWS [NAME=VALUE...]: a fresh pane with an interactive shell (job
# control on, prompt "$ ") in the temporary directory, with drive C: and HOME there, as for
# e2e_start, and the given variables; type into it with e2e_shell.
e2e_start_shell() {
  local columns=$1 rows=$2
  shift 2
  _e2e_next_session
  e2e_tmux new-session -d -s "$E2E_SESSION" -x "$columns" -y "$rows" -c "$E2E_TMP" \
    env -u XDG_CONFIG_HOME LANG=C.UTF-8 "SIFTWISE_DRIVE_C=$E2E_DRIVE_C" "HOME=$E2E_TMP/home" \
    "PS1=$ " "$@" bash --norc --noprofile -i
  _e2e_end_previous_session
  e2e_tmux set-option -t "$E2E_SESSION" history-limit 5000 >/dev/null
  e2e_until _e2e_screen_has '$'
}
# e2e_shell TEXT: types a command line into the shell and presses Enter.
e2e_shell() { e2e_tmux send-keys -t "$E2E_SESSION" -l "$1"; e2e_tmux send-keys -t "$E2E_SESSION" Enter; }
# e2e_shell_start_binary: runs the binary as a job of the shell; its pid lands beside it.
e2e_shell_start_binary() {
  e2e_shell "sh -c 'echo \$\$ > pid; exec \"\$0\"' $(printf %q "$E2E_BIN")"
  e2e_wait_file "$E2E_TMP/pid"
}
# A pane flag of tmux (alternate_on, cursor_flag, mouse_any_flag, ...).
e2e_flag() { e2e_tmux display-message -p -t "$E2E_SESSION" "#{$1}"; }

e2e_fail() {
  echo "FAIL: $*" >&2
  echo "--- screen ---" >&2
  e2e_screen >&2
  E2E_FAILED=1
}

e2e_pass() { echo "ok: $*"; }

e2e_screen() { e2e_tmux capture-pane -p -t "$E2E_SESSION" 2>/dev/null; }
e2e_history() { e2e_tmux capture-pane -p -S - -t "$E2E_SESSION" 2>/dev/null; }
e2e_row() { e2e_screen | sed -n "${1}p"; }
e2e_keys() { e2e_tmux send-keys -t "$E2E_SESSION" "$@"; }
e2e_pid() { cat "$E2E_TMP/pid"; }
e2e_alternate_screen() { e2e_tmux display-message -p -t "$E2E_SESSION" '#{alternate_on}'; }
e2e_exit_code() { cat "$E2E_TMP/exit_code" 2>/dev/null; }
# The terminal modes after the run are the ones before it (after e2e_wait_exit).
e2e_tty_modes_restored() { cmp -s "$E2E_TMP/tty_before" "$E2E_TMP/tty_after"; }

# e2e_until COMMAND...: true once COMMAND succeeds, false after the timeout.
e2e_until() {
  local deadline=$((SECONDS + E2E_TIMEOUT))
  while ! "$@"; do
    [ "$SECONDS" -ge "$deadline" ] && return 1
    sleep 0.05
  done
}

e2e_wait_file() { e2e_until test -s "$1"; }

# e2e_steady COMMAND...: prints COMMAND's output once it is the same in three looks in a
# row; a screen taken while the program is still drawing would be half of one.
e2e_steady() {
  local deadline=$((SECONDS + E2E_TIMEOUT)) last now same=0
  last=$("$@")
  while [ "$same" -lt 2 ] && [ "$SECONDS" -lt "$deadline" ]; do
    sleep 0.1
    now=$("$@")
    if [ "$now" = "$last" ]; then same=$((same + 1)); else same=0; fi
    last=$now
  done
  printf '%s\n' "$last"
}

# The program has taken every byte sent to its terminal and sleeps: whatever it does with
# the keys typed so far is done. The looks span more than the longest wait of the program
# for the rest of a split sequence (half a second). Ask with e2e_until.
e2e_input_taken() {
  local pid tty
  pid=$(e2e_pid) && tty=$(e2e_flag pane_tty) || return 1
  python3 - "$pid" "$tty" <<'PY'
import fcntl, os, struct, sys, termios, time
pid, tty = sys.argv[1], sys.argv[2]
fd = os.open(tty, os.O_RDONLY | os.O_NOCTTY | os.O_NONBLOCK)
for look in range(4):
    if look: time.sleep(0.2)
    waiting = struct.unpack("i", fcntl.ioctl(fd, termios.FIONREAD, b"\0" * 4))[0]
    with open(f"/proc/{pid}/stat") as f:
        state = f.read().rsplit(")", 1)[1].split()[0]
    if waiting or state != "S":
        sys.exit(1)
PY
}
e2e_wait_exit() { e2e_wait_file "$E2E_TMP/exit_code"; }

# e2e_expect WHAT EXPECTED COMMAND...: passes once COMMAND prints EXPECTED; fails with what
# it printed last when the timeout comes first. For whatever the program draws or changes
# in its own time after a key: the text awaited may show before the rest of its screen.
e2e_expect() {
  local what=$1 expected=$2 got=
  shift 2
  if e2e_until _e2e_prints "$@"; then
    e2e_pass "$what"
  else
    e2e_fail "$what: expected [$expected], got [$got]"
  fi
}
_e2e_prints() { got=$("$@"); [ "$got" == "$expected" ]; }

_e2e_screen_has() { e2e_screen | grep -qF -- "$1"; }
_e2e_history_has() { e2e_history | grep -qF -- "$1"; }
e2e_wait_text() { e2e_until _e2e_screen_has "$1"; }
e2e_wait_history() { e2e_until _e2e_history_has "$1"; }

e2e_finish() {
  if [ "$E2E_FAILED" != 0 ]; then
    echo "some checks failed" >&2
    exit 1
  fi
  echo "all checks passed"
}
