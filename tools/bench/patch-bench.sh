#!/usr/bin/env bash
# Per-version patches on real releases against the other tools (figures only, asserts nothing):
#   tools/bench/patch-bench.sh
# Pairs: a security update of a large shared library (libreoffice-core's libmergedlo.so), a resource
# archive across a major version (firefox-esr's omni.ja), a compressed archive (the .deb of a
# libjavascriptcoregtk security update), and two builds of Korvane.exe from different commits (every
# build this script sees is kept by its commit; the newest other one is the old side).
# The Debian packages are fetched once with apt-get download into $KORVANE_BENCH_CACHE (default
# ~/.cache/korvane-bench), outside the repository; after that the script runs offline. Each other tool's
# output is cached there too (bsdiff and zstd --patch-from take minutes per pair) with the seconds it took.
# Per pair, in KiB: this updater's per-version patch of each kind (records, from bsdiff's matching; the
# zstd kind, zstd --patch-from's frame, where the updater's bounds take it), the one the publisher keeps
# marked "*" (the smaller, when at most 80 % of the compressed copy), its block delta (bytes the server
# sent for it), its block delta over the compressed copy as the publisher cuts it at the index's groups
# (index, frame table and lacking groups as frames where shorter, else blocks: the bytes the test server
# sent the updater's own delta code under Wine, its result checked), the compressed copy (1 MiB frames at level 19, as published), zsync, casync, rsync,
# xdelta3, zstd --patch-from and bsdiff, each tool's output checked against the new file first ("fail"
# otherwise). Then seconds measured on the rehearsed line (the loopback test server at 100 Mbit/s with
# 20 ms per connection and per answer), each from the first request to the checked file, the way the
# updater takes it: the kept patch fetched and applied ("patch s"), the compressed copy decompressed as it
# arrives, the delta (index, search, ranges), the whole file; each kind's fetch and apply and its apply
# alone; the publisher's cost per GiB of new file (making both kinds); and the updater's peak memory
# (working set, MiB) while fetching and applying each kind.
# OTHERS=0 leaves out zsync, casync and rsync; ONLY="res exe" runs only those pairs. Needs a build (tools/build.sh patch_bench delta_bench),
# bsdiff, xdelta3, zstd, zsync, casync, rsync.
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/../.." && pwd)
source "$ROOT/tools/env.sh"
source "$ROOT/tools/xsession.sh"
BUILD=${KORVANE_BUILD:-$ROOT/build}
CACHE=${KORVANE_BENCH_CACHE:-$HOME/.cache/korvane-bench}
OTHERS=${OTHERS:-1}
ONLY=${ONLY:-lib res deb exe}  # the pairs to run
BENCH_EXE=$BUILD/tools/bench/patch_bench.exe
[ -f "$BENCH_EXE" ] && [ -f "$BUILD/tools/bench/delta_bench.exe" ] || { echo "build them first: bash tools/build.sh patch_bench delta_bench"; exit 1; }
for tool in bsdiff bspatch xdelta3 zstd; do command -v $tool >/dev/null || { echo "needs $tool (apt-get install bsdiff xdelta3 zstd)"; exit 1; }; done
if [ "$OTHERS" = 1 ]; then
  for tool in zsync zsyncmake casync rsync; do command -v $tool >/dev/null || { echo "needs $tool (apt-get install zsync casync rsync)"; exit 1; }; done
fi

# package=version pairs: old then new, and the file inside the package
PAIRS="lib:libreoffice-core=4:7.4.7-1+deb12u13:libreoffice-core=4:7.4.7-1+deb12u14:usr/lib/libreoffice/program/libmergedlo.so
res:firefox-esr=140.12.0esr-1~deb12u1:firefox-esr=153.9.0esr-1~deb12u1:usr/lib/firefox-esr/omni.ja
deb:libjavascriptcoregtk-4.1-0=2.50.6-1~deb12u1:libjavascriptcoregtk-4.1-0=2.50.6-1~deb12u2:"
mkdir -p "$CACHE/debs" "$CACHE/x" "$CACHE/out" "$CACHE/korvane-exe"

