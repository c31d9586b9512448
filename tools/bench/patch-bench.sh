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
# Per pair, in KiB: this updater's per-version patch, its block delta (index bytes fetched + missing
# blocks), its block delta over the compressed copy as the publisher cuts it at the index's groups
# (index, frame table and lacking groups as frames where shorter, else blocks: the bytes the test server
# sent the updater's own delta code under Wine, its result checked), the compressed whole file (zstd -19), zsync, casync, rsync, xdelta3, zstd --patch-from
# and bsdiff, each tool's output checked against the new file first ("fail" otherwise); then the time
# on the rehearsed line (100 Mbit/s, 20 ms per connection and per answer: 40 ms + bytes at 12.5 MB/s)
# of the patch (plus its measured application under Wine) against the whole download, the publisher's
# cost per GiB of new file, and the updater's peak memory while applying (working set).
# OTHERS=0 leaves out zsync, casync and rsync. Needs a build (tools/build.sh patch_bench delta_bench), bsdiff,
# xdelta3, zstd, zsync, casync, rsync.
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/../.." && pwd)
source "$ROOT/tools/env.sh"
source "$ROOT/tools/xsession.sh"
BUILD=${KORVANE_BUILD:-$ROOT/build}
CACHE=${KORVANE_BENCH_CACHE:-$HOME/.cache/korvane-bench}
OTHERS=${OTHERS:-1}
BENCH_EXE=$BUILD/tools/bench/patch_bench.exe
DELTA_EXE=$BUILD/tools/bench/delta_bench.exe
[ -f "$BENCH_EXE" ] && [ -f "$DELTA_EXE" ] || { echo "build it first: bash tools/build.sh patch_bench delta_bench"; exit 1; }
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
start_peer_bench patch-bench
secs() { python3 -c "print('%.2f' % ($1))"; }

cached_tool() {  # NAME TOOL: bytes of TOOL's patch for the pair (cached), or fail when it does not rebuild new
  local key="$CACHE/out/$1.$2" t0 t1
  if [ ! -f "$key.seconds" ]; then
    t0=$(date +%s.%N)
    case $2 in
      bsdiff) bsdiff "$old" "$new" "$key" ;;
      zstd) zstd -q -f -19 --long=27 --patch-from="$old" "$new" -o "$key" ;;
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

printf '%-4s %9s %9s %9s %9s %9s %9s %9s %9s %9s %9s %9s %8s %8s %9s %8s\n' pair "file KiB" "patch" "delta" "delta zst" "zst whole" \
  zsync casync rsync xdelta3 "zstd pf" bsdiff "patch s" "whole s" "pub s/GiB" "peak MiB"
run_pair() {  # NAME OLD NEW
  local name=$1; old=$2; new=$3
  local len; len=$(stat -c %s "$new")
  # Ours: the publisher's patch (made from the cached bsdiff run when there is one), applied under Wine.
  local ours=$CACHE/out/$name.kpatch
  if [ ! -f "$ours.seconds" ]; then
    cached_tool "$name" bsdiff >/dev/null
    local t0 t1; t0=$(date +%s.%N)
    (cd "$ROOT/tools/publish" && python3 -c "import sys, patches; open(sys.argv[2], 'wb').write(patches.transcode(open(sys.argv[1], 'rb').read()))" "$CACHE/out/$name.bsdiff" "$ours")
    t1=$(date +%s.%N)
    python3 -c "print($t1 - $t0 + float(open('$CACHE/out/$name.bsdiff.seconds').read()))" > "$ours.seconds"
  fi
  local line apply peak patch
  line=$(bash "$ROOT/tools/wine-run.sh" "$BENCH_EXE" "$(winpath "$old")" "$(winpath "$ours")" "$len" "$(winpath "$work/out/ours")" 2>/dev/null | tr -d '\r')
  apply=$(echo "$line" | awk '{print $2}'); peak=$(echo "$line" | awk '{print $4}')
  patch=$(stat -c %s "$ours"); same "$work/out/ours" "$new" || patch=fail
  # The block delta: the index's head and the entries of changed groups, then the missing blocks.
  "$tool" make "$new" "$work/new.idx" >/dev/null
  local delta; delta=$("$tool" plan "$old" "$work/new.idx" | awk '{print $4 + $6}')
  local framed; framed=$(framed_delta "$name" "$old" "$new")
  local whole_zst=$CACHE/out/$name.zst-size
  [ -s "$whole_zst" ] || zstd -q -19 -T0 -c "$new" | wc -c > "$whole_zst"
  whole_zst=$(cat "$whole_zst")
  local zs=- ca=- rs=-
  if [ "$OTHERS" = 1 ]; then
    cp "$new" "$work/www/new.bin"
    measure_peers "$old"
    rm -rf "$work/www"/* "$work/out"/*
  fi
  local xd zp bs
  xd=$(cached_tool "$name" xdelta3); zp=$(cached_tool "$name" zstd); bs=$(cached_tool "$name" bsdiff)
  printf '%-4s %9s %9s %9s %9s %9s %9s %9s %9s %9s %9s %9s %8s %8s %9s %8s\n' "$name" "$(kib "$len")" "$(kib "$patch")" \
    "$(kib "$delta")" "$(kib "$framed")" "$(kib "$whole_zst")" "$(kib "$zs")" "$(kib "$ca")" "$(kib "$rs")" "$(kib "$xd")" "$(kib "$zp")" \
    "$(kib "$bs")" "$(secs "0.04 + $(stat -c %s "$ours") / 12.5e6 + $apply")" "$(secs "0.04 + $len / 12.5e6")" \
    "$(secs "$(cat "$ours.seconds") / ($len / 2**30)")" "$(( peak >> 20 ))"
}

for spec in $PAIRS; do
  IFS=: read -r name from to inner <<< "$(echo "$spec" | sed 's/=\([0-9]*\):/=\1#/g')"
  from=${from//#/:}; to=${to//#/:}
  run_pair "$name" "$(member "$(deb_file "$from")" "$inner")" "$(member "$(deb_file "$to")" "$inner")"
done

# Two builds of the updater: this build is kept by its commit; the newest other kept build is the old one.
commit=$(git -C "$ROOT" rev-parse --short HEAD)
[ -f "$BUILD/app/Korvane.exe" ] && cp -n "$BUILD/app/Korvane.exe" "$CACHE/korvane-exe/Korvane-$commit.exe"
other=
for kept in $(ls -t "$CACHE/korvane-exe"/Korvane-*.exe 2>/dev/null); do  # the newest build of other bytes
  [ -f "$CACHE/korvane-exe/Korvane-$commit.exe" ] && ! same "$kept" "$CACHE/korvane-exe/Korvane-$commit.exe" && { other=$kept; break; }
done
if [ -n "$other" ] && [ -f "$CACHE/korvane-exe/Korvane-$commit.exe" ]; then
  rm -f "$CACHE/out/exe."*  # a new pair of builds each time
  run_pair exe "$other" "$CACHE/korvane-exe/Korvane-$commit.exe"
else
  echo "exe: one build of Korvane.exe kept so far ($CACHE/korvane-exe); run again after building another commit"
fi
