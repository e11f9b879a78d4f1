# A paste in the real binary inside tmux: 200 characters pasted into Grep's text field all
# arrive, in order, far beyond the 32 keys of the BIOS buffer. The field takes letters and
# refuses blanks, so a text of 75 letters spread over 200 characters shows whole in the
# 75-character field only if every key came through. As a bracketed paste its line end does
# not run the Grep; typed as one burst (no paste markers) it arrives whole too.
source "$(dirname "$0")/lib.sh"
e2e_init "$1"

echo needle >"$E2E_DRIVE_C/hay.txt"
letters=abcdefghijklmnopqrstuvwxyz
text="" shown=""
for ((i = 0, k = 0; i < 200; i++)); do
  case $((i % 8)) in
    0 | 3 | 5)
      text+=${letters:k % 26:1}
      shown+=${letters:k % 26:1}
      k=$((k + 1))
      ;;
    *) text+=" " ;;
  esac
done
[ ${#text} = 200 ] && [ ${#shown} = 75 ] || e2e_fail "the test's own text"

text_field() { e2e_row 12 | cut -c6-80; }
open_grep() {
  e2e_keys g
  e2e_wait_text "Grep: Enter text to find" || e2e_fail "no Grep band"
}

e2e_start 80 25
e2e_wait_text "(C:)" || e2e_fail "no drive list"
e2e_keys Enter
e2e_wait_text "hay.txt" || e2e_fail "C: not listed"

open_grep
e2e_tmux set-buffer -b paste -- "$text"$'\n'
e2e_tmux paste-buffer -p -b paste -t "$E2E_SESSION"
e2e_expect "a bracketed paste of 200 characters arrives whole" "$shown" text_field
if e2e_row 25 | grep -qF "Grep: Enter text to find"; then
  e2e_pass "the paste's line end does not run the Grep"
else
  e2e_fail "the Grep ran: [$(e2e_row 25)]"
fi
e2e_keys Escape
e2e_wait_text "Dirs:" || e2e_fail "Esc did not close the band"

open_grep
e2e_keys -l "$text"
e2e_expect "200 characters typed in one burst arrive whole" "$shown" text_field
e2e_keys Escape
e2e_wait_text "Dirs:" || e2e_fail "Esc did not close the band the second time"

e2e_keys Escape
e2e_wait_exit && [ "$(e2e_exit_code)" = 0 ] || e2e_fail "no clean end"
e2e_finish
