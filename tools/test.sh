#!/usr/bin/env bash
# Sets up (cached), builds and runs every test under Wine; exits non-zero when any test fails.
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
bash "$ROOT/tools/setup.sh"
source "$ROOT/tools/env.sh"
BUILD=${KORVANE_BUILD:-$ROOT/build}
cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$ROOT/cmake/mingw-i686.cmake" \
  -DCMAKE_BUILD_TYPE=Release -DKORVANE_DEPS="$KORVANE_DEPS" >/dev/null
cmake --build "$BUILD" -j"$(nproc)"
source "$ROOT/tools/xsession.sh"
start_xsession
trap stop_xsession EXIT
ctest --test-dir "$BUILD" --output-on-failure --timeout 900 "$@"
