#!/usr/bin/env bash
# Update engine throughput next to the standard tools, on the same files, in one run:
#   (a) Md5OfFile and genDiff over ~1,000 files and Md5OfFile over a 1 GiB file, against md5sum
#   (b) HttpDownload of a 500 MB file from a loopback server, against the curl command line tool: the
#       native one, and curl.exe for Windows built from the library's own source (build-curl-exe.sh) and
#       run under Wine like the updater; both curls report their own transfer time (-w), so neither
#       side counts its process start
# plus the peak memory of each. Prints figures only; large files live under /tmp and are removed.
# Usage: tools/bench/run-update-bench.sh [BUILD_DIR]   (default: build-bench in the source tree)
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/../.." && pwd)
source "$ROOT/tools/env.sh"
BUILD=$(KORVANE_BUILD=${1:-$ROOT/build-bench} bash "$ROOT/tools/build.sh" bench_md5_download)
FILES=${BENCH_FILES:-1000}
BIG_MIB=${BENCH_BIG_MIB:-1024}
DOWNLOAD_MB=${BENCH_DOWNLOAD_MB:-500}
ROUNDS=${BENCH_ROUNDS:-3}

EXE="$BUILD/tools/bench/bench_md5_download.exe"
CURL_EXE=$(bash "$ROOT/tools/bench/build-curl-exe.sh")

WORK=$(mktemp -d /tmp/korvane-bench.XXXXXX)
SERVER_PID=
cleanup() {
  # wait reports the killed server's status; under set -e that must not skip the clean-up below
  [ -n "$SERVER_PID" ] && { kill "$SERVER_PID"; wait "$SERVER_PID"; } 2>/dev/null || true
  rm -rf "$WORK"
}
trap cleanup EXIT
winpath() { echo "Z:$1" | tr / '\\'; }

# Fixtures: files of 1 KiB to 400 KiB in a few folders, a manifest that matches them, one big file.
python3 - "$WORK/install" "$WORK/gameFiles.dat" "$FILES" <<'PY'
import hashlib, json, os, random, sys
root, manifest, count = sys.argv[1], sys.argv[2], int(sys.argv[3])
rng = random.Random(7)
assets = {}
for i in range(count):
    rel = 'data%02d/file%04d.bin' % (i % 20, i)
    path = os.path.join(root, *rel.split('/'))
    os.makedirs(os.path.dirname(path), exist_ok=True)
    body = os.urandom(rng.randint(1024, 400 * 1024))
    with open(path, 'wb') as f:
        f.write(body)
    assets[rel] = {'len': len(body), 'md5': hashlib.md5(body).hexdigest(), 'timestamp': 0}
with open(manifest, 'w') as f:
    json.dump({'assets': assets}, f)
