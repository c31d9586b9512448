#!/usr/bin/env bash
# Sets up (cached) and builds everything, then starts the updater against a local demo update server
# that serves a sample game folder, in a window (Xvfb when there is no display).
#   tools/demo.sh                  the updater with its own skin (res/)
#   tools/demo.sh --skin NAME      the updater built with the sample skin res/skins/NAME (e.g. launcher)
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
SKIN=
if [ "${1:-}" = "--skin" ]; then
  SKIN=${2:?usage: demo.sh [--skin NAME]}
  [ -f "$ROOT/res/skins/$SKIN/skin.xml" ] || { echo "no sample skin res/skins/$SKIN" >&2; exit 2; }
fi
BUILD=$(bash "$ROOT/tools/build.sh")
if [ -x "$ROOT/tools/demo/run-demo.sh" ]; then
  exec bash "$ROOT/tools/demo/run-demo.sh" "$BUILD" $SKIN
fi
echo "Built in $BUILD (the updater itself is not there yet)."
