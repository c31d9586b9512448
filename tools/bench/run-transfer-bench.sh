#!/usr/bin/env bash
# A file update of many small files, start to game launch, next to curl on the same URLs, in one run:
#   the updater (Korvane.exe under Wine, stand-in game) fetching the changed files one by one, and
#   again from a mirror whose manifest names packs of them (the publisher's --pack-below), against
#   `curl --parallel --parallel-max 4` in one process followed by md5sum, and curl.exe for Windows
#   (tools/bench/build-curl-exe.sh) with the same options under Wine, on the files' own URLs, from
#     (1) the test server with BENCH_LATENCY_MS added to every new connection and every answer, HTTP
#     (2) the same over HTTPS with a certificate made for the run
#     (3) nginx on plain loopback
#   for each release of BENCH_SETS (default "1000x50 10000x4": count x KiB), with the requests and
#   connections each side made and the bytes fetched beyond the files (from the servers' logs), then
#   where the time of one small file goes on its way into place (file_cost_bench). A release "text" of
#   BENCH_TEXT_FILES (default 1000; 0: none) real script files (Debian's perl-modules, /usr/share/perl)
#   is fetched four ways: one by one, one by one as compressed copies, from plain packs and from
#   compressed packs (the publisher's --zstd with --pack-below); "wire" is every byte fetched.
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
BUILD=$(KORVANE_BUILD=${1:-$ROOT/build-bench} bash "$ROOT/tools/build.sh" korvane korvane_game_standin trust_root \
  file_cost_bench)
CURL_EXE=$(bash "$ROOT/tools/bench/build-curl-exe.sh")
SETS=${BENCH_SETS:-1000x50 10000x4}
TEXT_FILES=${BENCH_TEXT_FILES:-1000}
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

# Each release: 30 files the installation already has and COUNT changed ones of KIB KiB, below
# srv/SET/ with a manifest naming each file, and below srv/SET/p/ the same files with a manifest that
# also names their places in packs written by the publisher's own packer.
make_release() {  # SET COUNT KIB
  python3 - "$WORK/srv/$1" "$WORK/base-$1" "$2" "$3" "$ROOT/tools/publish" <<'PY'
import hashlib, json, os, sys
root, base, count, kib = sys.argv[1], sys.argv[2], int(sys.argv[3]), int(sys.argv[4])
sys.path[:0] = [sys.argv[5], os.path.join(sys.argv[5], '..', 'bench')]
from packs import DEFAULT_PACK_SIZE, Packer
from bench_release import put, put_base_files
MIRROR = os.path.join('qelo-pc-update', 'files', 'default')
plain, packed = os.path.join(root, MIRROR), os.path.join(root, 'p', MIRROR)
assets, entries = {}, []
put_base_files((plain, packed, base), assets)
for i in range(count):
    body, name = os.urandom(kib * 1024), 'data/f%05d.bin' % i
    put(plain, name, body)
    source = put(packed, name, body)
    md5 = hashlib.md5(body).hexdigest()
    assets[name.replace('/', '\\')] = {'len': len(body), 'md5': md5}
    entries.append((name.replace('/', '\\'), len(body), md5, None, source))
with open(os.path.join(plain, 'gameFiles.txt'), 'w') as f:
    json.dump({'assets': assets}, f)
for path, members in Packer(packed, 1 << 20, DEFAULT_PACK_SIZE).members(entries).items():
    assets[path] = dict(assets[path], **members)
with open(os.path.join(packed, 'gameFiles.txt'), 'w') as f:
    json.dump({'assets': assets}, f)
PY
  cp "$BUILD/tests/app/Game.exe" "$WORK/base-$1/Game.exe"
  for i in $(seq 0 $(($2 - 1))); do printf 'data/f%05d.bin\n' "$i"; done >"$WORK/names-$1.txt"
  echo $(($2 * $3 * 1024)) >"$WORK/bytes-$1"
}
for set in $SETS; do make_release "$set" "${set%x*}" "${set#*x}"; done
if [ "$TEXT_FILES" -gt 0 ] && [ -n "$(ls /usr/share/perl/*/*.pm 2>/dev/null)" ]; then
  bash "$ROOT/tools/bench/text-release.sh" "$WORK" text "$TEXT_FILES"
  cp "$BUILD/tests/app/Game.exe" "$WORK/base-text/Game.exe"
  SETS="$SETS text"
