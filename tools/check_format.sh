#!/usr/bin/env bash
# Fails when a C++ file is not laid out the way clang-format lays it out (the .clang-format at
# the root), naming each such file. The layout depends on clang-format's version: tools/test.sh
# installs the one the tree is formatted with.
# Usage: check_format.sh [folder...] (the repository's src/, tests/ and bench/ by default;
# tests/data, which holds the checks' own samples, is left out of the default).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
if ! command -v clang-format >/dev/null; then
  echo "clang-format is not installed (tools/test.sh installs it)" >&2
  exit 1
fi
[ $# -gt 0 ] || set -- "$root/src" "$root/tests" "$root/bench"

files=()
while IFS= read -r -d '' file; do files+=("$file"); done < <(
  find "$@" -path "$root/tests/data" -prune -o -type f \( -name '*.cpp' -o -name '*.h' \) -print0 |
    sort -z)
[ ${#files[@]} -gt 0 ] || { echo "no C++ files under: $*" >&2; exit 1; }

# One run over every file; each finding starts "file:line:column: error:".
report=$(clang-format --dry-run -Werror "${files[@]}" 2>&1) && status=0 || status=$?
bad=0
while IFS= read -r file; do
  echo "$file: not as clang-format lays it out (clang-format -i $file)" >&2
  bad=$((bad + 1))
done < <(sed -nE 's/^(.*):[0-9]+:[0-9]+: error:.*/\1/p' <<<"$report" | sort -u)
if [ "$status" -ne 0 ] && [ "$bad" -eq 0 ]; then
  echo "clang-format failed: $report" >&2
  exit 1
fi
if [ "$bad" -gt 0 ]; then
  echo "$bad file(s) to format, with $(clang-format --version)" >&2
  exit 1
fi
echo "${#files[@]} files as clang-format lays them out"
