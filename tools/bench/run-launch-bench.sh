#!/usr/bin/env bash
# Launch check figures next to md5sum, side by side in one run (prints figures, asserts nothing):
#   (a) genDiff over ~1,000 small files: cold (no digest cache) and warm, against md5sum
#   (b) genDiff over a manifest of 100,000 assets, 20,000 tiny files present and 80,000 missing
#   (c) an up-to-date installation of 5,000 files / 2 GiB: the check in process, cold and warm, and
#       Korvane.exe from start to game launch against a loopback server, cold and warm
# The check runs in process through bench_launch_check (the updater's code path: manifest, digest
# cache, genDiff, cache written, lines to korvane.log). Every file is read from the page cache by both
# sides. md5sum runs as one process (one core) and as two (xargs -P2, both cores). Also printed: where
# the check's time goes, the digest threads it used, and the system library's MD5 rate in memory (the
# ceiling of any cold check) next to md5sum's.
# Usage: tools/bench/run-launch-bench.sh [BUILD_DIR]   (default: build-bench in the source tree)
# BENCH_BIG_FILES / BENCH_BIG_MIB size (c); BENCH_ROUNDS (default 3) rounds, best kept.
# BENCH_BEFORE=REV (a git revision, e.g. main) measures that revision too, built in BUILD_DIR-before,
# in the same rounds on the same files, and prints its figures beside these.
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/../.." && pwd)
source "$ROOT/tools/env.sh"
source "$ROOT/tools/xsession.sh"
TARGETS="bench_launch_check korvane korvane_game_standin"
BUILD=$(KORVANE_BUILD=${1:-$ROOT/build-bench} bash "$ROOT/tools/build.sh" $TARGETS)
BIG_FILES=${BENCH_BIG_FILES:-5000}
BIG_MIB=${BENCH_BIG_MIB:-2048}
ROUNDS=${BENCH_ROUNDS:-3}
SIDES="now"
declare -A BUILDS=([now]="$BUILD")
if [ -n "${BENCH_BEFORE:-}" ]; then
  # The revision's own sources and build scripts, unpacked again only when the revision moved.
  before_rev=$(git -C "$ROOT" rev-parse --verify "${BENCH_BEFORE}^{commit}")
  before_dir="$BUILD-before"
  if [ "$(cat "$before_dir/rev" 2>/dev/null)" != "$before_rev" ]; then
    rm -rf "$before_dir/src"
    mkdir -p "$before_dir/src"
    git -C "$ROOT" archive "$before_rev" | tar -x -C "$before_dir/src"
    echo "$before_rev" >"$before_dir/rev"
  fi
  BUILDS[before]=$(KORVANE_BUILD="$before_dir/build" bash "$before_dir/src/tools/build.sh" $TARGETS)
  SIDES="now before"
fi

WORK=$(mktemp -d /tmp/korvane-launch-bench.XXXXXX)
SERVER_PID=
cleanup() {
  [ -n "$SERVER_PID" ] && { kill "$SERVER_PID"; wait "$SERVER_PID"; } 2>/dev/null || true
  stop_xsession
  rm -rf "$WORK"
}
trap cleanup EXIT
start_xsession
wine_warm_up
winpath() { echo "Z:$1" | tr / '\\'; }

# FOLDER MANIFEST PRESENT MISSING MIN MAX TOTAL: PRESENT files of random sizes in [MIN, MAX] bytes (scaled
# to TOTAL bytes when TOTAL > 0) and MISSING listed but absent ones; the manifest lists them all.
make_fixture() {
  python3 - "$@" <<'PY'
import hashlib, json, os, random, sys
root, manifest, present, missing, lo, hi, total = sys.argv[1], sys.argv[2], *map(int, sys.argv[3:])
rng = random.Random(7)
sizes = [rng.randint(lo, hi) for _ in range(present)]
if total > 0:
    scale = total / sum(sizes)
    sizes = [max(1, int(s * scale)) for s in sizes]
assets = {}
for i in range(present + missing):
    rel = 'data%02d/file%06d.bin' % (i % 50, i)
    if i < present:
        path = os.path.join(root, *rel.split('/'))
        os.makedirs(os.path.dirname(path), exist_ok=True)
        body = os.urandom(sizes[i])
        with open(path, 'wb') as f:
            f.write(body)
        # Written a while ago, as an installed game is: the cache does not keep digests of fresh writes.
        os.utime(path, (1600000000, 1600000000))
        assets[rel] = {'len': len(body), 'md5': hashlib.md5(body).hexdigest(), 'timestamp': 1600000000}
    else:
        assets[rel] = {'len': 1000 + i % 1000, 'md5': '%032x' % i, 'timestamp': 0}
with open(manifest, 'w') as f:
    json.dump({'assets': assets}, f)
PY
}

