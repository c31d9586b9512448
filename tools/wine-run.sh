#!/usr/bin/env bash
# Runs a Windows program under Wine with the project's prefix and settings (ctest's emulator).
# With KORVANE_WITH_SERVER=1 it first starts a loopback update server on a free port over a fresh
# folder and tells the program where: KORVANE_TEST_URL (http://127.0.0.1:PORT), KORVANE_TEST_DIR
# (the served folder as a Windows path) and KORVANE_TEST_DIR_UNIX. The server is stopped afterwards.
set -u
source "$(dirname "${BASH_SOURCE[0]}")/env.sh"
server_pid=
served=
cleanup() {
  [ -n "$server_pid" ] && kill "$server_pid" 2>/dev/null && wait "$server_pid" 2>/dev/null
  [ -n "$served" ] && rm -rf "$served"
}
trap cleanup EXIT
if [ "${KORVANE_WITH_SERVER:-0}" = 1 ]; then
  served=$(mktemp -d /tmp/korvane-served.XXXXXX)
  mkdir -p "$served/root"
  python3 "$KORVANE_ROOT/tools/server/korvane_server.py" --mirror "/=$served/root" --port 0 \
    --port-file "$served/port" --max-seconds "${KORVANE_SERVER_MAX_SECONDS:-1800}" \
    --log "$served/requests.log" 2>/dev/null &
  server_pid=$!
  for _ in $(seq 100); do [ -s "$served/port" ] && break; sleep 0.05; done
  if [ ! -s "$served/port" ]; then echo "wine-run: test server did not start" >&2; exit 99; fi
  export KORVANE_TEST_URL="http://127.0.0.1:$(cat "$served/port")"
  export KORVANE_TEST_DIR_UNIX="$served/root"
  export KORVANE_TEST_DIR="Z:$(echo "$served/root" | tr / '\\')"
fi
wine_warm_up
wine "$@"
