#!/usr/bin/env bash
# Sets up (cached) and builds everything; once the updater exists it is started against a local demo
# update server that serves a sample game folder, in a window (Xvfb when there is no display).
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
bash "$ROOT/tools/setup.sh"
source "$ROOT/tools/env.sh"
BUILD=${KORVANE_BUILD:-$ROOT/build}
cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$ROOT/cmake/mingw-i686.cmake" \
  -DCMAKE_BUILD_TYPE=Release -DKORVANE_DEPS="$KORVANE_DEPS" >/dev/null
cmake --build "$BUILD" -j"$(nproc)"
if [ -x "$ROOT/tools/demo/run-demo.sh" ]; then
  exec bash "$ROOT/tools/demo/run-demo.sh" "$BUILD"
fi
echo "Built in $BUILD (the updater itself is not there yet)."
