#!/usr/bin/env bash
# Builds Siftwise and runs it in this terminal.
set -euo pipefail
cd "$(dirname "$0")/.."
. tools/deps.sh
siftwise_need_packages "${SIFTWISE_BUILD_PACKAGES[@]}"
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DSIFTWISE_BENCH=OFF >/dev/null
cmake --build build --target siftwise
exec ./build/siftwise "$@"