deb_file() {  # PKG=VER: the cached .deb, fetched once
  local pkg=${1%%=*} ver=${1#*=} pattern f
  pattern=$(echo "${ver#*:}" | sed 's/[~+]/?/g')  # apt names the file with the epoch's colon escaped
  f=$(ls "$CACHE/debs/${pkg}_"*$pattern"_"*.deb 2>/dev/null | head -1 || true)
  if [ -z "$f" ]; then
    (cd "$CACHE/debs" && apt-get download -q "$1" >&2)
    f=$(ls "$CACHE/debs/${pkg}_"*$pattern"_"*.deb | head -1)
  fi
  echo "$f"
}
member() {  # DEB INNER: the file inside the package (the .deb itself for an empty INNER)
  [ -z "$2" ] && { echo "$1"; return; }
  local dir="$CACHE/x/$(basename "$1" .deb)"
  [ -d "$dir" ] || { mkdir -p "$dir.tmp" && dpkg-deb -x "$1" "$dir.tmp" && mv "$dir.tmp" "$dir"; }
  echo "$dir/$2"
}

source "$ROOT/tools/bench/peer-tools.sh"
# The rehearsed line: 100 Mbit/s shared by all answers, 20 ms added to every connection and every answer.
start_peer_bench patch-bench --bandwidth 12500000 --connect-delay 20 --response-delay 20
DELTA_EXE=$BUILD/tools/bench/delta_bench.exe
secs() { python3 -c "print('%.2f' % ($1))"; }

cached_tool() {  # NAME TOOL: bytes of TOOL's patch for the pair (cached), or fail when it does not rebuild new
  local key="$CACHE/out/$1.$2" t0 t1
  if [ ! -f "$key.seconds" ]; then
    t0=$(date +%s.%N)
    case $2 in
      bsdiff) bsdiff "$old" "$new" "$key" ;;
      # the publisher's own command for its zstd patches (tools/publish/prefix_patch.py)
      zstd) zstd -q -f --ultra -19 --long=27 --patch-from="$old" "$new" -o "$key" ;;
      xdelta3) xdelta3 -f -e -9 -B 536870912 -s "$old" "$new" "$key" ;;
    esac
    t1=$(date +%s.%N)
    python3 -c "print($t1 - $t0)" > "$key.seconds"
  fi
  case $2 in
    bsdiff) bspatch "$old" "$work/out/check" "$key" ;;
    zstd) zstd -q -f -d --long=27 --patch-from="$old" "$key" -o "$work/out/check" ;;
    xdelta3) xdelta3 -f -d -s "$old" "$key" "$work/out/check" ;;
  esac 2>/dev/null && same "$work/out/check" "$new" && stat -c %s "$key" || echo fail
}

