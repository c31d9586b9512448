#!/usr/bin/env bash
# A file update of many small files, start to game launch, next to curl on the same URLs, in one run:
#   the updater (Korvane.exe under Wine, stand-in game) fetching BENCH_FILES changed files of 50 KiB
#   against `curl --parallel --parallel-max 4` in one process followed by md5sum, from
#     (1) the test server with BENCH_LATENCY_MS added to every new connection and every answer, HTTP
#     (2) the same over HTTPS with a certificate made for the run
#     (3) nginx on plain loopback
#   with the connections each side opened and the requests the updater made (from the servers' logs).
#   Prints figures, asserts nothing.
# Usage: tools/bench/run-transfer-bench.sh [BUILD_DIR]   (default: build-bench in the source tree)
# The updater trusts what the system's root store trusts and has no switch to trust more. For the
# HTTPS row the run's certificate is added to the Wine prefix's root store (tools/bench/trust_root)
# and taken out again at the end; curl is given it with --cacert.
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/../.." && pwd)
source "$ROOT/tools/env.sh"
source "$ROOT/tools/xsession.sh"
source "$ROOT/tools/bench/loopback-nginx.sh"
BUILD=$(KORVANE_BUILD=${1:-$ROOT/build-bench} bash "$ROOT/tools/build.sh" korvane korvane_game_standin trust_root)
FILES=${BENCH_FILES:-1000}
LATENCY=${BENCH_LATENCY_MS:-20}
ROUNDS=${BENCH_ROUNDS:-2}

WORK=$(mktemp -d /tmp/korvane-xbench.XXXXXX)
PIDS=()
TRUSTED=
cleanup() {
  [ -z "$TRUSTED" ] || wine "$BUILD/tools/bench/trust_root.exe" remove "$TRUSTED" >/dev/null 2>&1 || true
  for p in "${PIDS[@]}"; do { kill "$p"; wait "$p"; } 2>/dev/null || true; done
  stop_xsession 2>/dev/null || true
  rm -rf "$WORK"
}
trap cleanup EXIT
start_xsession
winpath() { echo "Z:$1" | tr / '\\'; }
MIRROR=qelo-pc-update/files/default

# The release: 30 files the installation already has, FILES changed ones of 50 KiB, and a manifest.
python3 - "$WORK/srv/$MIRROR" "$WORK/base" "$FILES" <<'PY'
import hashlib, json, os, sys
mirror, base, count = sys.argv[1], sys.argv[2], int(sys.argv[3])
assets = {}
def put(folder, rel, body):
    path = os.path.join(folder, *rel.split('/'))
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, 'wb') as f:
        f.write(body)
for i in range(30):
    body = b'base file %d\n' % i
    put(mirror, 'base/b%02d.dat' % i, body)
    put(base, 'base/b%02d.dat' % i, body)
    assets['base\\b%02d.dat' % i] = {'len': len(body), 'md5': hashlib.md5(body).hexdigest()}
for i in range(count):
    body = os.urandom(50 * 1024)
    put(mirror, 'data/f%04d.bin' % i, body)
    assets['data\\f%04d.bin' % i] = {'len': len(body), 'md5': hashlib.md5(body).hexdigest()}
with open(os.path.join(mirror, 'gameFiles.txt'), 'w') as f:
    json.dump({'assets': assets}, f)
PY
cp "$BUILD/tests/app/Game.exe" "$WORK/base/Game.exe"
chmod -R a+rX "$WORK"  # nginx's workers run as another user
for i in $(seq 0 $((FILES - 1))); do printf 'data/f%04d.bin\n' "$i"; done >"$WORK/names.txt"

port_of() { for _ in $(seq 200); do [ -s "$1" ] && break; sleep 0.05; done; cat "$1"; }
start_server() {  # NAME ARGS...: the test server over $WORK/srv; sets URL
  local name=$1
  shift
  rm -f "$WORK/$name.port"
  python3 "$ROOT/tools/server/korvane_server.py" --mirror "/=$WORK/srv" --port 0 --port-file "$WORK/$name.port" \
    --max-seconds 3600 --log "$WORK/$name.log" "$@" 2>/dev/null &
  PIDS+=($!)
}
start_server http --connect-delay "$LATENCY" --response-delay "$LATENCY"
HTTP_URL="http://127.0.0.1:$(port_of "$WORK/http.port")"
start_server https --connect-delay "$LATENCY" --response-delay "$LATENCY" --https --cert-out "$WORK/cert.pem"
HTTPS_URL="https://127.0.0.1:$(port_of "$WORK/https.port")"
for _ in $(seq 100); do [ -s "$WORK/cert.pem" ] && break; sleep 0.05; done
TRUSTED=$(winpath "$WORK/cert.pem")
wine "$BUILD/tools/bench/trust_root.exe" add "$TRUSTED" 2>/dev/null || { echo "cannot trust the run's certificate" >&2; exit 1; }

