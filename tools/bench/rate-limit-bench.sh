#!/usr/bin/env bash
# The download cap against its setting: the rate the updater's transfers reach through the shared
# budget over BENCH_SECONDS (default 30) for caps of 256 KiB/s and 4 MiB/s with 1 and 4 transfers at
# once, and the rate with no cap (1 and 4 transfers) beside it, all from nginx on loopback. Prints
# figures, asserts nothing.
# Usage: tools/bench/rate-limit-bench.sh [BUILD_DIR]   (default: build-bench in the source tree)
# BASE_EXE=path/to/rate_bench.exe adds the no-cap rows of another build of this program (one whose
# transfers do not draw on the budget, say), measured the same way.
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/../.." && pwd)
source "$ROOT/tools/env.sh"
source "$ROOT/tools/bench/loopback-nginx.sh"
BUILD=$(KORVANE_BUILD=${1:-$ROOT/build-bench} bash "$ROOT/tools/build.sh" rate_bench)
SECONDS_EACH=${BENCH_SECONDS:-30}

WORK=$(mktemp -d /tmp/korvane-ratebench.XXXXXX)
PIDS=()
cleanup() {
  for p in "${PIDS[@]}"; do { kill "$p"; wait "$p"; } 2>/dev/null || true; done
  rm -rf "$WORK"
}
trap cleanup EXIT
mkdir -p "$WORK/srv" "$WORK/dest"
head -c $((256 << 20)) /dev/urandom >"$WORK/srv/big.bin"
chmod -R a+rX "$WORK"  # nginx's workers run as another user

start_loopback_nginx "$WORK" "$WORK/srv"
PIDS+=("$NGINX_PID")
URL="$NGINX_URL/big.bin"
DEST="Z:$(echo "$WORK/dest" | tr / '\\')"

wine_warm_up
run() {  # EXE CAP_KIB TRANSFERS
  wine "$1" "$URL" "$2" "$3" "$SECONDS_EACH" "$DEST" 2>/dev/null | tr -d '\r'
  rm -f "$WORK"/dest/*
}
echo "rate-limit-bench: ${SECONDS_EACH} s a row, nginx on loopback, a 256 MiB file fetched over and over"
for cap in 256 4096; do
  for n in 1 4; do run "$BUILD/tools/bench/rate_bench.exe" "$cap" "$n"; done
done
for n in 1 4; do echo -n "this build:  "; run "$BUILD/tools/bench/rate_bench.exe" 0 "$n"; done
if [ -n "${BASE_EXE:-}" ]; then
  for n in 1 4; do echo -n "base build:  "; run "$BASE_EXE" 0 "$n"; done
fi
