#!/usr/bin/env bash
# Builds Siftwise and runs every test: the plain build, then the same tests under
# AddressSanitizer and UndefinedBehaviorSanitizer, and those of the threaded parts under
# ThreadSanitizer. Exits non-zero when any test fails.
set -euo pipefail
cd "$(dirname "$0")/.."
. tools/deps.sh
siftwise_need_packages "${SIFTWISE_BUILD_PACKAGES[@]}" libgtest-dev libbenchmark-dev tmux python3 \
  dpkg-dev mandoc groff-base man-db clang libclang-rt-14-dev clang-format xvfb xterm xdotool stterm lintian screen
jobs=$(nproc)
siftwise_configure
cmake --build "$SIFTWISE_BUILD_DIR" -j "$jobs"
[ -x "$SIFTWISE_BUILD_DIR/tests/siftwise_tests" ] || { echo "the tests were not built" >&2; exit 1; }
(cd "$SIFTWISE_BUILD_DIR" && ctest --output-on-failure -j "$jobs")
cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DSIFTWISE_SANITIZE=ON -DSIFTWISE_BENCH=OFF >/dev/null
cmake --build build-asan -j "$jobs"
(cd build-asan && ASAN_OPTIONS=detect_leaks=1 ctest --output-on-failure -j "$jobs" -LE e2e)
# The tests of what runs threads or is shared with them (the disk and its read-ahead, the
# searches that walk it, EMS) under ThreadSanitizer: a race it sees fails the test.
cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSIFTWISE_TSAN=ON \
  -DSIFTWISE_BENCH=OFF >/dev/null
cmake --build build-tsan -j "$jobs" --target siftwise_tests
(cd build-tsan && ctest --output-on-failure -j "$jobs" -R '^(Disk|CoreEms|Grep|FileFind|Search)')
# The fuzz target of the INI reader and the help loader, for a few seconds, where clang is
# installed (libFuzzer comes with it). Its files go to memory when /dev/shm is there.
if command -v clang++ >/dev/null; then
  cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ \
    -DSIFTWISE_FUZZ=ON -DSIFTWISE_BENCH=OFF >/dev/null
  cmake --build build-fuzz -j "$jobs" --target fuzz_ini_help
  corpus=$(mktemp -d)
  cp data/SIFTWISE.INI data/SIFTWISE.HLP "$corpus/"
  fuzz_tmp=${TMPDIR:-/tmp}
  [ -w /dev/shm ] && fuzz_tmp=/dev/shm
  TMPDIR=$fuzz_tmp ASAN_OPTIONS=detect_leaks=1 build-fuzz/tests/fuzz/fuzz_ini_help \
    -max_total_time="${SIFTWISE_FUZZ_SECONDS:-5}" -detect_leaks=1 -print_final_stats=1 "$corpus"
  rm -rf "$corpus"
else
  echo "clang++ not found: the fuzz target is skipped"
fi
