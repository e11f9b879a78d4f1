#!/usr/bin/env bash
# The manual page siftwise(1) beside the built binary: clean for mandoc's and groff's
# checkers, rendered by man without warnings, and complete: its sections, every exit
# status, the files and the machine's variables.
# Usage: tests/e2e/test_manual_page.sh path/to/siftwise
set -uo pipefail
bin=${1:?path to the siftwise binary}
page=$(dirname "$bin")/siftwise.1
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

[ -s "$page" ] || { echo "FAIL: no manual page at $page"; exit 1; }
[ -s "$page.gz" ] || fail "no compressed page at $page.gz"

lint=$(mandoc -T lint -W all "$page" 2>&1) || [ -n "$lint" ] || lint="mandoc failed"
[ -z "$lint" ] && echo "ok: mandoc -T lint" || fail "mandoc: $lint"
warnings=$(groff -ww -man -z "$page" 2>&1)
[ -z "$warnings" ] && echo "ok: groff -ww" || fail "groff: $warnings"
warnings=$(MANWIDTH=80 man --warnings -l "$page.gz" 2>&1 >/dev/null)
[ -z "$warnings" ] && echo "ok: man -l" || fail "man -l: $warnings"
# The text as read, without hyphens or stretched blanks that would split the words looked for.
text=$(MANWIDTH=80 man --nh --nj -l "$page.gz" 2>/dev/null)
flat=$(tr -s ' \n' '  ' <<<"$text")

for heading in NAME SYNOPSIS DESCRIPTION OPTIONS KEYS MOUSE FILES ENVIRONMENT "EXIT STATUS" \
  NOTES; do
  grep -qx "$heading" <<<"$text" || fail "no section $heading"
done
for code in 0 1 2 3 4 5 6 7 15 216 255; do
  grep -qE "^ {7}$code( |\$)" <<<"$text" || fail "exit status $code not described"
done
for word in --help --version SIFTWISE.INI SIFTWISE.HLP XDG_CONFIG_HOME .config/siftwise \
  SIFTWISE_EMS_KB SIFTWISE_MOUSE_BUTTONS SIFTWISE_LFN SIFTWISE_FLOPPIES SIFTWISE_DRIVE_C TERM \
  SIFTWISE_CLIPBOARD_DOS \
  extended-keys "OSC 52" "$("$bin" --version | cut -d' ' -f2)"; do
  grep -qF -- "$word" <<<"$flat" || fail "the page never mentions $word"
done

if [ "$failures" -ne 0 ]; then
  echo "$failures checks failed"
  exit 1
fi
echo "all checks passed"
