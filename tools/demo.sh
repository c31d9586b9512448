#!/usr/bin/env bash
# Sets up (cached) and builds everything, then starts the updater against a local demo update server
# that serves a sample game folder, in a window (Xvfb when there is no display).
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD=$(bash "$ROOT/tools/build.sh")
if [ -x "$ROOT/tools/demo/run-demo.sh" ]; then
  exec bash "$ROOT/tools/demo/run-demo.sh" "$BUILD"
fi
echo "Built in $BUILD (the updater itself is not there yet)."
