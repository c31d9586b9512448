#!/usr/bin/env bash
# What cutting compressed copies at the block index's groups costs, and what a delta then fetches, per
# group size, on the real pairs patch-bench.sh caches (figures only, asserts nothing):
#   tools/bench/frame-size-bench.sh [GROUP_KIB…]     (default 64 128 256 512 1024)
# Per pair and group size, in KiB: the copy cut at the groups (zstd -19 through the publisher's own
# code; its frame table included) and its cost against today's 1 MiB frames; the block delta (index
# bytes fetched + missing blocks) and the delta over the copy (index + frame table + lacking groups as
# frames where shorter, else blocks), both planned by the native index tool as an updater would; the
# compressed whole file for scale. The copies are cached in $KORVANE_BENCH_CACHE/out (pairs: run
# patch-bench.sh once first).
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/../.." && pwd)
CACHE=${KORVANE_BENCH_CACHE:-$HOME/.cache/korvane-bench}
GROUPS_KIB=${*:-64 128 256 512 1024}
command -v zstd >/dev/null || { echo "needs zstd (apt-get install zstd)"; exit 1; }
source "$ROOT/tools/bench/peer-tools.sh"
work=$(mktemp -d /var/tmp/korvane-frame-bench.XXXXXX)
trap 'rm -rf "$work"' EXIT
tool=$work/korvane-blockindex
bash "$ROOT/tools/blockindex/build-native.sh" "$tool"


printf '%-4s %9s %7s %10s %8s %9s %9s %9s %7s\n' pair "file KiB" "group" "copy KiB" "cost %" "delta" "delta zst" \
  "zst whole" "frames"
pairs=()
for name in lib res deb; do
  [ -e "$CACHE/pairs/$name.new" ] && pairs+=("$name:$(readlink -f "$CACHE/pairs/$name.old"):$(readlink -f "$CACHE/pairs/$name.new")")
done
exes=($(ls -t "$CACHE/korvane-exe"/Korvane-*.exe 2>/dev/null | head -2))
[ ${#exes[@]} = 2 ] && pairs+=("exe:${exes[1]}:${exes[0]}")
for pair in "${pairs[@]}"; do
  IFS=: read -r label old new <<< "$pair"
  name=$label
  [ "$name" = exe ] && name=exe.$(basename "$new" .exe)  # a pair of the newest builds: cached by the new one
  len=$(stat -c %s "$new")
  read -r base _ < <(framed_copy "$name" "$new" 0)
  whole=$CACHE/out/$name.zst-size
  [ -s "$whole" ] || zstd -q -19 -T0 -c "$new" | wc -c > "$whole"
  for g in $GROUPS_KIB; do
    gb=$((g << 10))
    "$tool" make "$new" "$work/idx" 4096 $((gb / 4096)) >/dev/null
    read -r size table < <(framed_copy "$name" "$new" $gb)
    if [ "$size" = 0 ]; then  # the publisher writes no copy that saves too little
      printf '%-4s %9s %7s %10s\n' "$label" "$(kib "$len")" "${g}K" "none"; continue
    fi
    line=$("$tool" plan "$old" "$work/idx" "$CACHE/out/$name.frames-$gb.zst" "$table")
    plain=$(echo "$line" | awk '{print $4 + $6}')
    framed=$(echo "$line" | awk '{for (i = 1; i < NF; i++) if ($i == "wire") w = $(i + 1); print $4 + w + '"$table"'}')
    printf '%-4s %9s %7s %10s %8s %9s %9s %9s %7s\n' "$label" "$(kib "$len")" "${g}K" "$(kib "$size")" \
      "$(python3 -c "print('%+.1f' % (100.0 * $size / $base - 100))")" "$(kib "$plain")" "$(kib "$framed")" \
      "$(kib "$(cat "$whole")")" "$(echo "$line" | awk '{for (i = 1; i < NF; i++) if ($i == "frame_ranges") print $(i + 1)}')"
  done
done
