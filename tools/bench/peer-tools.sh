# Sourced by the delta and patch benchmarks: the loopback peers the other updaters fetch from, and their
# measurement. start_peer_bench NAME [SERVER_OPTION…] makes $work (gone with the script), a wineserver of
# the run's own, the native index tool ($tool), the test server serving $work/www ($URL, logging every
# answer) and, with OTHERS=1, an rsync daemon on the same folder.
start_peer_bench() {
  local name=$1; shift
  work=$(mktemp -d "/var/tmp/korvane-$name.XXXXXX")
  server_pid= rsync_pid=
  trap stop_peer_bench EXIT
  start_xsession
  tool=$work/korvane-blockindex
  bash "$ROOT/tools/blockindex/build-native.sh" "$tool"
  mkdir -p "$work/www" "$work/out"
  python3 "$ROOT/tools/server/korvane_server.py" --mirror "/=$work/www" --port 0 --port-file "$work/port" \
    "$@" --max-seconds 7200 --log "$work/requests.log" 2>/dev/null &
  server_pid=$!
  for _ in $(seq 100); do [ -s "$work/port" ] && break; sleep 0.1; done
  URL="http://127.0.0.1:$(cat "$work/port")"
  logged=0
  if [ "$OTHERS" = 1 ]; then
    printf 'use chroot = no\n[www]\npath = %s\nread only = yes\n' "$work/www" > "$work/rsyncd.conf"
    RSYNC_PORT=$((20000 + RANDOM % 20000))
    rsync --daemon --no-detach --config="$work/rsyncd.conf" --port=$RSYNC_PORT --address=127.0.0.1 &
    rsync_pid=$!
    sleep 0.5
  fi
}

stop_peer_bench() {
  # wait reports the killed server's status; under set -e that must not skip the clean-up below
  [ -n "$server_pid" ] && { kill "$server_pid"; wait "$server_pid"; } 2>/dev/null || true
  [ -n "$rsync_pid" ] && { kill "$rsync_pid"; wait "$rsync_pid"; } 2>/dev/null || true
  stop_xsession
  rm -rf "$work"
}

served_bytes() {  # SERVED, SERVED_REQUESTS: body bytes the server sent and requests it answered since the last call
  sleep 0.3  # the server logs a request once its answer is out
  local lines; lines=$(wc -l < "$work/requests.log")
  read -r SERVED SERVED_REQUESTS < <(tail -n +$((logged + 1)) "$work/requests.log" | head -n $((lines - logged)) |
           awk '$3 !~ /^\/__/ {s += $5; n++} END {printf "%.0f %d\n", s, n}')
  logged=$lines
}

same() { [ -f "$1" ] && [ "$(md5sum < "$1")" = "$(md5sum < "$2")" ]; }

measure_peers() {  # OLD: zs, ca, rs: bytes zsync, casync and rsync fetched to turn OLD into $work/www/new.bin
  local old=$1 new=$work/www/new.bin
  (cd "$work/www" && zsyncmake -u "$URL/new.bin" -o new.bin.zsync new.bin >/dev/null 2>&1)
  served_bytes
  (cd "$work/out" && zsync -q -i "$old" -o zs.bin "$URL/new.bin.zsync" >/dev/null 2>&1) || true
  served_bytes; zs=$SERVED; same "$work/out/zs.bin" "$new" || zs=fail
  casync make --store="$work/www/store" "$work/www/new.caibx" "$new" >/dev/null 2>&1
  served_bytes
  casync extract --seed="$old" --store="$URL/store" "$URL/new.caibx" "$work/out/ca.bin" >/dev/null 2>&1 || true
  served_bytes; ca=$SERVED; same "$work/out/ca.bin" "$new" || ca=fail
  cp "$old" "$work/out/rs.bin"
  rs=$(rsync --stats --no-whole-file "rsync://127.0.0.1:$RSYNC_PORT/www/new.bin" "$work/out/rs.bin" |
       awk -F': ' '/Total bytes received/ {gsub(/,/, "", $2); print $2}')
  same "$work/out/rs.bin" "$new" || rs=fail
}

framed_copy() {  # NAME NEW GROUP_BYTES: "size table_len" of NEW's compressed copy as the publisher writes it
  # beside an index of such groups (0: no index, 1 MiB frames), cached as $CACHE/out/NAME.frames-GROUP_BYTES.zst
  local key="$CACHE/out/$1.frames-$3"
  if [ ! -s "$key.sizes" ]; then
    cp "$2" "$work/framed"
    (cd "$ROOT/tools/publish" && python3 -c "
import sys, compressed_copy
members = compressed_copy.Compressor(19).members('f', sys.argv[1], False, None, int(sys.argv[2]) or None)
print(members.get('zstdLen', 0), members.get('zstdTableLen', 0))" "$work/framed" "$3") > "$key.sizes.tmp"
    [ -f "$work/framed.zst" ] && mv "$work/framed.zst" "$key.zst"
    rm -f "$work/framed"
    mv "$key.sizes.tmp" "$key.sizes"
  fi
  cat "$key.sizes"
}

kib() { case $1 in -|fail) echo "$1" ;; *) echo $(( ($1 + 1023) / 1024 )) ;; esac; }
winpath() { echo "Z:$1" | tr / '\\'; }
