# What the real binary asks of the terminal for its keys, read from what tmux is sent: both
# ways of reporting keys with their modifiers (xterm's modifyOtherKeys and the kitty
# keyboard protocol) and bracketed paste while it runs, and each of them undone at the end;
# the kitty protocol's on the full screen, whose stack of modes is its own.
source "$(dirname "$0")/lib.sh"
e2e_init "$1"

sent=$E2E_TMP/sent
e2e_start_shell 80 25
e2e_tmux pipe-pane -t "$E2E_SESSION" -o "cat > $(printf %q "$sent")"
e2e_shell_start_binary
e2e_wait_text "(C:)" || e2e_fail "no drive list"
e2e_keys Escape
e2e_until _e2e_screen_has '$' || e2e_fail "no shell after Esc"
e2e_tmux pipe-pane -t "$E2E_SESSION"

# The position of the first and the last time a sequence was sent, -1 when never.
first_at() { grep -abo -F -- "$1" "$sent" | head -n1 | cut -d: -f1; }
last_at() { grep -abo -F -- "$1" "$sent" | tail -n1 | cut -d: -f1; }
for pair in $'\e[>4;2m|\e[>4;0m|modifyOtherKeys' $'\e[>1u|\e[<u|the kitty protocol' \
  $'\e[?2004h|\e[?2004l|bracketed paste'; do
  IFS='|' read -r on off what <<<"$pair"
  on_at=$(first_at "$on")
  off_at=$(last_at "$off")
  if [ -n "$on_at" ] && [ -n "$off_at" ] && [ "$off_at" -gt "$on_at" ]; then
    e2e_pass "$what asked for, and undone at the end"
  else
    e2e_fail "$what: on at [${on_at:-}] off at [${off_at:-}]"
  fi
done
# The kitty protocol keeps a stack of its own for each screen: the push is on the full
# screen and so is the pop, or the shell would be left with the protocol on.
term=$(e2e_tmux show-options -gv default-terminal)
enter_at=$(first_at "$(tput -T "$term" smcup)")
leave_at=$(last_at "$(tput -T "$term" rmcup)")
push_at=$(first_at $'\e[>1u')
pop_at=$(last_at $'\e[<u')
if [ -n "$enter_at" ] && [ -n "$leave_at" ] && [ -n "$push_at" ] && [ -n "$pop_at" ] &&
  [ "$push_at" -gt "$enter_at" ] && [ "$pop_at" -lt "$leave_at" ]; then
  e2e_pass "the kitty protocol pushed and popped on the full screen"
else
  e2e_fail "full screen at [${enter_at:-}] to [${leave_at:-}], push at [${push_at:-}], pop at [${pop_at:-}]"
fi
e2e_finish
