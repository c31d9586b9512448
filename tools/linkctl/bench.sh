#!/usr/bin/env bash
# Builds and runs the link benchmark under Wine; prints its figures.
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/../.." && pwd)
BUILD=$(bash "$ROOT/tools/build.sh" link_bench)
"$ROOT/tools/wine-run.sh" "$BUILD/tools/linkctl/link_bench.exe"