# nginx on a free loopback port, logging the connection of every request.
start_loopback_nginx "$WORK" "$WORK/srv" '$connection $request'
PIDS+=("$NGINX_PID")

connections() {  # LOGFILE: distinct connections of the requests logged since the mark
  case "$1" in
    *nginx.log) awk '{ print $1 }' "$1" | sort -u | wc -l ;;
    *) grep -o 'conn=[0-9]*' "$1" | sort -u | wc -l ;;
  esac
}

run_updater() {  # URL LOG: one update from scratch; prints "seconds connections ok requests"
  local url=$1 log=$2
  rm -rf "$WORK/install"
  cp -r "$WORK/base" "$WORK/install"
  : >"$log"
  local start end
  start=$(date +%s.%N)
  KORVANE_INSTALL_DIR="$(winpath "$WORK/install")\\" KORVANE_UPDATE_SERVER="$url" \
    timeout 300 wine "$BUILD/app/Korvane.exe" "{bench}" >/dev/null 2>&1 || true
  for _ in $(seq 200); do [ -f "$WORK/install/Game.exe.run.txt" ] && break; sleep 0.05; done
  end=$(date +%s.%N)
  local ok=0
  [ -f "$WORK/install/Game.exe.run.txt" ] && (cd "$WORK/srv/$MIRROR" && md5sum $(cat "$WORK/names.txt")) |
    (cd "$WORK/install" && md5sum -c --quiet >/dev/null 2>&1) && ok=1
  echo "$(echo "$end - $start" | bc) $(connections "$log") $ok $(wc -l <"$log")"
}

run_curl() {  # URL LOG: curl in one process, 4 at once, then md5sum; prints "seconds connections"
  local url=$1 log=$2 insecure=()
  [[ $url == https* ]] && insecure=(--cacert "$WORK/cert.pem")
  rm -rf "$WORK/curl"
  mkdir -p "$WORK/curl"
  awk -v u="$url/$MIRROR" -v d="$WORK/curl" '{ printf "url = \"%s/%s?1\"\noutput = \"%s/%s\"\n", u, $1, d, $1 }' \
    "$WORK/names.txt" >"$WORK/curl.cfg"
  : >"$log"
  local start end
  start=$(date +%s.%N)
  curl -sS --create-dirs --parallel --parallel-max 4 "${insecure[@]}" -K "$WORK/curl.cfg" 2>/dev/null
  (cd "$WORK/curl" && md5sum $(cat "$WORK/names.txt")) >/dev/null 2>&1 || true
  end=$(date +%s.%N)
  echo "$(echo "$end - $start" | bc) $(connections "$log")"
}

wine_warm_up 2>/dev/null || true
declare -A RESULT
for setup in http https nginx; do
  case $setup in
    http) url=$HTTP_URL log=$WORK/http.log ;;
    https) url=$HTTPS_URL log=$WORK/https.log ;;
    nginx) url=$NGINX_URL log=$WORK/nginx.log ;;
  esac
  best_u= best_c=
  for _ in $(seq "$ROUNDS"); do
    u=$(run_updater "$url" "$log")
    echo "$setup updater: $u" >&2
    [ -z "$best_u" ] || awk -v a="$u" -v b="$best_u" 'BEGIN { split(a, x); split(b, y); exit !(x[1] < y[1]) }' &&
      best_u=$u
    c=$(run_curl "$url" "$log")
    echo "$setup curl: $c" >&2
    [ -z "$best_c" ] || awk -v a="$c" -v b="$best_c" 'BEGIN { split(a, x); split(b, y); exit !(x[1] < y[1]) }' &&
      best_c=$c
  done
  RESULT[$setup]="${best_u:-- - - -} $best_c"
done

printf '\n%d changed files of 50 KiB, best of %s rounds; %s ms added per connection and answer on the test server\n' \
  "$FILES" "$ROUNDS" "$LATENCY"
printf '%-26s %12s %6s %4s %6s %12s %6s %8s\n' setup updater conns ok reqs 'curl+md5sum' conns ratio
for setup in http https nginx; do
  read -r us uc uok ur cs cc <<<"${RESULT[$setup]}"
  ratio=-
  [ "$us" != - ] && ratio=$(echo "scale=3; $cs / $us" | bc)
  label=$setup
  case $setup in http) label="test server, HTTP" ;; https) label="test server, HTTPS" ;; nginx) label="nginx, plain loopback" ;; esac
  printf '%-26s %11ss %6s %4s %6s %11ss %6s %7sx\n' "$label" "$us" "$uc" "$uok" "$ur" "$cs" "$cc" "$ratio"
done