fi
chmod -R a+rX "$WORK"  # nginx's workers run as another user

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
start_loopback_nginx "$WORK" "$WORK/srv" '$connection $status $body_bytes_sent $request'
PIDS+=("$NGINX_PID")

# Of the requests for game files and packs logged since the log was emptied: "requests connections
# bytes" (the control files, fetched alike by every side that reads them, are left out).
traffic() {  # LOGFILE
  case "$1" in
    *nginx.log) awk '$5 ~ /\/(data|packs)\// { n++; b += $3; c[$1] = 1 } END { printf "%d %d %d", n, length(c), b }' "$1" ;;
    *) awk '$3 ~ /\/(data|packs)\// { n++; b += $5; match($6, /[0-9]+/); c[substr($6, RSTART, RLENGTH)] = 1 }
            END { printf "%d %d %d", n, length(c), b }' "$1" ;;
  esac
}

# Prints "seconds requests connections gap ok"; gap: bytes fetched beyond the files' own.
run_updater() {  # SET URL LOG
  local set=$1 url=$2 log=$3
  rm -rf "$WORK/install"
  cp -r "$WORK/base-$set" "$WORK/install"
  : >"$log"
  local start end
  start=$(date +%s.%N)
  KORVANE_INSTALL_DIR="$(winpath "$WORK/install")\\" KORVANE_UPDATE_SERVER="$url" \
    timeout 600 wine "$BUILD/app/Korvane.exe" "{bench}" >/dev/null 2>&1 || true
  for _ in $(seq 200); do [ -f "$WORK/install/Game.exe.run.txt" ] && break; sleep 0.05; done
  end=$(date +%s.%N)
  report "$set" "$start" "$end" "$log" "$WORK/install"
}

report() {  # SET START END LOG FOLDER: the figures of one run whose files landed in FOLDER
  local ok=0 files
  (cd "$WORK/srv/$1/$MIRROR" && md5sum $(cat "$WORK/names-$1.txt")) | (cd "$5" && md5sum -c --quiet >/dev/null 2>&1) &&
    ok=1
  files=$(cat "$WORK/bytes-$1")
  read -r n c b <<<"$(traffic "$4")"
  echo "$(echo "$3 - $2" | bc) $n $c $((b - files)) $ok $b"
}

run_curl() {  # SET URL LOG [wine]: curl in one process, 4 at once, then md5sum (Linux's; under Wine, curl.exe's files)
  local set=$1 url=$2 log=$3 how=${4:-native} insecure=()
  [[ $url == https* ]] && insecure=(--cacert "$WORK/cert.pem")
  rm -rf "$WORK/curl"
  mkdir -p "$WORK/curl"
  : >"$log"
  local start end
  if [ "$how" = wine ]; then
    # Schannel checks the certificate against the prefix's store, which trusts the run's own.
    awk -v u="$url/$MIRROR" '{ printf "url = \"%s/%s?1\"\noutput = \"%s\"\n", u, $1, $1 }' \
      "$WORK/names-$set.txt" >"$WORK/curl/curl.cfg"
    start=$(date +%s.%N)
    (cd "$WORK/curl" && wine "$CURL_EXE" -sS --create-dirs --parallel --parallel-max 4 -K curl.cfg >/dev/null 2>&1)
  else
    awk -v u="$url/$MIRROR" -v d="$WORK/curl" '{ printf "url = \"%s/%s?1\"\noutput = \"%s/%s\"\n", u, $1, d, $1 }' \
      "$WORK/names-$set.txt" >"$WORK/curl/curl.cfg"
    start=$(date +%s.%N)
    curl -sS --create-dirs --parallel --parallel-max 4 "${insecure[@]}" -K "$WORK/curl/curl.cfg" 2>/dev/null
  fi
  (cd "$WORK/curl" && md5sum $(cat "$WORK/names-$set.txt")) >/dev/null 2>&1 || true
  end=$(date +%s.%N)
  report "$set" "$start" "$end" "$log" "$WORK/curl"
}

