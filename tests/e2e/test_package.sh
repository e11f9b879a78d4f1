#!/usr/bin/env bash
# The Debian package that cpack makes of the build: the installed tree under /usr with its
# copyright file and change log, a stripped binary, a dependency on the package of every
# shared library the binary needs, and nothing lintian objects to (where it is installed).
# Usage: tests/e2e/test_package.sh path/to/siftwise
set -uo pipefail
bin=${1:?path to the siftwise binary}
build=$(dirname "$bin")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

for tool in cpack dpkg-deb dpkg-shlibdeps objdump; do
  command -v "$tool" >/dev/null || { echo "FAIL: $tool is needed (dpkg-dev, binutils)"; exit 1; }
done
cpack --config "$build/CPackConfig.cmake" -G DEB -B "$work" >"$work/cpack.log" 2>&1 ||
  { cat "$work/cpack.log"; echo "FAIL: cpack"; exit 1; }
deb=$(ls "$work"/siftwise_*.deb 2>/dev/null | head -n1)
[ -n "$deb" ] || { cat "$work/cpack.log"; echo "FAIL: no package made"; exit 1; }
echo "ok: $(basename "$deb")"

contents=$(dpkg-deb -c "$deb" | awk '{ print $NF }')
for file in ./usr/bin/siftwise ./usr/share/siftwise/SIFTWISE.HLP ./usr/share/siftwise/SIFTWISE.INI \
  ./usr/share/man/man1/siftwise.1.gz ./usr/share/doc/siftwise/copyright \
  ./usr/share/doc/siftwise/changelog.gz; do
  grep -qx -- "$file" <<<"$contents" || fail "the package lacks $file"
done

depends=$(dpkg-deb -f "$deb" Depends)
echo "Depends: $depends"
names=$(sed 's/ *([^)]*)//g; s/, */\n/g' <<<"$depends")
# Each library the binary itself needs, as the loader finds it, and the package that owns it
# (the loader itself ldd names by its path alone).
for soname in $(objdump -p "$bin" | awk '$1 == "NEEDED" { print $2 }'); do
  path=$(ldd "$bin" | awk -v lib="$soname" '$1 == lib && $2 == "=>" { print $3 }
    substr($1, length($1) - length(lib)) == "/" lib { print $1 }')
  package=$(dpkg -S "$path" 2>/dev/null || dpkg -S "$(realpath "$path")" 2>/dev/null)
  package=${package%%:*}
  [ -n "$package" ] || { fail "no package owns $soname ($path)"; continue; }
  grep -qxF -- "$package" <<<"$names" || fail "$soname: $package is not a dependency"
done
[ "$(dpkg-deb -f "$deb" Version)" = "$("$bin" --version | cut -d' ' -f2)" ] ||
  fail "the package version is not the program's"

version=$(dpkg-deb -f "$deb" Version)
mkdir "$work/tree"
dpkg-deb -x "$deb" "$work/tree"
changelog=$work/tree/usr/share/doc/siftwise/changelog.gz
if [ -f "$changelog" ]; then
  gzip -t "$changelog" || fail "the change log is no gzip file"
  gzip -dc "$changelog" >"$work/changelog"
  [ "$(dpkg-parsechangelog -l "$work/changelog" -S Version)" = "$version" ] ||
    fail "the change log's last entry is not version $version"
fi
sections=$(readelf -S --wide "$work/tree/usr/bin/siftwise" | awk '{ for (i = 1; i <= NF; i++) if ($i ~ /^\./) print $i }')
for section in .symtab .debug_info .comment; do
  grep -qx -- "$section" <<<"$sections" && fail "the packaged binary keeps its $section section"
done
grep -Eq '^[^<>]+ <[^<>@ ]+@[^<>@ ]+\.[^<>@ ]+>$' <<<"$(dpkg-deb -f "$deb" Maintainer)" ||
  fail "the maintainer is not \"Name <address>\": $(dpkg-deb -f "$deb" Maintainer)"

# Every tag lintian gives, informational ones too.
if command -v lintian >/dev/null; then
  lintian --info --pedantic "$deb" >"$work/lintian.log" 2>&1
  if grep -Eq '^[EWIPX]: ' "$work/lintian.log"; then
    cat "$work/lintian.log"
    fail "lintian has remarks on the package"
  else
    echo "ok: lintian has no remarks"
  fi
else
  echo "lintian is not installed: the package is not checked with it"
fi

if [ "$failures" -ne 0 ]; then
  echo "$failures checks failed"
  exit 1
fi
echo "all checks passed"
