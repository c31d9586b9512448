#!/usr/bin/env bash
# Builds and runs the link benchmark under Wine; prints its figures.
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/../.." && pwd)
source "$ROOT/tools/env.sh"
BUILD=${KORVANE_BUILD:-$ROOT/build}
cmake --build "$BUILD" --target link_bench -j2 >/dev/null
"$ROOT/tools/wine-run.sh" "$BUILD/tools/linkctl/link_bench.exe"
