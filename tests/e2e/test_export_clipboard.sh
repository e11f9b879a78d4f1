# The export in the real binary inside tmux with set-clipboard on, where no display is there
# and the terminal's own clipboard sequence is the way: Ctrl+C, Enter puts the Linux paths of
# the list's entries into tmux's paste buffer, one per line with no line end after the last;
# a typed name writes the file with the DOS paths in CR LF, and the file shows up in the
# listing. SIFTWISE_CLIPBOARD_DOS=1 keeps the DOS paths. Inside GNU screen the sequence goes
# through screen. With an X display, xclip gets the text.
source "$(dirname "$0")/lib.sh"
e2e_init "$1"

# Three files whose name, size and date orders agree, so that any sort lists them alike.
i=0
for name in alpha.txt 'beta long.txt' gamma.txt; do
  i=$((i + 1))
  head -c "$i" /dev/zero >"$E2E_DRIVE_C/$name"
  touch -d "2001-01-0$i 12:00:00" "$E2E_DRIVE_C/$name"
done
paths=('C:\ALPHA.TXT' 'C:\BETALO~1.TXT' 'C:\GAMMA.TXT')  # as the list holds them
printf '%s\n%s\n%s' "$E2E_DRIVE_C/alpha.txt" "$E2E_DRIVE_C/beta long.txt" "$E2E_DRIVE_C/gamma.txt" \
  >"$E2E_TMP/lines_lf"
printf '%s\n%s\n%s' "${paths[@]}" >"$E2E_TMP/dos_lf"
printf '%s\r\n' "${paths[@]}" >"$E2E_TMP/lines_crlf"

# The program started with the environment given, in a pane whose paste buffer is empty,
# C: entered and listed.
start_on_c() {  # environment...
  e2e_start 80 25 "$@"
  e2e_tmux set-option -s set-clipboard on
  e2e_tmux delete-buffer >/dev/null 2>&1
  e2e_wait_text "Dirs:" || e2e_fail "no drive list"
  e2e_keys Enter
  e2e_wait_text "gamma.txt" || e2e_fail "C: not listed"
}

buffer() { e2e_tmux show-buffer 2>/dev/null; }
buffer_filled() { [ -n "$(buffer)" ]; }
buffer_is_list() { e2e_until buffer_filled && buffer | cmp -s - "$E2E_TMP/lines_lf"; }

start_on_c DISPLAY= WAYLAND_DISPLAY=

e2e_keys C-c
if e2e_wait_text "Export List: Enter Filename." && e2e_wait_text "Clipboard"; then
  e2e_pass "Ctrl+C opens the export band"
else
  e2e_fail "no export band"
fi
e2e_keys Enter
if buffer_is_list; then
  e2e_pass "the paste buffer holds the Linux paths, one per line"
else
  e2e_fail "paste buffer: [$(buffer | od -c | head -5)]"
fi
if e2e_wait_text "3 paths copied to the clipboard."; then
  e2e_pass "the status row says so"
else
  e2e_fail "status row: [$(e2e_row 25)]"
fi
if [ -z "$(ls "$E2E_DRIVE_C" | grep -vx 'alpha.txt\|beta long.txt\|gamma.txt')" ]; then
  e2e_pass "Enter at once writes no file"
else
  e2e_fail "files written: $(ls "$E2E_DRIVE_C")"
fi

e2e_tmux delete-buffer >/dev/null 2>&1
e2e_keys C-c
e2e_wait_text "Export List: Enter Filename." || e2e_fail "no export band the second time"
e2e_keys -l list
e2e_wait_text "File&Clip" || e2e_fail "a typed name does not turn the option to File&Clip"
e2e_keys Enter
if e2e_wait_file "$E2E_DRIVE_C/LIST.TXT" && cmp -s "$E2E_DRIVE_C/LIST.TXT" "$E2E_TMP/lines_crlf"; then
  e2e_pass "the file holds the same lines in CR LF"
else
  e2e_fail "LIST.TXT: [$(od -c "$E2E_DRIVE_C/LIST.TXT" 2>&1 | head -5)]"
fi
if buffer_is_list; then
  e2e_pass "File&Clip fills the paste buffer too"
else
  e2e_fail "paste buffer after File&Clip: [$(buffer | od -c | head -5)]"
