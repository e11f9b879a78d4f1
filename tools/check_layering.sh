#!/usr/bin/env bash
# Fails when an include in the source tree points upward or sideways: each folder includes
# only itself and the folders below it, so each can be read and tested without those above.
# Usage: check_layering.sh [source folder] (the repository's src/ by default).
set -euo pipefail
src=${1:-"$(dirname "$0")/../src"}

# What each folder may include besides itself. The terminal back end is named by the
# program's entry alone; the rest of the program sees only the machine's own services.
declare -A allowed=(
  [app]="search fileops ui filelist platform config machine machine/terminal"
  [search]="ui filelist platform config machine"
  [fileops]="ui filelist platform config machine"
  [ui]="filelist platform config machine"
  [filelist]="platform config machine"
  [config]="platform machine"
  [platform]="machine"
  [machine]=""
  [machine/terminal]="machine"
  [machine/scripted]="machine"
)

# The folder a path belongs to: its first part, or the back end's folder inside the machine.
folder_of() {
  case $1 in
    machine/terminal/*) echo machine/terminal ;;
    machine/scripted/*) echo machine/scripted ;;
    */*) echo "${1%%/*}" ;;
    *) echo "" ;;
  esac
}

# True when the word is one of the list's.
listed() {
  local word
  for word in $2; do [ "$word" = "$1" ] && return 0; done
  return 1
}

bad=0
while IFS= read -r hit; do
  file=${hit%%:*}
  rest=${hit#*:}
  line=${rest%%:*}
  target=$(sed -E 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"([^"]*)".*/\1/' <<<"${rest#*:}")
  from=$(folder_of "${file#"$src"/}")
  to=$(folder_of "$target")
  if [ -z "$to" ] || [ "$from" = "$to" ]; then continue; fi
  if [ -z "${allowed[$from]+set}" ]; then
    echo "$file:$line: folder '$from' has no place in the layering" >&2
    bad=$((bad + 1))
  elif ! listed "$to" "${allowed[$from]}"; then
    echo "$file:$line: $from includes $target, which is not below it" >&2
    bad=$((bad + 1))
  fi
done < <(grep -rnE '^[[:space:]]*#[[:space:]]*include[[:space:]]*"' "$src" --include='*.h' --include='*.cpp')

if [ "$bad" -gt 0 ]; then
  echo "$bad include(s) break the layering" >&2
  exit 1
fi
echo "every include points downward"
