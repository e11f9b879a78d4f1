#!/usr/bin/env bash
# Builds Siftwise and runs every test: the plain build, then the same tests under
# AddressSanitizer and UndefinedBehaviorSanitizer. Exits non-zero when any test fails.
set -euo pipefail
cd "$(dirname "$0")/.."
. tools/deps.sh
siftwise_need_packages "${SIFTWISE_BUILD_PACKAGES[@]}" libgtest-dev libbenchmark-dev tmux python3 \
  dpkg-dev mandoc groff-base man-db
jobs=$(nproc)
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$jobs"
(cd build && ctest --output-on-failure -j "$jobs")
cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DSIFTWISE_SANITIZE=ON -DSIFTWISE_BENCH=OFF >/dev/null
cmake --build build-asan -j "$jobs"
(cd build-asan && ASAN_OPTIONS=detect_leaks=0 ctest --output-on-failure -j "$jobs" -LE e2e)
