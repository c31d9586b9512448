#!/usr/bin/env bash
# Runs a Windows program under Wine with the project's prefix and settings (ctest's emulator).
# With KORVANE_WITH_SERVER=1 it first starts a loopback update server on a free port over a fresh
# folder and tells the program where: KORVANE_TEST_URL (http://127.0.0.1:PORT), KORVANE_TEST_DIR
# (the served folder as a Windows path) and KORVANE_TEST_DIR_UNIX. With KORVANE_WITH_HTTPS=1 as well, a
# second server serves the same folder over TLS (KORVANE_TEST_HTTPS_URL, its self-made certificate in
# KORVANE_TEST_HTTPS_CERT for the test to trust), and a loopback CONNECT proxy listens
# (KORVANE_TEST_PROXY_URL); three more serve it with certificates no trust can mend, one expired
# (KORVANE_TEST_HTTPS_EXPIRED_URL), one made for another host (KORVANE_TEST_HTTPS_OTHER_HOST_URL) and one
# revoked in the list its issuer keeps on the first server (KORVANE_TEST_HTTPS_REVOKED_URL), each with the
# root that issued it beside it (..._CERT). Everything started is stopped afterwards.
set -u
source "$(dirname "${BASH_SOURCE[0]}")/env.sh"
server_pid=
https_pid=
proxy_pid=
bad_cert_pids=
served=
cleanup() {
  for pid in $server_pid $https_pid $proxy_pid $bad_cert_pids; do kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null; done
  [ -n "$served" ] && rm -rf "$served"
}
# wait_for_port FILE [TICKS]: the port a helper wrote, or failure after TICKS twentieths of a second
# (default 100: five seconds).
wait_for_port() {
  for _ in $(seq "${2:-100}"); do [ -s "$1" ] && break; sleep 0.05; done
  [ -s "$1" ]
}
trap cleanup EXIT
if [ "${KORVANE_WITH_SERVER:-0}" = 1 ]; then
  served=$(mktemp -d /tmp/korvane-served.XXXXXX)
  mkdir -p "$served/root" "$served/crl"
  python3 "$KORVANE_ROOT/tools/server/korvane_server.py" --mirror "/crl=$served/crl" --mirror "/=$served/root" --port 0 \
    --port-file "$served/port" --max-seconds "${KORVANE_SERVER_MAX_SECONDS:-1800}" \
    --log "$served/requests.log" 2>/dev/null &
  server_pid=$!
  if ! wait_for_port "$served/port"; then echo "wine-run: test server did not start" >&2; exit 99; fi
  export KORVANE_TEST_URL="http://127.0.0.1:$(cat "$served/port")"
  export KORVANE_TEST_DIR_UNIX="$served/root"
  export KORVANE_TEST_DIR="Z:$(echo "$served/root" | tr / '\\')"
  if [ "${KORVANE_WITH_HTTPS:-0}" = 1 ]; then
    python3 "$KORVANE_ROOT/tools/server/korvane_server.py" --mirror "/=$served/root" --port 0 --https \
      --cert-out "$served/https-cert.pem" --port-file "$served/https-port" \
      --max-seconds "${KORVANE_SERVER_MAX_SECONDS:-1800}" 2>/dev/null &
    https_pid=$!
    for kind in expired other-host revoked; do
      case $kind in
        expired) made=(--cert-expired) ;;
        other-host) made=(--cert-name wrong-host.example) ;;
        revoked) made=(--cert-revoked "$KORVANE_TEST_URL/crl/revoked.crl" --crl-out "$served/crl/revoked.crl") ;;
      esac
      python3 "$KORVANE_ROOT/tools/server/korvane_server.py" --mirror "/=$served/root" --port 0 --https "${made[@]}" \
        --cert-out "$served/$kind-cert.pem" --port-file "$served/$kind-port" \
        --max-seconds "${KORVANE_SERVER_MAX_SECONDS:-1800}" 2>/dev/null &
      bad_cert_pids="$bad_cert_pids $!"
    done
    python3 "$KORVANE_ROOT/tools/server/connect_proxy.py" --port-file "$served/proxy-port" \
      --max-seconds "${KORVANE_SERVER_MAX_SECONDS:-1800}" 2>/dev/null &
    proxy_pid=$!
    # Each https server first makes its certificates, several at once on a busy machine.
    for port in https-port proxy-port expired-port other-host-port revoked-port; do
      if ! wait_for_port "$served/$port" 400; then echo "wine-run: https server or proxy did not start" >&2; exit 99; fi
    done
    export KORVANE_TEST_HTTPS_URL="https://127.0.0.1:$(cat "$served/https-port")"
    export KORVANE_TEST_HTTPS_CERT="Z:$(echo "$served/https-cert.pem" | tr / '\\')"
    export KORVANE_TEST_HTTPS_EXPIRED_URL="https://127.0.0.1:$(cat "$served/expired-port")"
    export KORVANE_TEST_HTTPS_EXPIRED_CERT="Z:$(echo "$served/expired-cert.pem" | tr / '\\')"
    export KORVANE_TEST_HTTPS_OTHER_HOST_URL="https://127.0.0.1:$(cat "$served/other-host-port")"
    export KORVANE_TEST_HTTPS_OTHER_HOST_CERT="Z:$(echo "$served/other-host-cert.pem" | tr / '\\')"
    export KORVANE_TEST_HTTPS_REVOKED_URL="https://127.0.0.1:$(cat "$served/revoked-port")"
    export KORVANE_TEST_HTTPS_REVOKED_CERT="Z:$(echo "$served/revoked-cert.pem" | tr / '\\')"
    export KORVANE_TEST_PROXY_URL="http://127.0.0.1:$(cat "$served/proxy-port")"
  fi
fi
wine_warm_up
wine "$@"
