#!/usr/bin/env bash
# Sets up (cached) and builds into $KORVANE_BUILD (default build/): everything, or only the targets
# named as arguments. Prints the build folder.
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
bash "$ROOT/tools/setup.sh" >&2
source "$ROOT/tools/env.sh"
BUILD=${KORVANE_BUILD:-$ROOT/build}
cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$ROOT/cmake/mingw-i686.cmake" \
  -DCMAKE_BUILD_TYPE=Release -DKORVANE_DEPS="$KORVANE_DEPS" >/dev/null
cmake --build "$BUILD" -j"$(nproc)" ${1:+--target "$@"} >&2
echo "$BUILD"