best() { awk -v k="$1" '$1 == k && (t == "" || $2 < t) { t = $2 } END { print t }' "$2"; }
field() { awk -v k="$1" '$1 == k { v = $'"$2"' } END { print v }' "$3"; }
measure() {  # NAME COMMAND...: "NAME seconds" of a Linux command into $WORK/ref.txt
  local name=$1
  shift
  /usr/bin/time -f "$name %e" -a -o "$WORK/ref.txt" "$@" >/dev/null
}
md5sum_one() { measure "$1" sh -c "find '$2' -type f -name '*.bin' -print0 | xargs -0 md5sum"; }
md5sum_two() { measure "$1" sh -c "find '$2' -type f -name '*.bin' -print0 | xargs -0 -n 64 -P 2 md5sum"; }
check() {  # SIDE TAG FOLDER MANIFEST MODE
  local out
  out=$(wine "${BUILDS[$1]}/tools/bench/bench_launch_check.exe" "$(winpath "$3")" "$(winpath "$4")" "$5" \
    2>/dev/null | tr -d '\r')
  echo "${out/check_$5/$1:$2_$5}" >>"$WORK/check.txt"
}

# (a) ~1,000 small files
make_fixture "$WORK/small" "$WORK/small.json" 1000 0 1024 409600 0
# (b) 100,000 assets: 20,000 tiny files present, 80,000 missing
make_fixture "$WORK/many" "$WORK/many.json" 20000 80000 100 2000 0
# (c) 5,000 files, 2 GiB in all
make_fixture "$WORK/big/QELO" "$WORK/big.json" "$BIG_FILES" 0 1 1000 $((BIG_MIB << 20))
cat "$WORK"/small/*/* "$WORK"/many/*/* "$WORK"/big/QELO/*/* >/dev/null

for _ in $(seq "$ROUNDS"); do
  for set in small many big; do
    folder="$WORK/$set"
    [ "$set" = big ] && folder="$WORK/big/QELO"
    for side in $SIDES; do
      check "$side" "$set" "$folder" "$WORK/$set.json" cold
      check "$side" "$set" "$folder" "$WORK/$set.json" warm
    done
    md5sum_one "${set}_md5sum1" "$folder"
    md5sum_two "${set}_md5sum2" "$folder"
  done
  for threads in 1 2; do
    wine "$BUILD/tools/bench/bench_launch_check.exe" md5rate "$threads" 2>/dev/null | tr -d '\r' >>"$WORK/rate.txt"
  done
done

# (c) the updater itself, from start to game launch, against a loopback server.
mkdir -p "$WORK/www/qelo-pc-update/files/default"
cp "$WORK/big.json" "$WORK/www/qelo-pc-update/files/default/gameFiles.txt"
cp "$BUILD/tests/app/Game.exe" "$WORK/big/QELO/Game.exe"
python3 "$ROOT/tools/server/korvane_server.py" --mirror "/=$WORK/www" --port 0 --port-file "$WORK/port" \
  --max-seconds 900 2>/dev/null &
SERVER_PID=$!
for _ in $(seq 100); do [ -s "$WORK/port" ] && break; sleep 0.05; done
export KORVANE_UPDATE_SERVER="http://127.0.0.1:$(cat "$WORK/port")"
export KORVANE_INSTALL_DIR
KORVANE_INSTALL_DIR="$(winpath "$WORK/big/QELO")\\"
log_seconds() {  # the time between the log's last "comparing" line and the line after it
  python3 - "$WORK/big/QELO/korvane.log" <<'PY'
import sys, datetime
lines = open(sys.argv[1], encoding='utf-8', errors='replace').read().splitlines()
def t(line): return datetime.datetime.strptime(line[:23], '%Y-%m-%d %H:%M:%S.%f')
start = max(i for i, l in enumerate(lines) if 'PlanFileUpdate comparing' in l)
end = next(i for i in range(start, len(lines)) if 'PlanFileUpdate' in lines[i] and ' differ' in lines[i])
print('%.3f' % (t(lines[end]) - t(lines[start])).total_seconds())
PY
}
for _ in $(seq "$ROUNDS"); do
  for side in $SIDES; do
    for mode in cold warm; do
      [ "$mode" = cold ] && rm -f "$WORK/big/QELO/korvane-digests.dat"
      start=$(date +%s.%N)
      wine "${BUILDS[$side]}/app/Korvane.exe" "{bench}" >/dev/null 2>&1
      end=$(date +%s.%N)
      echo "$side:updater_$mode $(echo "$end - $start" | bc) $(log_seconds)" >>"$WORK/updater.txt"
    done
  done
done

big_bytes=$(find "$WORK/big/QELO" -name '*.bin' -printf '%s\n' | awk '{ s += $1 } END { print s }')
python3 - "$WORK" "$ROUNDS" "$SIDES" "$big_bytes" <<'PY'
import sys
work, rounds, sides, big_bytes = sys.argv[1], sys.argv[2], sys.argv[3].split(), int(sys.argv[4])
def table(name):
    rows = {}
    for line in open(work + '/' + name):
        f = line.split()
        if len(f) >= 2:
            rows.setdefault(f[0], []).append([float(x) for x in f[1:]])
    return rows
check, ref, upd, rate = table('check.txt'), table('ref.txt'), table('updater.txt'), table('rate.txt')
best = lambda rows, k: min(rows[k], key=lambda r: r[0]) if k in rows else None
print('\nbest of %s rounds; MB/s over the bytes present; ratio = engine / md5sum in 1 process (2 processes)' % rounds)
head = '%-36s %7s %7s' % ('measure', 'md5sum1', 'md5sum2')
for side in sides:
    head += ' | %-8s %8s %7s %15s' % (side, 'seconds', 'MB/s', 'ratio')
print(head)
names = {'small': '1,000 small files', 'many': '100,000 assets, 20,000 present', 'big': '5,000 files / 2 GiB installed'}
for s in ('small', 'many', 'big'):
    m1, m2 = best(ref, s + '_md5sum1')[0], best(ref, s + '_md5sum2')[0]
    for mode in ('cold', 'warm'):
        row = '%-36s %6.2fs %6.2fs' % (names[s] + ', ' + mode, m1, m2)
        for side in sides:
            secs, size, differ, hits = best(check, '%s:%s_%s' % (side, s, mode))[:4]
            row += ' | %-8s %7.3fs %7.1f %6.2fx (%4.2fx)' % ('', secs, size / 1e6 / secs, m1 / secs, m2 / secs)
        print(row)
print('\nwhere the check\'s time goes (%s, best round): seconds' % sides[0])
print('%-36s %8s %8s %8s %8s %8s %8s' % ('measure', 'manifest', 'cache in', 'genDiff', 'cache out', 'log', 'threads'))
for s in ('small', 'many', 'big'):
    for mode in ('cold', 'warm'):
        r = best(check, '%s:%s_%s' % (sides[0], s, mode))
        if len(r) >= 10:
            print('%-36s %8.3f %8.3f %8.3f %8.3f %8.3f %8d' % ((names[s] + ', ' + mode,) + tuple(r[4:9]) + (r[9],)))
        differ, hits = int(r[2]), int(r[3])
        if mode == 'warm':
            print('%-36s %d differ, %d digests from the cache' % ('', differ, hits))
md5sum_rate = big_bytes / 1e6 / best(ref, 'big_md5sum1')[0]
print('\nMD5 of the system library in memory (the most a cold check can reach), best round:')
for t in (1, 2):
    mbps = max(r[0] for r in rate['md5rate_%d' % t])
    print('  %d thread%s %7.1f MB/s = %4.2fx md5sum (%.1f MB/s, one process over the installation)' % (
        t, ' ' if t == 1 else 's', mbps, mbps / md5sum_rate, md5sum_rate))
print('\nKorvane.exe from start to game launch (installation 5,000 files / 2 GiB, up to date):')
for side in sides:
    for mode in ('cold', 'warm'):
        r = best(upd, '%s:updater_%s' % (side, mode))
        print('  %-7s %-5s %6.2f s in all, %6.3f s of checking (korvane.log)' % (side, mode, r[0], r[1]))
PY
