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
BUILD=$(KORVANE_BUILD=${1:-$ROOT/build-bench} bash "$ROOT/tools/build.sh" rate_bench)
SECONDS_EACH=${BENCH_SECONDS:-30}

WORK=$(mktemp -d /tmp/korvane-ratebench.XXXXXX)
PIDS=()
cleanup() {
  for p in "${PIDS[@]}"; do { kill "$p"; wait "$p"; } 2>/dev/null || true; done
  rm -rf "$WORK"
}
trap cleanup EXIT
mkdir -p "$WORK/srv" "$WORK/nginx" "$WORK/dest"
head -c $((256 << 20)) /dev/urandom >"$WORK/srv/big.bin"
chmod -R a+rX "$WORK"  # nginx's workers run as another user

PORT=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
cat >"$WORK/nginx/nginx.conf" <<CONF
daemon off;
worker_processes 1;
pid $WORK/nginx/nginx.pid;
error_log $WORK/nginx/error.log;
events { worker_connections 256; }
http {
  access_log off;
  client_body_temp_path $WORK/nginx; proxy_temp_path $WORK/nginx; fastcgi_temp_path $WORK/nginx;
  uwsgi_temp_path $WORK/nginx; scgi_temp_path $WORK/nginx;
  server {
    listen 127.0.0.1:$PORT;
    root $WORK/srv;
    sendfile on;
    location / { default_type application/octet-stream; }
  }
}
CONF
nginx -c "$WORK/nginx/nginx.conf" -p "$WORK/nginx" 2>/dev/null &
PIDS+=($!)
URL="http://127.0.0.1:$PORT/big.bin"
for _ in $(seq 100); do curl -s -o /dev/null -r 0-0 "$URL" && break; sleep 0.05; done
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
