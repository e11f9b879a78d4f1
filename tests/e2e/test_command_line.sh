#!/usr/bin/env bash
# The command's own arguments, answered without a terminal and before anything else is
# touched: --help and --version on standard output with 0, anything else the usage on
# standard error with 2.
# Usage: tests/e2e/test_command_line.sh path/to/siftwise
set -uo pipefail
bin=${1:?path to the siftwise binary}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# run NAME ARGS...: the binary with no terminal anywhere and a home of its own.
run() {
  local name=$1
  shift
  mkdir -p "$work/$name/home"
  env -u XDG_CONFIG_HOME HOME="$work/$name/home" "$bin" "$@" \
    <"/dev/null" >"$work/$name/out" 2>"$work/$name/err"
  echo $? >"$work/$name/code"
}

# name # expected code # text on stdout # text on stderr # arguments ("-" none, ";" between)
cases=(
  "help#0#Usage: siftwise [--help | --version]##--help"
  "version#0#siftwise @VERSION@##--version"
  "unknown#2##siftwise: unexpected argument '--bogus'#--bogus"
  "short#2##siftwise: unexpected argument '-h'#-h"
  "extra#2##siftwise: unexpected argument 'more'#--help;more"
  "word#2##siftwise: unexpected argument 'C:'#C:"
  "none#2##siftwise: standard input and output must be a terminal#-"
)
for row in "${cases[@]}"; do
  IFS='#' read -r name code out err args <<<"$row"
  argv=()
  [ "$args" != "-" ] && IFS=';' read -r -a argv <<<"$args"
  run "$name" "${argv[@]}"
  got=$(cat "$work/$name/code")
  [ "$got" = "$code" ] || fail "$name: exit code $got, expected $code"
  if [ "$out" = "siftwise @VERSION@" ]; then
    grep -qxE 'siftwise [0-9]+\.[0-9]+\.[0-9]+' "$work/$name/out" ||
      fail "$name: stdout [$(cat "$work/$name/out")]"
  elif [ -n "$out" ]; then
    grep -qF -- "$out" "$work/$name/out" || fail "$name: no [$out] on stdout"
  else
    [ ! -s "$work/$name/out" ] || fail "$name: stdout not empty"
  fi
  if [ -n "$err" ]; then
    grep -qF -- "$err" "$work/$name/err" || fail "$name: no [$err] on stderr"
  else
    [ ! -s "$work/$name/err" ] || fail "$name: stderr [$(cat "$work/$name/err")]"
  fi
  # A refused argument shows the usage where the user looks for errors.
  [ "$code" = 2 ] && [ "$args" != "-" ] && ! grep -qF "Usage: siftwise" "$work/$name/err" &&
    fail "$name: no usage on stderr"
  [ -z "$(ls -A "$work/$name/home")" ] || fail "$name: the home folder was touched"
  echo "ok: $name"
done

# The usage names the files, the machine's variables and the manual.
for text in "SIFTWISE.INI" "SIFTWISE.HLP" "XDG_CONFIG_HOME" "SIFTWISE_EMS_KB" \
  "SIFTWISE_MOUSE_BUTTONS" "SIFTWISE_LFN" "SIFTWISE_FLOPPIES" "SIFTWISE_CLIPBOARD_DOS" \
  "SIFTWISE_DRIVE_C" "man siftwise"; do
  grep -qF -- "$text" "$work/help/out" || fail "usage: no [$text]"
done

if [ "$failures" -ne 0 ]; then
  echo "$failures checks failed"
  exit 1
fi
echo "all checks passed"