fi
listed() { e2e_screen | grep -qi " list\.txt "; }
if e2e_until listed; then
  e2e_pass "the directory is listed again, with the new file"
else
  e2e_fail "the written file is not listed"
fi

e2e_keys Escape
e2e_wait_exit && [ "$(e2e_exit_code)" = 0 ] || e2e_fail "no clean end"

# The machine setting keeps the DOS paths.
rm -f "$E2E_DRIVE_C/LIST.TXT"
start_on_c DISPLAY= WAYLAND_DISPLAY= SIFTWISE_CLIPBOARD_DOS=1
e2e_keys C-c
e2e_wait_text "Export List: Enter Filename." || e2e_fail "no export band with DOS paths"
e2e_keys Enter
if e2e_until buffer_filled && buffer | cmp -s - "$E2E_TMP/dos_lf"; then
  e2e_pass "SIFTWISE_CLIPBOARD_DOS=1 keeps the DOS paths"
else
  e2e_fail "paste buffer with DOS paths: [$(buffer | od -c | head -5)]"
fi
e2e_keys Escape
e2e_wait_exit && [ "$(e2e_exit_code)" = 0 ] || e2e_fail "no clean end with DOS paths"

# Inside GNU screen, which takes no OSC 52 itself, the sequence goes through screen to the
# terminal outside (tmux here).
if command -v screen >/dev/null; then
  printf 'startup_message off\n' >"$E2E_TMP/screenrc"
  e2e_start_shell 80 25 DISPLAY= WAYLAND_DISPLAY=
  e2e_tmux set-option -s set-clipboard on
  e2e_tmux delete-buffer >/dev/null 2>&1
  e2e_shell "screen -c $(printf %q "$E2E_TMP/screenrc") sh -c 'echo \$\$ > pid; \"\$0\"; echo \$? > exit_code' $(printf %q "$E2E_BIN")"
  e2e_wait_text "Dirs:" || e2e_fail "screen: no drive list"
  e2e_keys Enter
  e2e_wait_text "gamma.txt" || e2e_fail "screen: C: not listed"
  e2e_keys C-c
  e2e_wait_text "Export List: Enter Filename." || e2e_fail "screen: no export band"
  e2e_keys Enter
  if buffer_is_list; then
    e2e_pass "inside GNU screen the paste buffer holds the Linux paths"
  else
    e2e_fail "inside GNU screen, the paste buffer: [$(buffer | od -c | head -5)]"
  fi
  e2e_keys Escape Escape  # screen holds the first back until the second comes
  e2e_wait_exit && [ "$(e2e_exit_code)" = 0 ] || e2e_fail "no clean end inside GNU screen"
fi

# With an X display the text goes to xclip on its standard input instead (a stand-in here
# that keeps what it got), and not through the terminal.
mkdir -p "$E2E_TMP/bin"
cat >"$E2E_TMP/bin/xclip" <<STANDIN
#!/bin/sh
echo "\$*" >"$E2E_TMP/xclip_args"
cat >"$E2E_TMP/xclip_text"
STANDIN
chmod +x "$E2E_TMP/bin/xclip"
rm -f "$E2E_DRIVE_C/LIST.TXT"
start_on_c DISPLAY=:99 WAYLAND_DISPLAY= "PATH=$E2E_TMP/bin:$PATH"
e2e_keys C-c
e2e_wait_text "Export List: Enter Filename." || e2e_fail "no export band"
e2e_keys Enter
if e2e_wait_file "$E2E_TMP/xclip_args" && e2e_until cmp -s "$E2E_TMP/xclip_text" "$E2E_TMP/lines_lf" &&
  [ "$(cat "$E2E_TMP/xclip_args")" = "-selection clipboard -in" ]; then
  e2e_pass "under X the text goes to xclip's input"
else
  e2e_fail "xclip got [$(cat "$E2E_TMP/xclip_args" 2>&1)] [$(od -c "$E2E_TMP/xclip_text" 2>&1 | head -3)]"
fi
if [ -z "$(buffer)" ]; then
  e2e_pass "and not through the terminal"
else
  e2e_fail "the terminal got the text too"
fi
e2e_keys Escape
e2e_wait_exit && [ "$(e2e_exit_code)" = 0 ] || e2e_fail "no clean end with xclip"
e2e_finish
