#!/usr/bin/env bash
# Two runs of tools/xsession.sh against one Wine prefix, the second started while the first is still
# running: the second must see the first's wineserver and leave it running when it ends; the first
# stops it at its end. A fresh prefix folder of the test's own keeps every other server out of it.
set -u
ROOT=$(cd "$(dirname "$0")/../.." && pwd)
source "$ROOT/tools/env.sh"
source "$ROOT/tools/xsession.sh"
prefix=$(mktemp -d /tmp/korvane-xsession.XXXXXX)
export WINEPREFIX=$prefix
# Only the prefix's server matters here, not Wine's helper programs (which would set up a whole
# prefix): the warm-up starts the server alone, ending by itself after a minute without clients.
wine_warm_up() { wineserver -p 60; }
errors=$prefix.err
fail=0
check() { if eval "$2"; then echo "ok: $1"; else echo "FAILED: $1"; fail=1; fi; }
server_ended() {  # waits a few seconds at most for the prefix's server to be gone
  local i
  for i in $(seq 50); do prefix_server_running 2>>"$errors" || return 0; sleep 0.1; done
  return 1
}
cleanup() {
  wineserver -k 2>/dev/null
  server_ended
  rm -rf "$prefix" "$errors"
}
trap cleanup EXIT

check "no server of a new prefix is seen" '! prefix_server_running 2>>"$errors"'
start_xsession 2>>"$errors"                       # the first run
check "the first run owns the server it started" '[ -n "${KORVANE_OWN_WINESERVER:-}" ]'
check "the first run's server is seen" 'prefix_server_running 2>>"$errors"'
(
  start_xsession 2>>"$errors"                     # the second run, while the first goes on
  [ -z "${KORVANE_OWN_WINESERVER:-}" ] && echo "ok: the second run takes the server as someone else's"
  stop_xsession 2>>"$errors"
) | grep -q '^ok:' && echo "ok: the second run saw the server" || { echo "FAILED: the second run saw no server"; fail=1; }
check "the server outlives the second run" 'prefix_server_running 2>>"$errors"'
stop_xsession 2>>"$errors"                        # the first run ends
check "the first run stops its server" 'server_ended'
check "nothing was complained about" '[ ! -s "$errors" ]'
[ -s "$errors" ] && cat "$errors"
[ $fail = 0 ] && echo "xsession runs share a prefix"
exit $fail