# The bytes the updater's delta fetched over NEW's compressed copy (cut as the publisher cuts it at the
# groups of NEW's index), or fail when the file it made is not NEW.
framed_delta() {  # NAME OLD NEW
  local www=$work/www len head gb size table line
  len=$(stat -c %s "$3")
  cp "$3" "$www/new.bin"
  read -r head gb < <(cd "$ROOT/tools/publish" && python3 -c "
import sys, block_index
import compressed_copy
m = block_index.BlockIndexer(sys.argv[2], compressed_copy.LEAST_GROUP_BYTES).members('new.bin', sys.argv[1], False, None)
print(m['blockIndexHeadLen'], block_index.group_bytes(sys.argv[1] + block_index.INDEX_SUFFIX))" "$www/new.bin" "$tool")
  read -r size table < <(framed_copy "$1" "$3" "$gb")
  [ "$size" != 0 ] && cp "$CACHE/out/$1.frames-$gb.zst" "$www/new.bin.zst"
  served_bytes
  line=$(bash "$ROOT/tools/wine-run.sh" "$DELTA_EXE" "$URL/new.bin" "$URL/new.bin.blockindex" \
    "$(stat -c %s "$www/new.bin.blockindex")" "$(md5sum < "$www/new.bin.blockindex" | cut -c1-32)" "$head" \
    "$(head -c "$head" "$www/new.bin.blockindex" | md5sum | cut -c1-32)" "$len" "$(md5sum < "$3" | cut -c1-32)" \
    "$(winpath "$2")" "$(winpath "$work/out")" ${table:+"$URL/new.bin.zst" "$size" "$table"} 2>/dev/null | tr -d '\r')
  served_bytes
  rm -f "$www/new.bin" "$www/new.bin.blockindex" "$www/new.bin.zst" "$work/out"/*
  # The server also sent the whole download the program times for comparison.
  echo "$line" | grep -q '^delta_seconds .* ok 1 ' && echo $(( SERVED - len )) || echo fail
}

way() {  # ARGS…: patch_bench's figures for one way, fetched from the server ("-" fields when it failed)
  local line
  line=$(bash "$ROOT/tools/wine-run.sh" "$BENCH_EXE" "$@" 2>/dev/null | tr -d '\r' | grep '^seconds' || true)
  if echo "$line" | grep -q ' ok 1 '; then
    echo "$line"
  else
    echo "seconds - apply_seconds - ok 0 peak_working_set 0 peak_private 0 ${line#*peak_private [0-9]* }" >&2
    echo "seconds - apply_seconds - ok 0 peak_working_set 0"
  fi
}
field() { echo "$1" | awk -v k="$2" '{for (i = 1; i < NF; i++) if ($i == k) print $(i + 1)}'; }
mib() { [ "$1" = 0 ] && echo - || echo $(( $1 >> 20 )); }

printf '%-4s %8s %9s %9s %8s %9s %8s %7s %7s %7s %7s %7s %7s %7s %7s %7s %7s %6s %6s %6s %6s %9s %6s %6s\n' pair "file" "records" "zstd-kind" \
  delta "delta zst" "zst whl" zsync casync rsync xdelta3 "zstd pf" bsdiff "patch s" "zcopy s" "delta s" "whole s" "rec s" "zk s" \
  "rec ap" "zk ap" "pub s/GiB" "rec MB" "zk MB"
run_pair() {  # NAME OLD NEW
  local name=$1; old=$2; new=$3
  local len md5 key=$CACHE/out/$1; len=$(stat -c %s "$new"); md5=$(md5sum < "$new" | cut -c1-32)
  # Our records kind: the publisher's transcoding of the cached bsdiff run.
  if [ ! -f "$key.kpatch.seconds" ]; then
    cached_tool "$name" bsdiff >/dev/null
    local t0 t1; t0=$(date +%s.%N)
    (cd "$ROOT/tools/publish" && python3 -c "import sys, patches; open(sys.argv[2], 'wb').write(patches.transcode(open(sys.argv[1], 'rb').read()))" "$key.bsdiff" "$key.kpatch")
    t1=$(date +%s.%N)
    python3 -c "print($t1 - $t0 + float(open('$key.bsdiff.seconds').read()))" > "$key.kpatch.seconds"
  fi
  # Our zstd kind: the publisher's command (the cached zstd --patch-from run), where the updater takes it.
  local xd zp bs rec zk=-
  xd=$(cached_tool "$name" xdelta3); zp=$(cached_tool "$name" zstd); bs=$(cached_tool "$name" bsdiff)
  rec=$(stat -c %s "$key.kpatch")
  if [ "$zp" != fail ] && (cd "$ROOT/tools/publish" && python3 -c "
import os, sys, prefix_patch as p
w, c = p.frame_header(open(sys.argv[1], 'rb').read(32))
sys.exit(0 if p.fits(os.path.getsize(sys.argv[2]), os.path.getsize(sys.argv[3])) and c == os.path.getsize(sys.argv[3])
         and w <= 1 << p.MAX_WINDOW_LOG else 1)" "$key.zstd" "$old" "$new"); then
    zk=$zp
  fi
  # The compressed copy as the publisher writes it without an index (1 MiB frames, level 19; none where it
  # saves under 10 %), cached.
  local zlen table; read -r zlen table < <(framed_copy "$name" "$new" 0)
  # The publisher keeps the smaller kind, and only at most 80 % of the compressed copy.
  local best=records size=$rec
  [ "$zk" != - ] && [ "$zk" -lt "$rec" ] && best=zstd size=$zk
  [ "$size" -gt $(( (zlen > 0 ? zlen : len) * 8 / 10 )) ] && best=none
  local framed; framed=$(framed_delta "$name" "$old" "$new")
  cp "$new" "$work/www/new.bin"; cp "$key.kpatch" "$work/www/new.kpatch"
  [ "$zk" != - ] && cp "$key.zstd" "$work/www/new.zpatch"
  local w whole zcopy recl zkl
  w=$(winpath "$work/out")
  whole=$(way whole "$URL/new.bin" "$len" "$md5" "$w")
  zcopy="seconds -"
  if [ "$zlen" != 0 ]; then
    cp "$key.frames-0.zst" "$work/www/new.bin.zst"
    zcopy=$(way zstd "$URL/new.bin.zst" "$zlen" "$len" "$md5" "$w")
  fi
  recl=$(way patch records "$URL/new.kpatch" "$rec" "$(winpath "$old")" "$len" "$md5" "$w")
  zkl="seconds - apply_seconds - peak_working_set 0"
  [ "$zk" != - ] && zkl=$(way patch zstd "$URL/new.zpatch" "$zk" "$(winpath "$old")" "$len" "$md5" "$w")
  # The block delta through the same server: index head, then the missing blocks' ranges.
  "$tool" make "$new" "$work/www/new.bin.blockindex" > "$work/index.out"
  local head idx delta_line delta delta_s
  head=$(awk '/head_bytes/ {print $2}' "$work/index.out"); idx=$(stat -c %s "$work/www/new.bin.blockindex")
  served_bytes
  delta_line=$(bash "$ROOT/tools/wine-run.sh" "$DELTA_EXE" "$URL/new.bin" "$URL/new.bin.blockindex" "$idx" \
    "$(md5sum < "$work/www/new.bin.blockindex" | cut -c1-32)" "$head" \
    "$(head -c "$head" "$work/www/new.bin.blockindex" | md5sum | cut -c1-32)" "$len" "$md5" "$(winpath "$old")" "$w" 2>/dev/null | tr -d '\r')
  served_bytes
  delta=$(( SERVED - len ))  # the delta program's own whole download of its comparison comes after
  delta_s=$(echo "$delta_line" | awk '/delta_seconds/ {print $2}')
  local zs=- ca=- rs=-
  if [ "$OTHERS" = 1 ]; then
    measure_peers "$old"
  fi
  rm -rf "$work/www"/* "$work/out"/*
  local patch_s=- pub=-
  case $best in
    records) patch_s=$(field "$recl" seconds) ;;
    zstd) patch_s=$(field "$zkl" seconds) ;;
  esac
  # The publisher makes both kinds of each pair (the zstd kind only within the updater's bounds).
  pub=$(secs "($(cat "$key.kpatch.seconds") + $( [ "$zk" != - ] && cat "$key.zstd.seconds" || echo 0)) / ($len / 2**30)")
  local recmark= zkmark=
  [ $best = records ] && recmark='*'; [ $best = zstd ] && zkmark='*'
  printf '%-4s %8s %9s %9s %8s %9s %8s %7s %7s %7s %7s %7s %7s %7s %7s %7s %7s %6s %6s %6s %6s %9s %6s %6s\n' "$name" "$(kib "$len")" \
    "$(kib "$rec")$recmark" "$(kib "$zk")$zkmark" "$(kib "$delta")" "$(kib "$framed")" "$( [ "$zlen" != 0 ] && kib "$zlen" || echo -)" "$(kib "$zs")" "$(kib "$ca")" \
    "$(kib "$rs")" "$(kib "$xd")" "$(kib "$zp")" "$(kib "$bs")" "$patch_s" "$(field "$zcopy" seconds)" "$delta_s" \
    "$(field "$whole" seconds)" "$(field "$recl" seconds)" "$(field "$zkl" seconds)" "$(field "$recl" apply_seconds)" \
    "$(field "$zkl" apply_seconds)" "$pub" "$(mib "$(field "$recl" peak_working_set)")" "$(mib "$(field "$zkl" peak_working_set)")"
}

for spec in $PAIRS; do
  IFS=: read -r name from to inner <<< "$(echo "$spec" | sed 's/=\([0-9]*\):/=\1#/g')"
  from=${from//#/:}; to=${to//#/:}
  case " $ONLY " in *" $name "*) ;; *) continue ;; esac
  run_pair "$name" "$(member "$(deb_file "$from")" "$inner")" "$(member "$(deb_file "$to")" "$inner")"
done

# Two builds of the updater: this build is kept by its commit; the newest other kept build is the old one.
commit=$(git -C "$ROOT" rev-parse --short HEAD)
[ -f "$BUILD/app/Korvane.exe" ] && cp -n "$BUILD/app/Korvane.exe" "$CACHE/korvane-exe/Korvane-$commit.exe"
other=
for kept in $(ls -t "$CACHE/korvane-exe"/Korvane-*.exe 2>/dev/null); do  # the newest build of other bytes
  [ -f "$CACHE/korvane-exe/Korvane-$commit.exe" ] && ! same "$kept" "$CACHE/korvane-exe/Korvane-$commit.exe" && { other=$kept; break; }
done
if [[ " $ONLY " != *" exe "* ]]; then
  :
elif [ -n "$other" ] && [ -f "$CACHE/korvane-exe/Korvane-$commit.exe" ]; then
  rm -f "$CACHE/out/exe."*  # a new pair of builds each time
  run_pair exe "$other" "$CACHE/korvane-exe/Korvane-$commit.exe"
else
  echo "exe: one build of Korvane.exe kept so far ($CACHE/korvane-exe); run again after building another commit"
fi
