#!/usr/bin/env bash
# Builds the block index tool for this machine (the publisher runs it): build-native.sh OUTPUT
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/../.." && pwd)
out=${1:?usage: build-native.sh OUTPUT}
mkdir -p "$(dirname "$out")"
g++ -std=c++17 -O2 -Wall -Wextra -I"$ROOT/update/delta" -I"$ROOT/update/files" -I"$ROOT/update/net" "$ROOT/tools/blockindex/korvane_blockindex.cpp" \
  "$ROOT/update/delta/BlockIndex.cpp" "$ROOT/update/delta/BlockMatch.cpp" \
  "$ROOT/update/delta/FrameTable.cpp" "$ROOT/update/delta/FrameChoice.cpp" -lsodium -pthread -o "$out"
