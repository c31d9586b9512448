#!/usr/bin/env bash
# The updater's build (Windows, under Wine) and the publisher's (native) build of the block code
# must cut, digest and match a file identically: same_index.sh WINDOWS_TOOL NATIVE_TOOL
set -u
ROOT=$(cd "$(dirname "$0")/../.." && pwd)
win=$1 native=$2
work=$(mktemp -d /tmp/korvane-same-index.XXXXXX)
trap 'rm -rf "$work"' EXIT
winpath() { echo "Z:$1" | tr / '\\'; }
# Random bytes with long runs of equal ones (where weak sums collide), an uneven size, and an old
# version with insertions and a deletion, so the rolling search takes every path.
python3 - "$work" <<'PY'
import random, sys
r = random.Random(11)
parts = []
for i in range(40):
    parts.append(bytes(r.getrandbits(8) for _ in range(r.randrange(1, 90000))))
    parts.append(bytes([i % 3]) * r.randrange(1, 20000))
new = b''.join(parts)[:3 * 1024 * 1024 + 777]
# Then 37 MiB more, so the old copy is searched in several slices.
new += r.randbytes(37 << 20)
old = new[:5000] + b'inserted' * 999 + new[5000:2000000] + new[2100000:20000000] + b'x' * 77 + new[20000000:]
open(sys.argv[1] + '/new.bin', 'wb').write(new)
open(sys.argv[1] + '/old.bin', 'wb').write(old)
PY
fail=0
for size in "" 1024 4096; do
  "$native" make "$work/new.bin" "$work/native.idx" $size || fail=1
  bash "$ROOT/tools/wine-run.sh" "$win" make "$(winpath "$work/new.bin")" "$(winpath "$work/win.idx")" $size || fail=1
  if ! cmp "$work/native.idx" "$work/win.idx"; then echo "indexes differ (block size ${size:-chosen})"; fail=1; fi
  "$native" plan "$work/old.bin" "$work/native.idx" > "$work/native.plan" || fail=1
  bash "$ROOT/tools/wine-run.sh" "$win" plan "$(winpath "$work/old.bin")" "$(winpath "$work/native.idx")" |
    tr -d '\r' > "$work/win.plan" || fail=1
  if ! cmp -s "$work/native.plan" "$work/win.plan"; then
    echo "plans differ (block size ${size:-chosen})"; cat "$work/native.plan" "$work/win.plan"; fail=1
  fi
  cat "$work/native.plan"
done
[ $fail = 0 ] && echo "same indexes and plans"
exit $fail