PY
head -c "$((BIG_MIB << 20))" /dev/urandom >"$WORK/big.bin"
cat "$WORK/install"/*/* "$WORK/big.bin" >/dev/null  # both sides read from the page cache

# Each side runs ROUNDS times, alternating, and keeps its best time: the machine is shared.
best() { awk -v k="$1" '$1 == k && (t == "" || $2 < t) { t = $2 } END { print t }' "$2"; }
field() { awk -v k="$1" '$1 == k { v = $'"$2"' } END { print v }' "$3"; }
measure() {  # NAME COMMAND...: appends "NAME seconds peak_KiB" of a Linux command to $WORK/ref.txt
  local name=$1
  shift
  /usr/bin/time -f "$name %e %M" -a -o "$WORK/ref.txt" "$@" >/dev/null
}
max_of() { awk -v k="$1" '$1 == k && $2 > m { m = $2 } END { print m + 0 }' "$2"; }
peak_kib() { awk -v k="$1" '$1 == k && $3 > m { m = $3 } END { print m + 0 }' "$WORK/ref.txt"; }

# (a) digests
for _ in $(seq "$ROUNDS"); do
  wine "$EXE" md5 "$(winpath "$WORK/install")" "$(winpath "$WORK/big.bin")" "$(winpath "$WORK/gameFiles.dat")" \
    >>"$WORK/md5.txt" 2>/dev/null
  measure md5sum_files sh -c "find '$WORK/install' -type f -print0 | xargs -0 md5sum"
  measure md5sum_big md5sum "$WORK/big.bin"
done
big_bytes=$(stat -c %s "$WORK/big.bin")
rm -f "$WORK/big.bin"

# (b) download
head -c "$((DOWNLOAD_MB * 1000000))" /dev/urandom >"$WORK/served.bin"
python3 "$ROOT/tools/server/korvane_server.py" --mirror "/=$WORK" --port 0 --port-file "$WORK/port" \
  --max-seconds 900 2>/dev/null &
SERVER_PID=$!
for _ in $(seq 100); do [ -s "$WORK/port" ] && break; sleep 0.05; done
URL="http://127.0.0.1:$(cat "$WORK/port")"
cat "$WORK/served.bin" >/dev/null
for _ in $(seq "$ROUNDS"); do
  wine "$EXE" download "$URL" served.bin "$(winpath "$WORK/engine.out")" >>"$WORK/dl.txt" 2>/dev/null
  cmp -s "$WORK/served.bin" "$WORK/engine.out" || echo "warning: the engine's download differs from the source"
  rm -f "$WORK/engine.out"
  measure curl_run curl -sS -o "$WORK/curl.out" "$URL/served.bin?1"
  curl -sS -o "$WORK/curl.out" -w 'curl %{time_total} %{size_download}\n' "$URL/served.bin?1" >>"$WORK/dl.txt"
  rm -f "$WORK/curl.out"
  wine "$CURL_EXE" -sS -o "$(winpath "$WORK/curl.out")" -w 'curl_exe %{time_total} %{size_download}\n' \
    "$URL/served.bin?1" >>"$WORK/dl.txt" 2>/dev/null
  cmp -s "$WORK/served.bin" "$WORK/curl.out" || echo "warning: curl.exe's download differs from the source"
  rm -f "$WORK/curl.out"
done

python3 - "$ROUNDS" "$FILES" "$BIG_MIB" "$DOWNLOAD_MB" \
  "$(best md5_files "$WORK/md5.txt")" "$(best gendiff "$WORK/md5.txt")" "$(field md5_files 3 "$WORK/md5.txt")" \
  "$(best md5sum_files "$WORK/ref.txt")" "$(best md5_big "$WORK/md5.txt")" "$big_bytes" "$(best md5sum_big "$WORK/ref.txt")" \
  "$(best download "$WORK/dl.txt")" "$(field download 3 "$WORK/dl.txt")" "$(best curl "$WORK/dl.txt")" \
  "$(max_of peak_bytes "$WORK/md5.txt")" "$(peak_kib md5sum_files)" "$(peak_kib md5sum_big)" \
  "$(max_of peak_bytes "$WORK/dl.txt")" "$(peak_kib curl_run)" "$(best curl_exe "$WORK/dl.txt")" <<'PY'
import sys
rounds, a = sys.argv[1], sys.argv[2:]
files, big_mib, dl_mb = a[0], a[1], a[2]
md5_s, gendiff_s, files_b, sum_files_s, big_s, big_b, sum_big_s, dl_s, dl_b, curl_s = map(float, a[3:13])
peak_md5, sum_files_kb, sum_big_kb, peak_dl, curl_kb, curl_exe_s = map(float, a[13:19])
def mbs(b, s): return b / 1e6 / s if s > 0 else float('nan')
print('\nbest of %s rounds' % rounds)
print('%-28s %22s %22s %8s' % ('measure', 'update engine', 'reference', 'ratio'))
for name, es, eb, ref, rs in [
        ('Md5OfFile, %s files' % files, md5_s, files_b, 'md5sum', sum_files_s),
        ('genDiff, %s files' % files, gendiff_s, files_b, 'md5sum', sum_files_s),
        ('Md5OfFile, %s MiB file' % big_mib, big_s, big_b, 'md5sum', sum_big_s),
        ('HttpDownload, %s MB' % dl_mb, dl_s, dl_b, 'curl', curl_s),
        ('HttpDownload, %s MB' % dl_mb, dl_s, dl_b, 'curl.exe', curl_exe_s)]:
    e, r = mbs(eb, es), mbs(eb, rs)
    print('%-28s %13.1f MB/s %6.2fs %8s %7.1f MB/s %7.2fx' % (name, e, es, ref, r, e / r))
print('\npeak memory (MiB): engine digests %.1f, md5sum %.1f (files) / %.1f (big file); '
      'engine download %.1f, curl %.1f' % (peak_md5 / 2**20, sum_files_kb / 1024, sum_big_kb / 1024,
                                         peak_dl / 2**20, curl_kb / 1024))
PY
