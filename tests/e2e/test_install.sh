#!/usr/bin/env bash
# Installed like any Linux command: cmake --install into a temporary DESTDIR, run from
# there with a temporary HOME in an 80x25 tmux pane. The first start makes the user's own
# program directory (the help file linked, the sample settings copied) and Esc writes the
# settings there; the second start reads them back; a directory that cannot be made
# refuses the start with 2; a portable copy keeps its files beside the binary and makes
# nothing in the home.
source "$(dirname "$0")/lib.sh"
e2e_init "$1"
data_source=$(realpath "$(dirname "$0")/../../data")
build=$(dirname "$E2E_BUILT_BIN")

title_shown() { [ "$(e2e_row 1 | cut -c1-8)" = "Siftwise" ]; }
check() {  # description, expected, actual
  if [ "$2" == "$3" ]; then e2e_pass "$1"; else e2e_fail "$1: expected [$2], got [$3]"; fi
}
check_history_has() {
  if e2e_wait_history "$2"; then e2e_pass "$1: \"$2\""; else e2e_fail "$1: no \"$2\""; fi
}
# Starts the current binary and waits for the browser; Esc ends it with 0.
browse() {
  local what=$1
  shift
  e2e_start 80 25 "$@"
  e2e_until title_shown || e2e_fail "$what: the browser did not come up"
}
leave() {
  e2e_keys Escape
  e2e_wait_exit || e2e_fail "$1: the program did not end"
  check "$1: Esc ends with 0" 0 "$(e2e_exit_code)"
}

# --- The install -------------------------------------------------------------------------
dest=$E2E_TMP/dest
DESTDIR=$dest cmake --install "$build" --prefix /usr >"$E2E_TMP/install.log" 2>&1 ||
  { cat "$E2E_TMP/install.log"; e2e_fail "cmake --install failed"; e2e_finish; }
share=$dest/usr/share/siftwise
for file in usr/bin/siftwise usr/share/siftwise/SIFTWISE.HLP usr/share/siftwise/SIFTWISE.INI \
  usr/share/man/man1/siftwise.1.gz; do
  if [ -e "$dest/$file" ]; then e2e_pass "installed /$file"; else e2e_fail "no /$file"; fi
done
check "the help file is the source's" same \
  "$(cmp -s "$share/SIFTWISE.HLP" "$data_source/SIFTWISE.HLP" && echo same)"
E2E_BIN=$dest/usr/bin/siftwise
user=$E2E_TMP/home/.config/siftwise

# --- First start: the user's own program directory ---------------------------------------
browse "first start"
check "first start: the folder is private" 700 "$(stat -c %a "$user" 2>&1)"
check "first start: ~/.config too" 700 "$(stat -c %a "$E2E_TMP/home/.config" 2>&1)"
check "first start: the help file links to the installed one" "$(realpath "$share/SIFTWISE.HLP")" \
  "$(readlink "$user/SIFTWISE.HLP")"
check "first start: the sample settings copied" same \
  "$(cmp -s "$user/SIFTWISE.INI" "$share/SIFTWISE.INI" && echo same)"
# An upgrade brings new help text: the link makes F1 show it at once.
printf '##1\r\n:Help text of the upgraded package\r\n##2\r\n' >"$share/SIFTWISE.HLP"
help_closed() { ! e2e_screen | grep -qF "Help text of the upgraded package"; }
e2e_keys F1
if e2e_wait_text "Help text of the upgraded package"; then
  e2e_pass "F1 shows the installed help text"
else
  e2e_fail "F1: not the installed help text"
fi
e2e_keys Escape
e2e_until help_closed || e2e_fail "the help window did not close"
leave "first start"
# The start-up screen is back on the normal screen after the end. The per-user folder lies
# on no drive of the pane (only C:), so it is mounted as the highest letter.
check_history_has "first start" 'File: Z:\SIFTWISE.INI'
check_history_has "first start" "Available: TRUE"
check "Esc writes the settings into the user's folder" ";Siftwise INI File" \
  "$(head -n1 "$user/SIFTWISE.INI" | tr -d '\r')"
