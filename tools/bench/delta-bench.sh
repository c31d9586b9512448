#!/usr/bin/env bash
# Delta updates against zsync, casync and rsync on archive-like file pairs (figures only, asserts nothing):
#   tools/bench/delta-bench.sh [--full]     100 MiB pairs; --full adds the 1 GiB pairs
# Kinds: (a) 10 scattered 4 KiB edits, (b) 1 MiB inserted near the front, (c) 16 MiB appended,
# (d) entirely new content, (z) a zero-padded archive: 64 KiB random parts between 192 KiB runs of zeros,
# every part new and the padding kept (the index holds thousands of blocks alike). Per pair: bytes fetched by this updater (index + ranges), zsync, casync
# (chunk store over HTTP) and rsync (--stats bytes received), and the requests this updater made; the updater's time against a whole-file
# download over a rehearsed player's line (100 Mbit/s, 20 ms per connection and per answer); the
# index size on the mirror, its head (what every updater fetches first) and the publisher's cost
# (index tool) per GiB. Needs a build (tools/build.sh delta_bench). BASE_EXE=path/to/another/delta_bench.exe
# (say, of an earlier commit) also plans each pair with that build: its plan time stands beside ours.
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/../.." && pwd)
source "$ROOT/tools/env.sh"
source "$ROOT/tools/xsession.sh"
BUILD=${KORVANE_BUILD:-$ROOT/build}
SIZES=${SIZES:-100}
[ "${1:-}" = --full ] && SIZES="100 1024"
KINDS=${KINDS:-a b c d z}   # e.g. SIZES=1024 KINDS=a for one large pair
OTHERS=${OTHERS:-1}         # 0: this updater alone, without zsync, casync and rsync
BASE_EXE=${BASE_EXE:-}
if [ "$OTHERS" = 1 ]; then
  for tool in zsync zsyncmake casync rsync; do command -v $tool >/dev/null || { echo "needs $tool (apt-get install zsync casync rsync)"; exit 1; }; done
fi
BENCH_EXE=$BUILD/tools/bench/delta_bench.exe
[ -f "$BENCH_EXE" ] || { echo "build it first: bash tools/build.sh delta_bench"; exit 1; }

source "$ROOT/tools/bench/peer-tools.sh"
start_peer_bench delta-bench --bandwidth 12500000 --connect-delay 20 --response-delay 20

make_pair() {  # SIZE_MIB KIND: old.bin and new.bin in $work
  local size=$1 kind=$2
  head -c $((size << 20)) /dev/urandom > "$work/old.bin"
  case $kind in
    a) cp "$work/old.bin" "$work/www/new.bin"
       for i in $(seq 10); do
         dd if=/dev/urandom of="$work/www/new.bin" bs=4096 count=1 seek=$(( (size << 8) * i / 11 + i * 7 )) conv=notrunc status=none
       done ;;
    b) { head -c 3000000 "$work/old.bin"; head -c 1048576 /dev/urandom; tail -c +3000001 "$work/old.bin"; } > "$work/www/new.bin" ;;
    c) { cat "$work/old.bin"; head -c 16777216 /dev/urandom; } > "$work/www/new.bin" ;;
    d) head -c $((size << 20)) /dev/urandom > "$work/www/new.bin" ;;
    z) python3 - "$work/old.bin" "$work/www/new.bin" $((size << 20)) <<'PY'
import os, sys
size = int(sys.argv[3])
for path in sys.argv[1:3]:
    with open(path, 'wb') as f:
        for at in range(0, size, 256 << 10):
            f.write((os.urandom(64 << 10) + bytes(192 << 10))[:size - at])
PY
       ;;
  esac
}

bench_line() {  # EXE: the bench program's figures for the current pair
  bash "$ROOT/tools/wine-run.sh" "$1" "$URL/new.bin" "$URL/new.bin.blockindex" "$idx" \
    "$(md5sum < "$new.blockindex" | cut -c1-32)" "$head" "$(head -c "$head" "$new.blockindex" | md5sum | cut -c1-32)" \
    "$len" "$(md5sum < "$new" | cut -c1-32)" \
    "$(winpath "$work/old.bin")" "$(winpath "$work/out")" 2>/dev/null | tr -d '\r'
}

printf '%-5s %-4s %10s %10s %10s %10s %10s %9s %7s %8s %8s %8s %8s %6s %9s %9s\n' size kind "ours KiB" "zsync KiB" "casync KiB" \
  "rsync KiB" "index KiB" "head KiB" "ours %" "prep s" "base s" "ours s" "whole s" ratio "pub s/GiB" "ours reqs"
for size in $SIZES; do
  for kind in $KINDS; do
    make_pair "$size" "$kind"
    new=$work/www/new.bin
    len=$(stat -c %s "$new")
    t0=$(date +%s.%N); head=$("$tool" make "$new" "$new.blockindex" | awk '/head_bytes/ {print $2}'); t1=$(date +%s.%N)
    pub=$(python3 -c "print('%.1f' % (($t1 - $t0) / ($len / 2**30)))")
    idx=$(stat -c %s "$new.blockindex")
    served_bytes
    line=$(bench_line "$BENCH_EXE")
    ours_s=$(echo "$line" | awk '/delta_seconds/ {print $2}')
    prep_s=$(echo "$line" | awk '/delta_seconds/ {print $8}')
    whole_s=$(echo "$line" | awk '/whole_seconds/ {print $2}')
    served_bytes
    ours=$(( SERVED - len ))   # the server also sent the whole-file download of the comparison
    ours_requests=$(( SERVED_REQUESTS - 1 ))
    base_s=-
    if [ -n "$BASE_EXE" ]; then
      base_s=$(bench_line "$BASE_EXE" | awk '/delta_seconds/ {print $8}')
      served_bytes
    fi
    zs=- ca=- rs=-
    if [ "$OTHERS" = 1 ]; then
      measure_peers "$work/old.bin"
    fi
    printf '%-5s %-4s %10s %10s %10s %10s %10s %9s %7s %8s %8s %8s %8s %6s %9s %9s\n' "${size}M" "$kind" "$(kib "$ours")" "$(kib "$zs")" \
      "$(kib "$ca")" "$(kib "$rs")" "$(kib "$idx")" "$(kib "$head")" "$(python3 -c "print('%.2f' % (100 * $ours / $len))")" \
      "$prep_s" "$base_s" "$ours_s" "$whole_s" "$(python3 -c "print('%.2f' % ($ours_s / $whole_s))")" "$pub" "$ours_requests"
    rm -rf "$work/www"/* "$work/out"/*
  done
done
