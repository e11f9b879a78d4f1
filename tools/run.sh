#!/usr/bin/env bash
# Builds Siftwise and runs it in this terminal.
set -euo pipefail
cd "$(dirname "$0")/.."
. tools/deps.sh
siftwise_need_packages "${SIFTWISE_BUILD_PACKAGES[@]}"
siftwise_configure
cmake --build "$SIFTWISE_BUILD_DIR" --target siftwise
exec "./$SIFTWISE_BUILD_DIR/siftwise" "$@"