inis=$(cd "$E2E_TMP" && find . -name 'SIFTWISE.IN*' | sort | tr '\n' ' ')
check "the settings are written only in the user's folder" \
  "./dest/usr/share/siftwise/SIFTWISE.INI ./home/.config/siftwise/SIFTWISE.INI " "$inis"
check "the installed sample is untouched" same \
  "$(cmp -s "$share/SIFTWISE.INI" "$data_source/SIFTWISE.INI" && echo same)"

# --- Second start: the settings are read back --------------------------------------------
# A colour for .XYZ files, which the program keeps only by reading it, and a comment line,
# which it keeps only until it writes the file again.
awk '{ print } /^\[FileColours\]/ { printf "XYZ=12\r\n" }' "$user/SIFTWISE.INI" >"$E2E_TMP/ini" &&
  printf '; the user was here\r\n' >>"$E2E_TMP/ini" && cp "$E2E_TMP/ini" "$user/SIFTWISE.INI"
browse "second start"
check "second start: the settings are not replaced by the sample" 1 \
  "$(grep -c 'the user was here' "$user/SIFTWISE.INI")"
check "second start: the link stays" "$(realpath "$share/SIFTWISE.HLP")" \
  "$(readlink "$user/SIFTWISE.HLP")"
leave "second start"
check_history_has "second start" "Available: TRUE"
check "second start: the colour read and written back" "XYZ=12" \
  "$(grep -a "^XYZ=" "$user/SIFTWISE.INI" | tr -d '\r')"

# --- A program directory that cannot be made ---------------------------------------------
touch "$E2E_TMP/blocker"
e2e_start 200 25 XDG_CONFIG_HOME="$E2E_TMP/blocker"  # wide: the message on one line
e2e_wait_exit || e2e_fail "refusal: the program did not end"
check "refusal: exit code" 2 "$(e2e_exit_code)"
check_history_has "refusal" \
  "siftwise: cannot create the program directory $E2E_TMP/blocker/siftwise: Not a directory"
if e2e_history | grep -qF "Siftwise Initialising"; then
  e2e_fail "refusal: the machine started"
else
  e2e_pass "refusal: before the machine starts"
fi
if e2e_tty_modes_restored; then
  e2e_pass "refusal: terminal untouched"
else
  e2e_fail "refusal: terminal modes changed"
fi

# --- A portable copy keeps its files beside the binary ------------------------------------
# The build folder is one as soon as the help file is beside its binary.
portable=$E2E_TMP/portable
mkdir -p "$portable"
cp "$dest/usr/bin/siftwise" "$share/SIFTWISE.HLP" "$portable/"
printf '[Options]\r\n' >"$portable/SIFTWISE.INI"
binaries=("$portable/siftwise")
# The build folder's own settings are the developer's: kept aside and put back afterwards.
if [ -e "$build/SIFTWISE.HLP" ]; then
  binaries+=("$build/siftwise")
  [ -e "$build/SIFTWISE.INI" ] && cp -p "$build/SIFTWISE.INI" "$E2E_TMP/build_ini"
fi
for binary in "${binaries[@]}"; do
  what="portable $(basename "$(dirname "$binary")")"
  rm -rf "$E2E_TMP/home" && mkdir -p "$E2E_TMP/home"
  E2E_BIN=$binary
  browse "$what"
  leave "$what"
  check_history_has "$what" 'File: Z:\SIFTWISE.INI'
  [ "$binary" = "$portable/siftwise" ] && check_history_has "$what" "Available: TRUE"
  check "$what: nothing made in the home" "" "$(ls -A "$E2E_TMP/home")"
  check "$what: the settings written beside the binary" ";Siftwise INI File" \
    "$(head -n1 "$(dirname "$binary")/SIFTWISE.INI" | tr -d '\r')"
done
if [ -e "$E2E_TMP/build_ini" ]; then
  cp -p "$E2E_TMP/build_ini" "$build/SIFTWISE.INI"
elif [ "${#binaries[@]}" -gt 1 ]; then
  rm -f "$build/SIFTWISE.INI"  # there was none: the run leaves none behind
fi

e2e_finish
