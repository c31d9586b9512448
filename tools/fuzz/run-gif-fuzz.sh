#!/usr/bin/env bash
# Builds and runs the GIF fuzzer: under Wine over the guard heap, and natively with the address and
# undefined-behaviour sanitizers when g++ is there. Starts from the engine tests' GIF fixtures.
# Usage: tools/fuzz/run-gif-fuzz.sh [inputs (200000)] [seed (20261213)] [build folder (build)]
# Exits non-zero on a crash, a sanitizer report or frames counted and decoded that disagree.
set -uo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
inputs="${1:-200000}"
seed="${2:-20261213}"
build=$(KORVANE_BUILD="${3:-$root/build}" bash "$root/tools/build.sh" gif_fuzz) || exit 1
source "$root/tools/env.sh"
exe="$build/tools/fuzz/gif_fuzz.exe"
seeds=("$root"/tests/ui_engine/fixtures/*.gif)
work="$(mktemp -d /tmp/gif-fuzz.XXXXXX)"
trap 'rm -rf "$work"' EXIT
cd "$work"

keep_crash() {
  echo "run-gif-fuzz: FAILED ($1)" >&2
  if [ -f gif-fuzz-crash.bin ]; then
    cp gif-fuzz-crash.bin "$root/gif-fuzz-crash.bin"
    echo "run-gif-fuzz: crashing input kept in $root/gif-fuzz-crash.bin" >&2
  fi
  exit 1
}

if WINEDEBUG=-all timeout 120 wine "$exe" --check-guard >/dev/null 2>&1; then
  echo "run-gif-fuzz: the guard heap did not catch a read past a block" >&2
  exit 1
fi
start=$(date +%s)
if ! WINEDEBUG=-all timeout 3600 wine "$exe" "$inputs" "$seed" "${seeds[@]}" | tee report.txt || ! grep -q " inputs in " report.txt; then
  keep_crash "under Wine after $(( $(date +%s) - start )) s"
fi
echo "run-gif-fuzz: no fault under Wine; $(( $(date +%s) - start )) s wall time (seed $seed)"

if command -v g++ >/dev/null; then
  g++ -std=c++17 -O1 -g -fsanitize=address,undefined -fno-sanitize-recover=undefined -I"$root/ui" \
    "$root/tools/fuzz/gif_fuzz.cpp" "$root/ui/render/GifReader.cpp" "$root/ui/render/GifLzw.cpp" -o gif_fuzz_native || exit 1
  start=$(date +%s)
  if ! timeout 3600 ./gif_fuzz_native "$inputs" "$seed" "${seeds[@]}" | tee report.txt || ! grep -q " inputs in " report.txt; then
    keep_crash "natively with sanitizers after $(( $(date +%s) - start )) s"
  fi
  echo "run-gif-fuzz: no fault natively with sanitizers; $(( $(date +%s) - start )) s wall time (seed $seed)"
fi