wine_warm_up 2>/dev/null || true
faster() {  # A B: whether figures A took less time than figures B (B empty: yes)
  [ -z "$2" ] || awk -v a="$1" -v b="$2" 'BEGIN { split(a, x); split(b, y); exit !(x[1] < y[1]) }'
}
declare -A RESULT
sides_of() { [ "$1" = text ] && echo files copies packs zpacks || echo files packs; }
for set in $SETS; do
  for setup in http https nginx; do
    case $setup in
      http) url=$HTTP_URL log=$WORK/http.log ;;
      https) url=$HTTPS_URL log=$WORK/https.log ;;
      nginx) url=$NGINX_URL log=$WORK/nginx.log ;;
    esac
    for side in $(sides_of "$set") curl curl.exe; do
      best=
      for _ in $(seq "$ROUNDS"); do
        case $side in
          files) r=$(run_updater "$set" "$url/$set" "$log") ;;
          copies) r=$(run_updater "$set" "$url/$set/z" "$log") ;;
          packs) r=$(run_updater "$set" "$url/$set/p" "$log") ;;
          zpacks) r=$(run_updater "$set" "$url/$set/zp" "$log") ;;
          curl) r=$(run_curl "$set" "$url/$set" "$log") ;;
          curl.exe) r=$(run_curl "$set" "$url/$set" "$log" wine) ;;
        esac
        echo "$set $setup $side: $r" >&2
        faster "$r" "$best" && best=$r
      done
      RESULT[$set $setup $side]=$best
    done
  done
done

printf '\nbest of %s rounds; %s ms added per connection and answer on the test server; seconds, requests, connections,\n' \
  "$ROUNDS" "$LATENCY"
printf 'bytes fetched beyond the files (gap; below 0 where compressed), all files right (ok), every byte fetched (wire);\n'
printf 'x: curl (native) or curl.exe (Wine) time over ours\n'
printf '%-9s %-20s %-9s %9s %6s %6s %9s %3s %10s %9s %9s\n' release setup updater seconds reqs conns gap ok wire 'x curl' \
  'x curl.exe'
for set in $SETS; do
  for setup in http https nginx; do
    case $setup in http) label="test server, HTTP" ;; https) label="test server, HTTPS" ;; nginx) label="nginx, loopback" ;; esac
    read -r cs _ <<<"${RESULT[$set $setup curl]}"
    read -r ws _ <<<"${RESULT[$set $setup curl.exe]}"
    for side in $(sides_of "$set"); do
      read -r us ur uc ug uok uw <<<"${RESULT[$set $setup $side]}"
      printf '%-9s %-20s %-9s %9s %6s %6s %9s %3s %10s %8sx %8sx\n' "$set" "$label" "$side" "$us" "$ur" "$uc" "$ug" \
        "$uok" "$uw" "$(echo "scale=2; $cs / $us" | bc)" "$(echo "scale=2; $ws / $us" | bc)"
    done
    for side in curl curl.exe; do
      read -r s r c g ok w <<<"${RESULT[$set $setup $side]}"
      printf '%-9s %-20s %-9s %9s %6s %6s %9s %3s %10s\n' "$set" "$label" "$side" "$s" "$r" "$c" "$g" "$ok" "$w"
    done
  done
done

printf '\nOne small file on its way into place, under Wine:\n'
for set in ${SETS% text}; do
  wine "$BUILD/tools/bench/file_cost_bench.exe" "$(winpath "$WORK/cost")" 2000 $(( ${set#*x} * 1024 )) 2>/dev/null
done
