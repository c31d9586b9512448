#!/usr/bin/env bash
# with-tinyproxy.sh COMMAND...: runs COMMAND with two tinyproxy instances on loopback beside it, one
# that forwards and logs every request (KORVANE_TEST_TINYPROXY as host:port, its log as
# KORVANE_TEST_TINYPROXY_LOG, a Windows path), one that refuses every client
# (KORVANE_TEST_REFUSING_PROXY) and one that asks for a user name and password
# (KORVANE_TEST_ASKING_PROXY). All are stopped and their folder removed afterwards.
set -u
if ! command -v tinyproxy >/dev/null; then echo "with-tinyproxy: tinyproxy is not installed (tools/setup.sh)" >&2; exit 99; fi
dir=$(mktemp -d /tmp/korvane-tinyproxy.XXXXXX)
pids=
cleanup() {
  for pid in $pids; do kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null; done
  rm -rf "$dir"
}
trap cleanup EXIT

# start_proxy NAME ACL-LINE: a tinyproxy on a free loopback port; its port in $port.
start_proxy() {
  port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
  cat > "$dir/$1.conf" <<CONF
Port $port
Listen 127.0.0.1
Timeout 60
MaxClients 32
LogFile "$dir/$1.log"
LogLevel Info
$2
CONF
  tinyproxy -d -c "$dir/$1.conf" >"$dir/$1.out" 2>&1 &
  pids="$pids $!"
  for _ in $(seq 100); do
    (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null && return 0
    sleep 0.05
  done
  echo "with-tinyproxy: $1 did not start: $(cat "$dir/$1.out")" >&2
  exit 99
}

start_proxy forwarding "Allow 127.0.0.1"
export KORVANE_TEST_TINYPROXY="127.0.0.1:$port"
export KORVANE_TEST_TINYPROXY_LOG="Z:$(echo "$dir/forwarding.log" | tr / '\\')"
start_proxy refusing "Deny 127.0.0.1"
export KORVANE_TEST_REFUSING_PROXY="127.0.0.1:$port"
start_proxy asking "Allow 127.0.0.1
BasicAuth korvane not-for-the-updater"
export KORVANE_TEST_ASKING_PROXY="127.0.0.1:$port"
"$@"
